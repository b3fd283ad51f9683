// The gradient catalogue: definitions by id, cached ramps for the current
// colours, preview strips, and the gradient tool's use of library gradients.
#include "Core/Color/Color.h"
#include "Core/Model/ColorState.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"
#include "Features/Paint/Tools/GradientTool.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace tavrin::paint {
namespace {

namespace fs = std::filesystem;
using core::RGBAColor;

GradientDefinition redToBlue(const core::Uuid& id, std::string name = "Red to blue")
{
    return GradientDefinition(id, name, {{0, 0.5, {1, 0, 0, 1}}, {1, 0.5, {0, 0, 1, 1}}}, {}, false, false);
}

class GradientCatalogFolder : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir_.path().toStdString()) / "Verlaeufe"; }
    void add(std::string name, std::int64_t order, std::vector<GradientDefinition> gradients) const
    {
        GradientLibrary::write(GradientSet{core::Uuid::random(), std::move(name), std::move(gradients), order}, root());
    }

private:
    QTemporaryDir dir_;
};

TEST_F(GradientCatalogFolder, FindsByIdLoadingFirstAndTheFirstSetWins)
{
    GradientCatalog empty(root());
    EXPECT_FALSE(empty.gradient(core::Uuid::random()));
    EXPECT_TRUE(empty.isLoaded().peek());

    const core::Uuid shared = core::Uuid::random();
    add("Second", 2, {redToBlue(shared, "From the second set")});
    add("First", 1, {redToBlue(core::Uuid::random()), redToBlue(shared, "From the first set")});
    GradientCatalog catalog(root());
    const std::optional<GradientDefinition> found = catalog.gradient(shared);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "From the first set");
}

TEST(GradientCatalog, RampsAreCachedByIdAndBothColours)
{
    GradientCatalog catalog(fs::path("/nonexistent/tavrin-gradients"));
    core::ColorState colors;
    const GradientDefinition definition = redToBlue(core::Uuid::random());
    const auto first = catalog.ramp(definition, colors);
    EXPECT_EQ(catalog.ramp(definition, colors), first);

    colors.setForeground({0.2f, 0.3f, 0.4f, 1});
    const auto newForeground = catalog.ramp(definition, colors);
    EXPECT_NE(newForeground, first);
    EXPECT_NE(newForeground->id(), first->id());
    colors.setBackground({0.5f, 0.5f, 0.5f, 1});
    EXPECT_NE(catalog.ramp(definition, colors), newForeground);

    // −0 and +0 are one key.
    colors.setForeground({-0.0f, 0, 0, 1});
    const auto negativeZero = catalog.ramp(definition, colors);
    colors.setForeground({0, 0, 0, 1});
    EXPECT_EQ(catalog.ramp(definition, colors), negativeZero);

    catalog.reload();
    EXPECT_EQ(catalog.cachedRampCount(), 0u);
    EXPECT_NE(catalog.ramp(definition, colors), negativeZero);
}

TEST(GradientCatalog, AFullCacheIsEmptiedBeforeTheNextNewKey)
{
    GradientCatalog catalog(fs::path("/nonexistent/tavrin-gradients"));
    core::ColorState colors;
    const GradientDefinition definition = redToBlue(core::Uuid::random());
    for (int i = 0; i < 257; ++i) {
        colors.setForeground({float(i) / 1000.0f, 0, 0, 1});
        (void)catalog.ramp(definition, colors);
    }
    EXPECT_EQ(catalog.cachedRampCount(), 257u);
    colors.setForeground({1, 1, 1, 1});
    (void)catalog.ramp(definition, colors);
    EXPECT_EQ(catalog.cachedRampCount(), 1u);
}

TEST(GradientCatalog, RampSamplesFollowTheStops)
{
    const RGBAColor foreground{0.25f, 0.5f, 0.75f, 0.3f};
    struct Case {
        const char* what;
        std::vector<GradientColorStop> colors;
        std::vector<GradientAlphaStop> alphas;
        GradientRamp::Sample first, last;
    };
    const std::vector<Case> cases = {
        {"no stops: the foreground, opaque", {}, {}, {0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}},
        {"alpha stops only: the foreground with their alpha", {}, {{0, 0.5, 0}, {1, 0.5, 1}},
         {0.25f, 0.5f, 0.75f, 0}, {0.25f, 0.5f, 0.75f, 1}},
        {"colour stops: their colours at 0 and 1", {{0, 0.5, {1, 0, 0, 0.1f}}, {1, 0.5, {0, 1, 0, 0.1f}}}, {},
         {1, 0, 0, 1}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        GradientDefinition definition;
        definition.id = core::Uuid::random();
        definition.colorStops = c.colors;
        definition.alphaStops = c.alphas;
        const auto ramp = makeGradientRamp(definition, foreground, RGBAColor::white);
        ASSERT_EQ(ramp->values().size(), 1024u) << c.what;
        EXPECT_EQ(ramp->values().front(), c.first) << c.what;
        EXPECT_EQ(ramp->values().back(), c.last) << c.what;
        const RGBAColor middle = definition.colorAt(512.0 / 1023.0, foreground, RGBAColor::white);
        EXPECT_EQ(ramp->values()[512], (GradientRamp::Sample{middle.r, middle.g, middle.b, middle.a})) << c.what;
    }
}

TEST(GradientCatalog, PreviewShowsTheCheckerboardThroughTransparency)
{
    GradientCatalog catalog(fs::path("/nonexistent/tavrin-gradients"));
    core::ColorState colors;
    GradientDefinition fade(core::Uuid::random(), "Fade", {{0, 0.5, {1, 0, 0, 1}}}, {{0, 0.5, 1}, {1, 0.5, 0}},
                            false, false);
    const QImage strip = catalog.preview(fade, QSize(64, 14), colors, core::ColorProfile::sRGB());
    ASSERT_EQ(strip.size(), QSize(64, 14));
    EXPECT_EQ(strip.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(strip.pixelColor(63, 0), QColor(242, 242, 242));  // cell 15 of row 0: odd
    EXPECT_EQ(strip.pixelColor(63, 4), QColor(191, 191, 191));  // cell 15 of row 1: even

    const QImage narrow = catalog.preview(redToBlue(core::Uuid::random()), QSize(2, 2), colors,
                                          core::ColorProfile::sRGB());
    EXPECT_EQ(narrow.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(narrow.pixelColor(1, 0), QColor(0, 0, 255));
}

TEST(GradientCatalog, PreviewConvertsFromTheDocumentSpaceToSRGB)
{
    GradientCatalog catalog(fs::path("/nonexistent/tavrin-gradients"));
    core::ColorState colors;
    GradientDefinition green(core::Uuid::random(), "Green", {{0, 0.5, {0, 1, 0, 1}}}, {}, false, false);
    const QImage p3 = catalog.preview(green, QSize(4, 4), colors, core::ColorProfile::displayP3());
    // Display P3 green lies outside sRGB: red goes below 0 (clipped), blue
    // stays near 0 and green is full; in sRGB nothing changes.
    const QColor shown = p3.pixelColor(0, 0);
    EXPECT_EQ(shown.green(), 255);
    const QImage srgb = catalog.preview(green, QSize(4, 4), colors, core::ColorProfile::sRGB());
    EXPECT_EQ(srgb.pixelColor(0, 0), QColor(0, 255, 0));
    // A less saturated colour shows the conversion.
    GradientDefinition grey(core::Uuid::random(), "Mid", {{0, 0.5, {0.2f, 0.6f, 0.2f, 1}}}, {}, false, false);
    EXPECT_NE(catalog.preview(grey, QSize(4, 4), colors, core::ColorProfile::displayP3()).pixelColor(0, 0),
              catalog.preview(grey, QSize(4, 4), colors, core::ColorProfile::sRGB()).pixelColor(0, 0));
}

TEST_F(GradientCatalogFolder, TheGradientToolPaintsALibraryGradientAndFallsBackWhenItIsGone)
{
    const core::Uuid id = core::Uuid::random();
    add("Mine", 0, {redToBlue(id)});
    GradientCatalog& catalog = GradientCatalog::shared();
    const std::optional<fs::path> saved = catalog.directory().peek();
    catalog.setDirectory(root());
    catalog.reload();
    core::ColorState colors;
    GradientOptions options;
    options.customID = id;
    const GradientSpec found = GradientTool::spec({0, 0}, {10, 0}, options, colors);
    ASSERT_TRUE(found.ramp);
    EXPECT_EQ(found.ramp->values().front(), (GradientRamp::Sample{1, 0, 0, 1}));
    options.customID = core::Uuid::random();
    EXPECT_FALSE(GradientTool::spec({0, 0}, {10, 0}, options, colors).ramp);
    catalog.setDirectory(saved);
    catalog.reload();
}

} // namespace
} // namespace tavrin::paint
