#include "Features/Effects/Import/AdjustmentBridge.h"

#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"
#include "Features/Effects/Import/ToneReaders.h"
#include "Features/Effects/Import/ForeignDescriptorBuilders.h"

#include <gtest/gtest.h>

#include <map>

namespace tavrin::effects {
namespace {

using namespace foreigntest;
namespace M = EffectsActionMappings;

core::ForeignTranslationContext bridgeContext()
{
    return core::ForeignTranslationContext(core::ForeignMeasureContext::unknownDocument(), {}, std::nullopt, false, {},
                                           false, {}, false);
}

const M::AdjustmentBridge& bridgeOf(const std::string& classID) { return M::photoshopAdjustments().at(classID); }

TEST(AdjustmentBridge, SixteenClassesWithTheirAdjustments)
{
    const std::map<std::string, std::string> expected{
        {"Lvls", "effects.levels"},
        {"Crvs", "effects.curves"},
        {"BrgC", "effects.brightnessContrast"},
        {"Exps", "effects.exposure"},
        {"HStr", "effects.hueSaturation"},
        {"vibrance", "effects.vibrance"},
        {"BanW", "effects.blackWhite"},
        {"ClrB", "effects.colorBalance"},
        {"photoFilter", "effects.photoFilter"},
        {"SlcC", "effects.selectiveColor"},
        {"ChnM", "effects.channelMixer"},
        {"Invr", "effects.invert"},
        {"Pstr", "effects.posterize"},
        {"Thrs", "effects.threshold"},
        {"GdMp", "effects.gradientMap"},
        {"colorLookup", "effects.colorLookup"},
    };
    ASSERT_EQ(M::photoshopAdjustments().size(), 16u);
    for (const auto& [classID, typeID] : expected) {
        const auto& entry = bridgeOf(classID);
        EXPECT_EQ(entry.typeID, typeID) << classID;
        EXPECT_EQ(entry.namesNoValues, classID == "Invr") << classID;
    }
}

TEST(AdjustmentBridge, BareClassesGiveDefaultsExceptGradientMap)
{
    const auto context = bridgeContext();
    for (const auto& [classID, entry] : M::photoshopAdjustments()) {
        if (classID == "GdMp") {
            try {
                entry.content(nullptr, context);
                ADD_FAILURE() << "a bare gradient map must be refused";
            } catch (const M::ForeignRefusal& refusal) {
                EXPECT_EQ(refusal.reason(),
                          "This step creates a Gradient Map layer without naming a gradient – Photoshop then uses the "
                          "gradient currently selected there, which the file does not carry. Tavrin's default is black "
                          "to white and would convert the image to grayscale, so the step is skipped instead.");
            }
            continue;
        }
        const auto bare = entry.content(nullptr, context);
        EXPECT_EQ(bare.content.typeID, entry.typeID) << classID;
        EXPECT_TRUE(bare.reasons.empty()) << classID;
    }
    EXPECT_EQ(PosterizeAdjustment().parameters(bridgeOf("Pstr").content(nullptr, context).content).levels, 4);
    EXPECT_EQ(ThresholdAdjustment().parameters(bridgeOf("Thrs").content(nullptr, context).content).level, 128);
}

TEST(AdjustmentBridge, ValuesGoThroughTheReaders)
{
    const auto context = bridgeContext();
    struct NumberCase {
        const char* classID;
        ForeignObject values;
        double expected;
    };
    const NumberCase numbers[] = {
        {"Pstr", object("Pstr", {}), 4},
        {"Pstr", object("Pstr", {{"Lvls", integer(7)}}), 7},
        {"Pstr", object("Pstr", {{"Lvls", text("7")}}), 4},
        {"Thrs", object("Thrs", {}), 128},
        {"Thrs", object("Thrs", {{"Lvl ", num(90)}}), 90},
    };
    for (const NumberCase& c : numbers) {
        const auto content = bridgeOf(c.classID).content(&c.values, context).content;
        const double value = std::string(c.classID) == "Pstr" ? PosterizeAdjustment().parameters(content).levels
                                                              : ThresholdAdjustment().parameters(content).level;
        EXPECT_EQ(value, c.expected) << c.classID;
    }

    const ForeignObject vibrance("vibrance", {{"vibrance", integer(30)}, {"Strt", num(-10)}});
    const auto vibranceContent = bridgeOf("vibrance").content(&vibrance, context).content;
    EXPECT_EQ(VibranceAdjustment().parameters(vibranceContent), (VibranceParameters{30, -10}));

    const ForeignObject legacy("BrgC", {{"Brgh", integer(20)}, {"useLegacy", flag(true)}});
    const auto brightness = bridgeOf("BrgC").content(&legacy, context);
    EXPECT_EQ(BrightnessContrastAdjustment().parameters(brightness.content), (BrightnessContrastParameters{20, 0}));
    EXPECT_EQ(brightness.reasons, M::brightnessContrastParameters(legacy).reasons);

    // A reader's refusal passes through, as does the gradient map's named without values.
    const ForeignObject onlyReverse("GdMp", {{"Rvrs", flag(true)}});
    EXPECT_THROW(bridgeOf("GdMp").content(&onlyReverse, context), M::ForeignRefusal);
    const ForeignObject preset("SlcC", {{"Usng", text("x")}});
    EXPECT_THROW(bridgeOf("SlcC").content(&preset, context), M::ForeignRefusal);
}

TEST(AdjustmentBridge, NamesAValueByItsKeys)
{
    struct Case {
        const char* classID;
        ForeignObject values;
        bool names;
    };
    const Case cases[] = {
        {"BrgC", object("BrgC", {{"Cntr", integer(5)}}), true},
        {"BrgC", object("BrgC", {{"useLegacy", flag(true)}}), false},
        {"Invr", object("Invr", {{"Adjs", list({})}, {"Lvls", integer(3)}}), false},
        {"Invr", object("Invr", {}), false},
        {"Lvls", object("Lvls", {{"presetKind", integer(1)}, {"Adjs", list({})}}), true},
        {"Lvls", object("Lvls", {{"Auto", flag(true)}}), false},
        {"colorLookup", object("colorLookup", {{"LUT3DFileName", text("a.cube")}}), true},
        {"Exps", object("Exps", {{"Exps ", num(1)}}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(bridgeOf(c.classID).namesAValue(c.values), c.names) << c.classID;
}

} // namespace
} // namespace tavrin::effects
