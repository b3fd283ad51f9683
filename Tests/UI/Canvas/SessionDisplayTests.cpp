// The renderer over a real document session: snapshots come from the session,
// its change events invalidate display tiles, and its display probe answers
// from the renderer.
#include "Core/Editing/DocumentSession.h"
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
