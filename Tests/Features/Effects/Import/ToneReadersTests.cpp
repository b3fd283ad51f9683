#include "Features/Effects/Import/ToneReaders.h"

#include "Features/Effects/Import/ForeignDescriptorBuilders.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using namespace foreigntest;
namespace M = EffectsActionMappings;

const std::string toneTargetChannelText =
    "The step changes “the selected channel”; which one that is only shows at playback – it is applied to RGB.";
const std::string toneLegacyText =
    "This step uses Photoshop's legacy brightness/contrast, which clips highlights and shadows; ours rolls them off.";

ForeignValue levelsEntry(std::optional<std::string> chnl, double black, double white, double gamma)
{
    Entries e;
    if (chnl) e.emplace_back("Chnl", channel(*chnl));
    e.emplace_back("Inpt", list({num(black), num(white)}));
    e.emplace_back("Gmm ", num(gamma));
    e.emplace_back("Otpt", list({integer(10), integer(240)}));
    return objectValue("LvlA", e);
}

TEST(ToneReaders, LevelsEntriesReplaceTheChannelTheyName)
{
    const auto read = M::levelsParameters(
        object("Lvls", {{"Adjs", list({levelsEntry("Cmps", 5, 250, 1.2), levelsEntry("Rd  ", 20, 200, 0.8)})}}));
    EXPECT_EQ(read.parameters.master, (LevelsChannel{5, 250, 1.2, 10, 240}));
    EXPECT_EQ(read.parameters.red, (LevelsChannel{20, 200, 0.8, 10, 240}));
    EXPECT_EQ(read.parameters.green, LevelsChannel{});
    EXPECT_EQ(read.parameters.blue, (LevelsChannel{0, 255, 1.0, 0, 255}));
    EXPECT_TRUE(read.reasons.empty());
}

TEST(ToneReaders, LevelsEntriesWithoutChannelGoToMasterWithTheReasonOnce)
{
    const auto read = M::levelsParameters(object(
        "Lvls", {{"Adjs", list({levelsEntry(std::nullopt, 5, 250, 1.2), text("x"), levelsEntry(std::nullopt, 7, 99, 2)})}}));
    EXPECT_EQ(read.parameters.master, (LevelsChannel{7, 99, 2, 10, 240}));
    EXPECT_EQ(read.reasons, std::vector<std::string>{toneTargetChannelText});
    // A reference to the target channel, or an unknown channel, is no choice either.
    const auto target = M::levelsParameters(object(
        "Lvls", {{"Adjs", list({objectValue("LvlA", {{"Chnl", channel("Trgt")}, {"Gmm ", num(3)}})})}}));
    EXPECT_EQ(target.parameters.master.gamma, 3);
    EXPECT_EQ(target.reasons, std::vector<std::string>{toneTargetChannelText});
}

TEST(ToneReaders, LevelsPairsNeedTwoValues)
{
    const auto read = M::levelsParameters(object(
        "Lvls", {{"Adjs", list({objectValue("LvlA", {{"Chnl", channel("Grn ")},
                                                     {"Inpt", list({num(40)})},
                                                     {"Otpt", list({text("a"), text("b")})}})})}}));
    EXPECT_EQ(read.parameters.green, (LevelsChannel{0, 255, 1.0, 0, 255}));
    // Numbers pass unchanged, however far out of range.
    const auto wide = M::levelsParameters(object(
        "Lvls", {{"Adjs", list({objectValue("LvlA", {{"Chnl", channel("Bl  ")},
                                                     {"Inpt", list({num(-20), num(900)})}})})}}));
    EXPECT_EQ(wide.parameters.blue.inputBlack, -20);
    EXPECT_EQ(wide.parameters.blue.inputWhite, 900);
}

TEST(ToneReaders, ToneChannelCases)
{
    struct Case {
        std::optional<core::ForeignReference> reference;
        std::optional<ToneChannel> expected;
    };
    using Form = core::ForeignReference::Form;
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {core::ForeignReference("Chnl", Form::enumerated("Cmps")), ToneChannel::rgb},
        {core::ForeignReference("Chnl", Form::enumerated("Rd  ")), ToneChannel::red},
        {core::ForeignReference("Chnl", Form::enumerated("Grn ")), ToneChannel::green},
        {core::ForeignReference("Chnl", Form::enumerated("Bl  ")), ToneChannel::blue},
        {core::ForeignReference("Chnl", Form::enumerated("Ordn")), std::nullopt},
        {core::ForeignReference("Chnl", Form::named("Red")), std::nullopt},
        {core::ForeignReference("Lyr ", Form::enumerated("Rd  ")), std::nullopt},
        {core::ForeignReference({{"Lyr ", Form::current()}, {"Chnl", Form::enumerated("Grn ")}}), ToneChannel::green},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::toneChannel(c.reference ? &*c.reference : nullptr), c.expected);
}

ForeignValue curvePoint(double x, std::optional<double> y)
{
    Entries e{{"Hrzn", num(x)}};
    if (y) e.emplace_back("Vrtc", num(*y));
    return objectValue("Pnt ", e);
}

TEST(ToneReaders, CurvesNeedTwoUsablePointsAndReplaceOnlyTheirChannel)
{
    const auto one = M::curvesParameters(object(
        "Crvs", {{"Adjs", list({objectValue("CrvA", {{"Crv ", list({curvePoint(0, 10), curvePoint(100, std::nullopt)})}})})}}));
    EXPECT_EQ(one.parameters, CurvesParameters{});
    EXPECT_TRUE(one.reasons.empty());

    const std::vector<CurvePoint> green{{0, 0}, {128, 90}, {255, 255}};
    const auto three = M::curvesParameters(object(
        "Crvs", {{"Adjs", list({objectValue("CrvA", {{"Chnl", channel("Grn ")},
                                                     {"Crv ", list({curvePoint(0, 0), text("x"), curvePoint(128, 90),
                                                                    curvePoint(255, 255)})}})})}}));
    EXPECT_EQ(three.parameters.green, green);
    EXPECT_EQ(three.parameters.master, CurvesParameters::identity());
    EXPECT_EQ(three.parameters.red, CurvesParameters::identity());
    EXPECT_EQ(three.parameters.blue, CurvesParameters::identity());
    EXPECT_TRUE(three.reasons.empty());

    // Points are neither sorted nor checked; no channel means master with the reason.
    const auto bare = M::curvesParameters(object(
        "Crvs", {{"Adjs", list({objectValue("CrvA", {{"Crv ", list({curvePoint(200, 10), curvePoint(10, 300)})}})})}}));
    EXPECT_EQ(bare.parameters.master, (std::vector<CurvePoint>{{200, 10}, {10, 300}}));
    EXPECT_EQ(bare.reasons, std::vector<std::string>{toneTargetChannelText});
}

TEST(ToneReaders, BrightnessContrastLegacyFlagOnlyAddsItsReason)
{
    struct Case {
        std::optional<ForeignValue> legacy;
        bool reason;
    };
    const Case cases[] = {{std::nullopt, false}, {integer(1), true},  {integer(0), false},
                          {flag(true), true},    {flag(false), false}, {text("1"), false}};
    for (const Case& c : cases) {
        Entries e{{"Brgh", integer(30)}, {"Cntr", num(-12.5)}};
        if (c.legacy) e.emplace_back("useLegacy", *c.legacy);
        const auto read = M::brightnessContrastParameters(object("BrgC", e));
        EXPECT_EQ(read.parameters, (BrightnessContrastParameters{30, -12.5}));
        EXPECT_EQ(read.reasons, c.reason ? std::vector<std::string>{toneLegacyText} : std::vector<std::string>{});
    }
}

TEST(ToneReaders, ExposureDefaultsGammaToOne)
{
    EXPECT_EQ(M::exposureParameters(object("Exps", {{"Exps", num(1.5)}})), (ExposureParameters{1.5, 0, 1.0}));
    EXPECT_EQ(M::exposureParameters(object("Exps", {{"Ofst", num(-0.1)}, {"gammaCorrection", num(0.8)}})),
              (ExposureParameters{0, -0.1, 0.8}));
}

TEST(ToneReaders, AutoLevelsOptionAndPercentOrNumber)
{
    EXPECT_EQ(M::autoLevelsOption(object("Lvls", {{"autoBlackWhite", flag(true)}, {"autoNeutrals", flag(true)}})),
              "autoBlackWhite + autoNeutrals");
    EXPECT_EQ(M::autoLevelsOption(
                  object("Lvls", {{"autoBlackWhite", flag(true)}, {"autoNeutrals", flag(false)}, {"Auto", flag(true)}})),
              "Auto");
    EXPECT_EQ(M::autoLevelsOption(object("Lvls", {{"autoBlackWhite", flag(true)}})), std::nullopt);
    EXPECT_EQ(M::autoLevelsOption(object("Lvls", {{"AuCo", integer(1)}, {"Auto", flag(true)}})), "AuCo");

    const ForeignObject values("x", {{"p", percent(50)}, {"a", angle(30)}, {"b", flag(true)}, {"t", text("7")}});
    EXPECT_EQ(M::percentOrNumber(values, "p"), 50);
    EXPECT_EQ(M::percentOrNumber(values, "a"), 30);
    EXPECT_EQ(M::percentOrNumber(values, "b"), 1);
    EXPECT_EQ(M::percentOrNumber(values, "t"), std::nullopt);
    EXPECT_EQ(M::percentOrNumber(values, "none"), std::nullopt);
}

TEST(ToneReaders, FixedParametersReplayTheirRecordAtTheStepsTarget)
{
    const auto mapping = M::fixedParameters("sharpen", "effects.adjust.posterize", ExposureParameters{2, 0, 1});
    EXPECT_EQ(mapping.key.event, "sharpen");
    EXPECT_FALSE(mapping.key.targetClass);
    EXPECT_EQ(mapping.commandID, "effects.adjust.posterize");

    core::ForeignStep step;
    step.event = "sharpen";
    step.descriptor = object("Shrp", {{"Amnt", num(3)}});
    const core::ForeignTranslationContext playable(core::ForeignMeasureContext::unknownDocument(),
                                                   {"effects.adjust.posterize"}, std::nullopt, false, {}, false, {},
                                                   false);
    const auto adopted = mapping.translate(step, playable);
    ASSERT_EQ(adopted.fidelity, core::ForeignStepFidelity::adopted);
    const core::RecordedCommand* command = adopted.step->asCommand();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->target, core::RecordedTarget::activeLayer());
    EXPECT_EQ(command->decode<ExposureParameters>(), (ExposureParameters{2, 0, 1}));

    const core::ForeignTranslationContext unplayable(core::ForeignMeasureContext::unknownDocument(), {}, std::nullopt,
                                                     false, {}, false, {}, false);
    const auto refused = mapping.translate(step, unplayable);
    EXPECT_EQ(refused.fidelity, core::ForeignStepFidelity::unsupported);
    EXPECT_EQ(refused.reason, core::ForeignMappingReasons::notPlayable("effects.adjust.posterize"));
}

} // namespace
} // namespace tavrin::effects
