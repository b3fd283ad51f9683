// The renderer over a real document session: snapshots come from the session,
// its change events invalidate display tiles, and its display probe answers
// from the renderer.
#include "Core/Actions/StrokeRecording.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Storage/Tiles.h"
#include "DisplayTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

namespace {

core::DocumentState whiteDocument(core::PixelSize size, core::LayerID& id)
{
    core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
    id = node.id;
    core::LayerPixelMap pixels;
    pixels[node.id] = {core::TileGrid::filled(core::RGBAColor(1, 1, 1, 1), core::PixelRect(size)), std::nullopt};
    return core::DocumentState(core::CanvasInfo(size, {}, 72), {node}, pixels);
}

core::HistoryMemoryPool& pool()
{
    static core::HistoryMemoryPool p(std::uint64_t(16) << 30);
    return p;
}

} // namespace

TEST(SessionDisplay, ChangedTilesOfTheSessionRecompositeOnlyThoseTiles)
{
    core::LayerID layer;
    auto session = core::DocumentSession::make(whiteDocument({512, 512}, layer), nullptr, nullptr, nullptr, "Untitled",
                                               &pool());
    SessionDisplaySource source(*session);
    ViewportModel viewport;
    viewport.setViewSize({512, 512});
    FakeSurface surface;
    auto renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
    ASSERT_TRUE(renderer);
    renderer->session = &source;
    renderer->viewport = &viewport;
    renderer->view = &surface;
    surface.renderer = renderer.get();
    source.attach(*renderer);

    renderer->scheduleComposite();
    EXPECT_TRUE(session->isDisplayCatchingUp());
    ASSERT_TRUE(waitUntil([&] { return !renderer->isBusy(); }));
    EXPECT_FALSE(session->isDisplayCatchingUp());
    ASSERT_EQ(renderer->textures().size(), 4u);
    const TextureRef before = renderer->textures().at({0, core::TileCoord(1, 1)});
    EXPECT_EQ(before->levels[0].pixel(5, 5), qRgba(255, 255, 255, 255));

    // Paint one red pixel into tile (1, 1) and commit it as a finished stroke would.
    core::DocumentState next = session->state();
    core::RGBABuffer red{core::PixelRect(300, 300, 1, 1), {{1, 0, 0, 1}}};
    next.pixels[layer] = {next.pixels.at(layer).color->writing(red), std::nullopt};
    const auto untouched = renderer->textures().at({0, core::TileCoord(0, 0)});
    session->commitSynchronously(next, "Paint", std::nullopt, core::HistoryKind::edit, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !renderer->isBusy(); }));
    const TextureRef after = renderer->textures().at({0, core::TileCoord(1, 1)});
    EXPECT_EQ(after->levels[0].pixel(300 - 256, 300 - 256), qRgba(255, 0, 0, 255));
    EXPECT_EQ(renderer->textures().at({0, core::TileCoord(0, 0)}), untouched);
    source.detach();
}

namespace {

// Every texture of `shown` against a renderer that composites the session's
// present state anew, mip by mip.
void expectSameAsAFreshComposite(core::DocumentSession& session, const DisplayRenderer& shown, double zoom)
{
    SessionDisplaySource source(session);
    ViewportModel viewport;
    viewport.setViewSize({600, 400});
    viewport.setZoom(zoom, core::PointF{0, 0});
    FakeSurface surface;
    auto fresh = DisplayRenderer::make(DisplayDevice::systemDefault());
    fresh->session = &source;
    fresh->viewport = &viewport;
    fresh->view = &surface;
    surface.renderer = fresh.get();
    fresh->scheduleComposite();
    ASSERT_TRUE(waitUntil([&] { return !fresh->isBusy(); }));
    ASSERT_EQ(fresh->textures().size(), shown.textures().size());
    for (const auto& [key, texture] : fresh->textures()) {
        SCOPED_TRACE(std::to_string(key.coord.x) + "," + std::to_string(key.coord.y));
        const TextureRef other = shown.textures().at(key);
        for (int m = 0; m < kDisplayMipCount; ++m)
            EXPECT_TRUE(other->levels[std::size_t(m)] == texture->levels[std::size_t(m)]) << "mip " << m;
        EXPECT_EQ(other->coarse, texture->coarse);
    }
}

} // namespace

// While a stroke paints, its tiles are patched where the dabs went and the
// view repaints only there; the picture must be the one compositing the tiles
// anew gives, during the stroke and after it, at full size and zoomed out.
TEST(SessionDisplay, StrokePatchesShowWhatAWholeCompositeShows)
{
    core::StrokeRecording::installStrokeEngine();
    for (const double zoom : {1.0, 0.4}) {
        SCOPED_TRACE(zoom);
        core::LayerID layer;
        auto session = core::DocumentSession::make(whiteDocument({600, 400}, layer), nullptr, nullptr, nullptr,
                                                   "Untitled", &pool());
        SessionDisplaySource source(*session);
        ViewportModel viewport;
        viewport.setViewSize({600, 400});
        viewport.setZoom(zoom, core::PointF{0, 0});
        FakeSurface surface;
        auto renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
        renderer->session = &source;
        renderer->viewport = &viewport;
        renderer->view = &surface;
        surface.renderer = renderer.get();
        source.attach(*renderer);
        renderer->scheduleComposite();
        ASSERT_TRUE(waitUntil([&] { return !renderer->isBusy(); }));
        surface.draw();
        surface.finishFrames();

        core::BrushStrokeStyle style;
        style.tip.diameter = 30;
        style.tip.hardness = 0.4f;
        style.tip.spacing = 0.1f;
        style.source = core::StrokeSource::color(core::RGBAColor(0.8f, 0.1f, 0.2f, 1));
        style.flow = 0.7f;
        auto stroke = std::dynamic_pointer_cast<core::StrokeSession>(
            session->beginStroke(style, core::StrokeTarget::layerPixels(layer)));
        ASSERT_TRUE(stroke);
        // Across the corner where four tiles meet and back over painted pixels.
        const core::PointF path[] = {{230, 240}, {262, 250}, {275, 280}, {240, 270}, {120, 90}};
        for (const core::PointF& p : path) {
            core::PointerSample sample;
            sample.location = p;
            stroke->add(sample);
            ASSERT_TRUE(waitUntil([&] { return !renderer->isBusy(); }));
            surface.draw();
            ASSERT_TRUE(renderer->lastFrame() && renderer->lastFrame()->damage);
            double area = 0;
            for (const core::RectF& r : *renderer->lastFrame()->damage) area += r.width * r.height;
            EXPECT_GT(area, 0);
            EXPECT_LT(area, 256.0 * 256.0) << "only the patched parts are repainted";
            surface.finishFrames();
            expectSameAsAFreshComposite(*session, *renderer, zoom);
        }
        stroke->end(core::LocalizedString("Test", "stroke", "Stroke"), std::nullopt, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !session->isBusy() && !renderer->isBusy(); }));
        expectSameAsAFreshComposite(*session, *renderer, zoom);
        EXPECT_EQ(renderer->level(), zoom < 0.5 ? 1 : 0);
        source.detach();
    }
}
