// Open as Layers and Place: stacking, naming, fitting, flattening, one
// history entry per step, the photo record left behind; and the conversion
// of imported documents into the document's profile.
#include "Features/FileIO/Import/LayerImport.h"
#include "Features/FileIO/Import/ProfileConversion.h"
#include "Features/FileIO/Metadata/SourceMetadata.h"

#include "Core/Color/ColorSpace.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Editing/SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::fileio;
using namespace tavrin::core::tests;

namespace {

core::ImportedLayer importedLayer(const std::string& name, const core::PixelRect& rect, core::Float4 color = {0, 1, 0, 1})
{
    return core::ImportedLayer(core::LayerNode(core::LayerID::make(), name, core::LayerKind::pixel()),
                               core::LayerPixels{colorGrid(rect, color), std::nullopt});
}

core::ImportedDocument importedFile(core::PixelSize size, std::vector<core::ImportedLayer> layers,
                                    core::ColorProfile profile = core::ColorProfile::sRGB())
{
    return core::ImportedDocument(core::CanvasInfo(size, profile, 72), std::move(layers), {"a note"}, {},
                                  {{SourceMetadata::key, core::OpaqueContent(SourceMetadata::typeID, 1, "x")}}, {},
                                  false);
}

std::vector<std::string> topNames(const core::DocumentState& state)
{
    std::vector<std::string> names;
    for (const auto& node : state.layers) names.push_back(node.name);
    return names;
}

std::vector<std::string> runImport(core::Task<std::vector<std::string>> task)
{
    std::vector<std::string> result;
    auto body = [&result](core::Task<std::vector<std::string>> t) -> core::Task<void> { result = co_await std::move(t); };
    const auto error = runCatching(body(std::move(task)));
    if (error) std::rethrow_exception(error);
    return result;
}

} // namespace

TEST(LayerImport, OpenAsLayersStacksFilesAboveTheActiveLayerInOneStep)
{
    auto base = pixelLayer("X"), active = pixelLayer("L");
    core::DocumentState state = document({64, 64}, {base, active});
    state.activeLayerID = active.id;
    auto session = makeSession(std::move(state));
    const std::size_t entries = session->history().entries().size();
    std::vector<LayerImport::Source> sources;
    sources.push_back({"/tmp/A.png", importedFile({32, 32}, {importedLayer("a1", {0, 0, 8, 8}), importedLayer("a2", {0, 0, 8, 8})})});
    sources.push_back({"/tmp/B.png", importedFile({32, 32}, {importedLayer("b1", {0, 0, 8, 8})})});
    const auto warnings = runImport(LayerImport::openAsLayers(std::move(sources), *session));
    EXPECT_EQ(warnings, (std::vector<std::string>{"a note", "a note"}));
    EXPECT_EQ(topNames(session->state()), (std::vector<std::string>{"X", "L", "a1", "a2", "b1"}));
    EXPECT_EQ(session->state().findNode(*session->state().activeLayerID)->name, "b1");
    EXPECT_EQ(session->history().entries().size(), entries + 1);
    EXPECT_EQ(session->state().metadata.count(SourceMetadata::key), 0u);
}

TEST(LayerImport, ALoneBackgroundTakesTheFileName)
{
    auto lone = importedFile({8, 8}, {importedLayer("Background", {0, 0, 8, 8})});
    LayerImport::nameBackgroundAfterFile(lone, "beach");
    EXPECT_EQ(lone.layers[0].node.name, "beach");
    auto two = importedFile({8, 8}, {importedLayer("Background", {0, 0, 8, 8}), importedLayer("Top", {0, 0, 8, 8})});
    LayerImport::nameBackgroundAfterFile(two, "beach");
    EXPECT_EQ(two.layers[0].node.name, "Background");
    auto hidden = importedFile({8, 8}, {importedLayer("Background", {0, 0, 8, 8})});
    hidden.layers[0].node.isVisible = false;
    LayerImport::nameBackgroundAfterFile(hidden, "beach");
    EXPECT_EQ(hidden.layers[0].node.name, "Background");
}

TEST(LayerImport, PlaceFitsLargeImagesAndCentresTheRest)
{
    // 400 × 300 on 192 × 108 is scaled by min(0.48, 0.36) = 0.36.
    const struct {
        core::PixelSize image;
        bool fits;
        core::PixelRect expected;
    } cases[] = {{{400, 300}, true, {24, 0, 144, 108}},
                 {{100, 80}, true, {46, 14, 100, 80}},
                 {{192, 108}, true, {0, 0, 192, 108}},
                 {{400, 300}, false, {-104, -96, 400, 300}}};
    for (const auto& c : cases) {
        auto session = makeSession(document({192, 108}, {pixelLayer("L")}));
        const std::size_t entries = session->history().entries().size();
        LayerImport::Source source{"/tmp/beach.jpeg",
                                   importedFile(c.image, {importedLayer("Background", core::PixelRect(c.image))})};
        runImport(LayerImport::place(std::move(source), c.fits, *session));
        const auto& state = session->state();
        ASSERT_EQ(state.layers.size(), 2u);
        EXPECT_EQ(state.layers[1].name, "beach");
        const auto bounds = state.pixels.at(state.layers[1].id).color->tightBounds();
        ASSERT_TRUE(bounds);
        // A scaled image spreads up to two pixels of faint edge on each side.
        const double edge = c.fits && c.image.width > 192 ? 2 : 0;
        EXPECT_NEAR(double(bounds->x), double(c.expected.x), edge) << c.image.width;
        EXPECT_NEAR(double(bounds->y), double(c.expected.y), edge) << c.image.width;
        EXPECT_NEAR(double(bounds->width), double(c.expected.width), 2 * edge) << c.image.width;
        EXPECT_NEAR(double(bounds->height), double(c.expected.height), 2 * edge) << c.image.width;
        EXPECT_EQ(session->history().entries().size(), entries + 1);
        EXPECT_EQ(state.metadata.count(SourceMetadata::key), 0u);
    }
}

TEST(LayerImport, SeveralLayersArePlacedFlattenedUnderTheFileName)
{
    auto session = makeSession(document({64, 64}, {pixelLayer("L")}));
    auto file = importedFile({32, 32}, {importedLayer("red", {0, 0, 16, 32}, {1, 0, 0, 1}),
                                        importedLayer("blue", {16, 0, 16, 32}, {0, 0, 1, 1})});
    EXPECT_TRUE(LayerImport::needsFlattening(file));
    runImport(LayerImport::place({"/tmp/poster.tif", std::move(file)}, true, *session));
    const auto& state = session->state();
    ASSERT_EQ(state.layers.size(), 2u);
    EXPECT_EQ(state.layers[1].name, "poster");
    EXPECT_EQ(state.layers[1].kind.kind(), core::LayerKind::Case::pixel);
    EXPECT_EQ(state.pixels.at(state.layers[1].id).color->tightBounds(), core::PixelRect(16, 16, 32, 32));
    EXPECT_TRUE(state.layers[1].extensions->empty());
}

TEST(ProfileConversion, EqualProfilesRenderNothingAndFailuresReturnNothing)
{
    int renders = 0;
    ProfileConversion::LayerRender counting = [&renders](core::DocumentState, core::LayerID, core::PixelRect region,
                                                         core::ColorSpace) -> core::Task<QImage> {
        ++renders;
        if (renders == 3) throw std::runtime_error("render failed");
        QImage image(int(region.width), int(region.height), QImage::Format_RGBA32FPx4_Premultiplied);
        image.fill(Qt::white);
        co_return image;
    };
    auto file = importedFile({32, 32}, {importedLayer("a", {0, 0, 8, 8}), importedLayer("b", {0, 0, 8, 8}),
                                        importedLayer("c", {0, 0, 8, 8})});
    const auto convertInto = [&](core::ColorProfile target) {
        std::optional<core::ImportedDocument> out;
        auto body = [&](core::Task<core::ImportedDocument> t) -> core::Task<void> { out.emplace(co_await std::move(t)); };
        const auto error = runCatching(body(ProfileConversion::convert(file, target, counting)));
        return std::pair(std::move(out), error);
    };
    auto same = convertInto(core::ColorProfile::sRGB());
    EXPECT_EQ(renders, 0);
    ASSERT_TRUE(same.first);
    auto failed = convertInto(core::ColorProfile::displayP3());
    EXPECT_EQ(renders, 3);
    EXPECT_FALSE(failed.first);
    EXPECT_NE(failed.second, nullptr);

    const struct {
        std::int64_t x, y;
        core::TileCoord tile;
    } origins[] = {{-256, 512, {-1, 2}}, {0, 0, {0, 0}}, {-1, 255, {-1, 0}}};
    for (const auto& o : origins) EXPECT_EQ(ProfileConversion::tileOf(o.x, o.y), o.tile) << o.x << "," << o.y;
}

TEST(ProfileConversion, SRGBIntoDisplayP3KeepsEverythingButTheColours)
{
    auto session = makeSession(document({16, 16}));
    auto file = importedFile({16, 16}, {importedLayer("red", {-256, 512, 4, 4}, {1, 0, 0, 1})});
    file.layers[0].pixels.mask = maskGrid({0, 0, 4, 4}, 0.5f);
    std::optional<core::ImportedDocument> out;
    auto body = [&](core::Task<core::ImportedDocument> t) -> core::Task<void> { out.emplace(co_await std::move(t)); };
    ASSERT_EQ(runCatching(body(ProfileConversion::convert(file, core::ColorProfile::displayP3(), *session->renderer()))),
              nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->canvas.profile, core::ColorProfile::displayP3());
    EXPECT_EQ(out->layers[0].node.name, "red");
    EXPECT_EQ(out->warnings, file.warnings);
    EXPECT_EQ(out->metadata, file.metadata);
    EXPECT_TRUE(out->layers[0].pixels.mask->changedTiles(*file.layers[0].pixels.mask).empty());
    EXPECT_EQ(out->layers[0].pixels.color->tightBounds(), core::PixelRect(-256, 512, 4, 4));
    // Pure sRGB red is less saturated in Display P3.
    const auto pixel = out->layers[0].pixels.color->readRGBA(core::PixelRect(-256, 512, 1, 1)).pixels[0];
    EXPECT_LT(pixel[0], 0.95f);
    EXPECT_GT(pixel[1], 0.05f);
}
