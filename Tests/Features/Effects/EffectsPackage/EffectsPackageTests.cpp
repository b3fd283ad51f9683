#include "Features/Effects/EffectsPackage/EffectsPackage.h"

#include "Core/IO/FeatureRegistry.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

TEST(EffectsPackage, RegistersTheAdjustmentsInCatalogueOrder)
{
    core::FeatureRegistry registry;
    EffectsPackage::registerIn(registry);
    const std::vector<std::string> expected{
        "effects.brightnessContrast", "effects.levels",      "effects.curves",         "effects.exposure",
        "effects.vibrance",           "effects.hueSaturation", "effects.blackWhite",   "effects.whiteBalance",
        "effects.invert",             "effects.colorBalance",  "effects.photoFilter",  "effects.selectiveColor",
        "effects.posterize",          "effects.threshold",     "effects.gradientMap",  "effects.channelMixer",
        "effects.colorLookup",        "effects.shadowsHighlights"};
    std::vector<std::string> handed;
    for (const auto& type : EffectsPackage::adjustments()) handed.push_back(type->descriptor().id);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(registry.adjustments().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(registry.adjustment(expected[i]), EffectsPackage::adjustments()[i]) << expected[i];
    EXPECT_TRUE(registry.duplicateNotes().empty());
}

TEST(EffectsPackage, RegistersTheFiltersInCatalogueOrder)
{
    core::FeatureRegistry registry;
    EffectsPackage::registerIn(registry);
    const std::vector<std::string> expected{"effects.gaussianBlur", "effects.unsharpMask", "effects.reduceNoise",
                                            "effects.vignette",     "effects.highPass",     "effects.maximum",     "effects.minimum",
                                            "effects.median",       "effects.radialBlur",  "effects.sharpen",     "effects.sharpenEdges",
                                            "effects.findEdges",    "effects.addNoise",    "effects.motionBlur",
                                            "effects.clouds"};
    std::vector<std::string> registered;
    for (const auto& type : registry.filters()) registered.push_back(type->descriptor().id);
    EXPECT_EQ(registered, expected);
    for (const auto& type : registry.filters())
        EXPECT_EQ(EffectsStrings::s(type->descriptor().id, "absent"), type->descriptor().title.resolved())
            << "the table holds the title of " << type->descriptor().id;
    EXPECT_TRUE(registry.duplicateNotes().empty());
}

TEST(EffectsPackage, RegistersTheFourLayerStyles)
{
    core::FeatureRegistry registry;
    EffectsPackage::registerIn(registry);
    const std::vector<std::string> expected{"effects.style.dropShadow", "effects.style.outerGlow",
                                            "effects.style.stroke", "effects.style.colorOverlay"};
    std::vector<std::string> handed;
    for (const auto& type : EffectsPackage::layerEffects()) handed.push_back(type->descriptor().id);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(registry.layerEffects().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(registry.layerEffect(expected[i]), EffectsPackage::layerEffects()[i]) << expected[i];
    EXPECT_TRUE(registry.duplicateNotes().empty());
}

TEST(EffectsPackage, TextsComeFromTheEffectsTableWithTheirDefaults)
{
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Localization/Effects.json")));
    const core::LocalizedString name = EffectsPackage::displayName();
    EXPECT_EQ(name.table(), "Effects");
    EXPECT_EQ(name.key(), "effects.package.name");
    EXPECT_EQ(name.resolved(), "Adjustments & Filters");
    EXPECT_EQ(EffectsStrings::s("effects.test.absentKey", "Its default"), "Its default");
    EXPECT_EQ(EffectsStrings::r("effects.test.absentKey", "Later default").resolved(), "Later default");
    EXPECT_EQ(EffectsStrings::s("effects.levels", "ignored"), "Levels") << "a key in the table gives its text";
}

} // namespace
} // namespace tavrin::effects
