#include "Features/Effects/Import/ColorReaders.h"

#include "Features/Effects/Import/ForeignDescriptorBuilders.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

using namespace foreigntest;
namespace M = EffectsActionMappings;

std::string hueRangesText(const std::string& inner)
{
    return "A color range in this step cannot be applied (" + inner +
           "); it is left out, the other ranges take effect.";
}

ForeignValue hueRangeEntry(ForeignValue index, std::vector<double> limits, double hue = 0)
{
    Entries e{{"LclR", std::move(index)}};
    const char* keys[] = {"BgnR", "BgnS", "EndS", "EndR"};
    for (std::size_t i = 0; i < limits.size(); ++i) e.emplace_back(keys[i], num(limits[i]));
    e.emplace_back("H   ", num(hue));
    return objectValue("Hst2", e);
}

ForeignObject hueSaturationStep(bool colorize, std::vector<ForeignValue> entries)
{
    return object("HStr", {{"Clrz", flag(colorize)}, {"Adjs", list(std::move(entries))}});
}

TEST(ColorReaders, ColorizeWithoutValuesUsesPhotoshopsDefaultsWithItsReason)
{
    const auto read = M::hueSaturationParameters(hueSaturationStep(true, {}));
    EXPECT_TRUE(read.parameters.colorize);
    EXPECT_EQ(read.parameters.colorizeHue, 0);
    EXPECT_EQ(read.parameters.colorizeSaturation, 25);
    EXPECT_EQ(read.reasons,
              std::vector<std::string>{"This step switches on “Colorize” without naming hue or saturation. It therefore "
                                       "runs with Photoshop's defaults (hue 0, saturation 25) and does tint the image."});
    EXPECT_TRUE(M::hueSaturationParameters(hueSaturationStep(false, {})).reasons.empty());
}

TEST(ColorReaders, MasterEntriesFillMasterOrColorize)
{
    const auto colorized =
        M::hueSaturationParameters(hueSaturationStep(true, {objectValue("Hst2", {{"H   ", num(200)}, {"Lght", num(-10)}})}));
    EXPECT_EQ(colorized.parameters.colorizeHue, 200);
    EXPECT_EQ(colorized.parameters.colorizeSaturation, 25);
    EXPECT_EQ(colorized.parameters.hue, 0);
    EXPECT_EQ(colorized.parameters.lightness, -10);

    const auto three = M::hueSaturationParameters(
        hueSaturationStep(false, {objectValue("Hst2", {{"H   ", num(20)}, {"Strt", num(30)}}),
                              objectValue("Hst2", {{"H   ", num(90)}}), objectValue("Hst2", {})}));
    EXPECT_EQ(three.parameters.hue, 20);
    EXPECT_EQ(three.parameters.saturation, 30);
    EXPECT_EQ(three.reasons, std::vector<std::string>{"This step has 3 entries without a color range; only the first "
                                                      "takes effect as Master, the others are left out."});
}

TEST(ColorReaders, RangeEntriesAreWrappedAndRefusedWithTheirReasons)
{
    // Limits −30, 0, 30, 60 are stored as 330, 0, 30, 60.
    const auto wrapped = M::hueSaturationParameters(hueSaturationStep(false, {hueRangeEntry(integer(1), {-30, 0, 30, 60}, 15)}));
    EXPECT_EQ(wrapped.parameters.reds.beginRamp, 330);
    EXPECT_EQ(wrapped.parameters.reds.beginRange, 0);
    EXPECT_EQ(wrapped.parameters.reds.endRange, 30);
    EXPECT_EQ(wrapped.parameters.reds.endRamp, 60);
    EXPECT_EQ(wrapped.parameters.reds.hue, 15);
    EXPECT_TRUE(wrapped.reasons.empty());

    struct Case {
        const char* what;
        std::vector<ForeignValue> entries;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"unknown range number",
         {hueRangeEntry(integer(7), {0, 10, 20, 30})},
         {"A color range in this step cannot be applied (range number 7 is not one of the six color ranges); it is "
          "left out, the other ranges take effect."}},
        {"range number that is no integer",
         {hueRangeEntry(text("2"), {0, 10, 20, 30})},
         {hueRangesText("range number – is not one of the six color ranges")}},
        {"missing limit",
         {hueRangeEntry(integer(3), {0, 10, 20})},
         {hueRangesText("the step does not name all four range limits")}},
        {"limits out of order",
         {hueRangeEntry(integer(3), {100, 80, 120, 140})},
         {hueRangesText("the limits 100°, 80°, 120°, 140° are not in order around the color wheel")}},
        {"duplicate range",
         {hueRangeEntry(integer(2), {15, 45, 75, 105}, 5), hueRangeEntry(integer(2), {15, 45, 75, 105}, 9)},
         {hueRangesText("range number 2 appears twice; only the first entry is used")}},
    };
    for (const Case& c : cases) {
        const auto read = M::hueSaturationParameters(hueSaturationStep(false, c.entries));
        EXPECT_EQ(read.reasons, c.reasons) << c.what;
    }
    const auto duplicate = M::hueSaturationParameters(hueSaturationStep(
        false, {hueRangeEntry(integer(2), {15, 45, 75, 105}, 5), hueRangeEntry(integer(2), {15, 45, 75, 105}, 9)}));
    EXPECT_EQ(duplicate.parameters.yellows.hue, 5);

    // A refused entry does not take its kind: a later valid one is stored without a duplicate reason.
    const auto later = M::hueSaturationParameters(hueSaturationStep(
        false, {hueRangeEntry(integer(4), {0, 10}), hueRangeEntry(integer(4), {135, 165, 195, 225}, 12)}));
    EXPECT_EQ(later.parameters.cyans.hue, 12);
    EXPECT_EQ(later.reasons, std::vector<std::string>{hueRangesText("the step does not name all four range limits")});
}

TEST(ColorReaders, ColorizeWithAChangingRangeGivesItsReason)
{
    const auto still = M::hueSaturationParameters(hueSaturationStep(true, {hueRangeEntry(integer(5), {195, 225, 255, 285})}));
    EXPECT_TRUE(still.reasons.empty());
    const auto moving =
        M::hueSaturationParameters(hueSaturationStep(true, {hueRangeEntry(integer(5), {195, 225, 255, 285}, 10)}));
    EXPECT_EQ(moving.reasons, std::vector<std::string>{hueRangesText(
                                  "the step colorizes and also sets a color range; with Colorize there is only Master")});
    EXPECT_EQ(moving.parameters.blues.hue, 10);
}

TEST(ColorReaders, ColorBalanceBandsAndLuminosity)
{
    const auto p = M::colorBalanceParameters(object(
        "ClrB", {{"ShdL", list({num(10), num(20)})}, {"MdtL", list({integer(5), text("x"), num(-7)})}}));
    EXPECT_EQ(p.shadows, ColorBalanceBand{});
    EXPECT_EQ(p.midtones, (ColorBalanceBand{5, 0, -7}));
    EXPECT_TRUE(p.preserveLuminosity);
    EXPECT_FALSE(M::colorBalanceParameters(object("ClrB", {{"PrsL", integer(0)}})).preserveLuminosity);
    EXPECT_TRUE(M::colorBalanceParameters(object("ClrB", {{"PrsL", text("no")}})).preserveLuminosity);
}

TEST(ColorReaders, BlackWhiteTintBecomesHueAndSaturation)
{
    struct Case {
        std::optional<ForeignValue> tintColor;
        double hue, saturation;
    };
    const Case cases[] = {
        {rgbColor(255, 0, 0), 0, 100},
        {rgbColor(128, 128, 128), 0, 0},
        {rgbColor(0, 0, 255), 240, 100},
        {std::nullopt, 35, 20},
    };
    const std::string tintText =
        "The tint color is converted to hue and saturation – a tint with a different brightness looks slightly different.";
    for (const Case& c : cases) {
        Entries e{{"useTint", flag(true)}};
        if (c.tintColor) e.emplace_back("tintColor", *c.tintColor);
        const auto read = M::blackWhiteParameters(object("BanW", e));
        EXPECT_NEAR(read.parameters.tintHue, c.hue, 1e-4);
        EXPECT_NEAR(read.parameters.tintSaturation, c.saturation, 1e-4);
        EXPECT_EQ(read.reasons, std::vector<std::string>{tintText});
    }
    const auto plain = M::blackWhiteParameters(object("BanW", {{"Rd  ", integer(10)}, {"tintColor", rgbColor(255, 0, 0)}}));
    EXPECT_EQ(plain.parameters, (BlackWhiteParameters{10, 60, 40, 60, 20, 80, false, 35, 20}));
    EXPECT_TRUE(plain.reasons.empty());
}

TEST(ColorReaders, SelectiveColorPresetIsRefusedAndUnknownRangesNamed)
{
    try {
        M::selectiveColorParameters(object("SlcC", {{"Usng", text("My preset")}}));
        ADD_FAILURE() << "a preset step must be refused";
    } catch (const M::ForeignRefusal& refusal) {
        EXPECT_EQ(refusal.reason(), "This step loads a saved Selective Color preset. Its layout is undocumented, so the "
                                    "values cannot be read – guessing them would change the colors.");
    }
    const auto read = M::selectiveColorParameters(object(
        "SlcC", {{"Usng", text("preset")},
                 {"Mthd", enumerated("CrcM", "Absl")},
                 {"ClrC", list({objectValue("ClrC", {{"Clrs", enumerated("Clrs", "Rds ")},
                                                     {"Cyn ", percent(10)},
                                                     {"Blck", integer(-5)}}),
                                objectValue("ClrC", {{"Clrs", enumerated("Clrs", "Orng")}, {"Cyn ", percent(99)}}),
                                objectValue("ClrC", {{"Cyn ", percent(98)}})})}}));
    EXPECT_TRUE(read.parameters.isAbsolute);
    EXPECT_EQ(read.parameters.reds, (SelectiveColorBand{10, 0, 0, -5}));
    EXPECT_EQ(read.reasons, std::vector<std::string>{"The color range “Orng, ?” is unknown – that part of the Selective "
                                                     "Color step is left out."});
    EXPECT_FALSE(M::selectiveColorParameters(object("SlcC", {{"Mthd", text("Absl")}})).parameters.isAbsolute);
}

TEST(ColorReaders, ChannelMixerBands)
{
    const auto colour = M::channelMixerParameters(
        object("ChnM", {{"Mnch", flag(false)}, {"Rd  ", objectValue("ChMx", {{"Grn ", percent(50)}})}}));
    EXPECT_EQ(colour.red, (ChannelMixerBand{0, 50, 0, 0}));
    EXPECT_EQ(colour.green, (ChannelMixerBand{0, 100, 0, 0}));
    EXPECT_EQ(colour.blue, (ChannelMixerBand{0, 0, 100, 0}));
    EXPECT_FALSE(colour.monochrome);

    const auto gray = M::channelMixerParameters(object(
        "ChnM", {{"Mnch", integer(1)}, {"Gry ", objectValue("ChMx", {{"Cnst", num(4)}})}, {"Rd  ", objectValue("ChMx", {{"Bl  ", num(9)}})}}));
    EXPECT_TRUE(gray.monochrome);
    EXPECT_EQ(gray.gray, (ChannelMixerBand{100, 0, 0, 0}));
    EXPECT_EQ(gray.red, (ChannelMixerBand{100, 0, 0, 0}));
}

} // namespace
} // namespace tavrin::effects
