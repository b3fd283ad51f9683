// The package's strings and settings.
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"

#include "Core/Support/UserDefaults.h"

#include <QFile>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrin::transform {
namespace {

TEST(TransformStrings, TheTableShipsWithTheLibraryAndMissingKeysGiveTheirDefault)
{
    QFile table(":/Localization/Transform.json");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const nlohmann::json entries = nlohmann::json::parse(table.readAll().toStdString());
    EXPECT_EQ(entries.at("transform.name.copy"), "%@ copy");
    for (const auto& [key, text] : entries.items()) EXPECT_EQ(TransformStrings::s(key, "?"), text.get<std::string>());

    EXPECT_EQ(TransformStrings::s("transform.test.absent", "Absent"), "Absent");
    EXPECT_EQ(TransformStrings::r("transform.test.absent", "Absent").resolved(), "Absent");
    EXPECT_EQ(TransformStrings::r("transform.name.copy", "%@ copy").table(), "Transform");
    // A format comes back unformatted unless arguments are given.
    EXPECT_EQ(TransformStrings::s("transform.name.copy", "%@ copy"), "%@ copy");
    EXPECT_EQ(TransformStrings::s("transform.name.copy", "%@ copy", {"Layer 1"}), "Layer 1 copy");
}

TEST(TransformSettings, DefaultsWithNothingStored)
{
    const std::unique_ptr<core::UserDefaults> defaults = core::UserDefaults::temporary();
    core::SettingsStore store(*defaults);
    EXPECT_FALSE(store.get(TransformSettings::autoSelect));
    EXPECT_FALSE(store.get(TransformSettings::autoSelectGroups));
    EXPECT_EQ(TransformSettings::interpolationValue(store.get(TransformSettings::transformInterpolation)),
              core::Interpolation::bicubic);
    EXPECT_EQ(store.get(TransformSettings::imageSizeInterpolation), "bicubic");
    EXPECT_EQ(TransformSettings::cropOverlayValue(store.get(TransformSettings::cropOverlay)), CropOverlay::thirds);
    EXPECT_FALSE(store.get(TransformSettings::deleteCroppedPixels));
    EXPECT_EQ(TransformSettings::cropOverlay.name, "qv.transform.crop.overlay");
    EXPECT_EQ(TransformSettings::deleteCroppedPixels.name, "qv.transform.crop.deleteCropped");

    store.set(TransformSettings::transformInterpolation, std::string("lanczos"));
    EXPECT_EQ(TransformSettings::interpolationValue(store.get(TransformSettings::transformInterpolation)),
              core::Interpolation::lanczos);
    store.set(TransformSettings::transformInterpolation, std::string("smooth"));
    EXPECT_EQ(TransformSettings::interpolationValue(store.get(TransformSettings::transformInterpolation)),
              core::Interpolation::bicubic);
}

TEST(CropOverlay, RawValuesCompareExactly)
{
    EXPECT_EQ(cropOverlayFromRawValue("grid"), CropOverlay::grid);
    EXPECT_FALSE(cropOverlayFromRawValue("Grid"));
    EXPECT_FALSE(cropOverlayFromRawValue(""));
    EXPECT_EQ(TransformSettings::cropOverlayValue("Grid"), CropOverlay::thirds);
    std::vector<std::string> raws;
    for (const CropOverlay overlay : allCropOverlays) raws.emplace_back(rawValue(overlay));
    EXPECT_EQ(raws, (std::vector<std::string>{"thirds", "grid", "none"}));
    EXPECT_EQ(title(CropOverlay::thirds).resolved(), "Rule of Thirds");
}

} // namespace
} // namespace tavrin::transform
