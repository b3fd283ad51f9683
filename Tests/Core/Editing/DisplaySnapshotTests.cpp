// Display snapshots, the display level and the live preview session.
#include "Core/Editing/PreviewSession.h"
#include "Core/Editing/SessionTestSupport.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Half.h"

#include <thread>

namespace tavrin::core::tests {
namespace {

const LocalizedString kTitle("Core", "test.effect", "Effect");

std::shared_ptr<DocumentSession> solidSession(PixelSize size, ColorProfile profile = ColorProfile::sRGB())
{
    auto layer = pixelLayer("Layer");
    DocumentState state = document(size, {layer}, {colorGrid(PixelRect(0, 0, size.width, size.height), {1, 0, 0, 1})});
    state.canvas.profile = profile;
    return makeSession(std::move(state));
}

TEST(DisplaySnapshot, LevelTwoOfAnOddCanvasRendersOnlyTheCanvasPart)
{
    auto s = solidSession({1001, 1001});
    const DisplaySnapshot snapshot = s->makeDisplaySnapshot();
    const std::vector<std::uint16_t> tile = snapshot.renderTileHalf({0, 0}, 2);
    auto alpha = [&](std::int64_t x, std::int64_t y) { return Half::toFloat(tile[std::size_t((y * 256 + x) * 4 + 3)]); };
    EXPECT_FLOAT_EQ(alpha(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(alpha(249, 249), 1.0f);
    EXPECT_GT(alpha(250, 250), 0.0f); // the last level pixel is a quarter on the canvas in each direction
    EXPECT_FLOAT_EQ(alpha(251, 0), 0.0f);
    EXPECT_FLOAT_EQ(alpha(0, 251), 0.0f);
    EXPECT_FLOAT_EQ(Half::toFloat(tile[0]), 1.0f);

    // Pixels outside the rendered part are left as they were.
    std::vector<std::uint16_t> dest(256 * 256 * 4, 0x1234);
    snapshot.renderRegionHalf({0, 0}, 2, PixelRect(0, 0, 256, 256), dest.data());
    EXPECT_EQ(dest[std::size_t((251 * 256 + 3) * 4)], 0x1234);
    EXPECT_EQ(dest[std::size_t((3 * 256 + 251) * 4)], 0x1234);
    EXPECT_NE(dest[std::size_t((250 * 256 + 250) * 4)], 0x1234);
}

TEST(DisplaySnapshot, RegionsOffTheTileOrTheCanvasWriteNothing)
{
    auto s = solidSession({300, 300});
    const DisplaySnapshot snapshot = s->makeDisplaySnapshot();
    std::vector<std::uint16_t> dest(256 * 256 * 4, 0x1234);
    snapshot.renderRegionHalf({0, 0}, 0, PixelRect(256, 0, 10, 10), dest.data());
    snapshot.renderRegionHalf({3, 3}, 0, PixelRect(768, 768, 256, 256), dest.data());
    EXPECT_TRUE(std::all_of(dest.begin(), dest.end(), [](std::uint16_t v) { return v == 0x1234; }));
    // A part of a region: only that part is written.
    snapshot.renderRegionHalf({0, 0}, 0, PixelRect(10, 20, 5, 5), dest.data());
    EXPECT_EQ(dest[std::size_t((20 * 256 + 10) * 4 + 3)], Half::fromFloat(1.0f));
    EXPECT_EQ(dest[std::size_t((20 * 256 + 15) * 4 + 3)], 0x1234);
}

TEST(DisplaySnapshot, SnapshotIsNotDisturbedByALaterEdit)
{
    auto s = solidSession({256, 256});
    const DisplaySnapshot before = s->makeDisplaySnapshot();
    DocumentSession::Body hide = [](DocumentState& st, EditContext&) -> Task<void> {
        st.layers[0].isVisible = false;
        co_return;
    };
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, hide)), nullptr);
    EXPECT_FLOAT_EQ(Half::toFloat(before.renderTileHalf({0, 0})[3]), 1.0f);
    EXPECT_FLOAT_EQ(Half::toFloat(s->makeDisplaySnapshot().renderTileHalf({0, 0})[3]), 0.0f);
}

TEST(DisplaySnapshot, QuickMaskOverlayColour)
{
    for (const bool p3 : {false, true}) {
        auto s = solidSession({64, 64}, p3 ? ColorProfile::displayP3() : ColorProfile::sRGB());
        EXPECT_FALSE(s->makeDisplaySnapshot().inputs.quickMask);
        ASSERT_EQ(runCatching(s->setQuickMaskActive(true)), nullptr);
        const auto overlay = s->makeDisplaySnapshot().inputs.quickMask;
        ASSERT_TRUE(overlay);
        EXPECT_FLOAT_EQ(overlay->opacity, 0.5f);
        EXPECT_TRUE(overlay->showsMaskedAreas);
        EXPECT_FLOAT_EQ(overlay->color[3], 1.0f);
        if (p3) {
            EXPECT_LT(overlay->color[0], 1.0f); // sRGB red lies inside Display P3
            EXPECT_GT(overlay->color[1], 0.0f);
        } else {
            EXPECT_EQ(overlay->color, (std::array<float, 4>{1, 0, 0, 1}));
        }
    }
}

TEST(DisplaySnapshot, FocusLayerAndDisplayLevelObservers)
{
    auto a = pixelLayer("A");
    auto b = pixelLayer("B");
    auto s = makeSession(document({256, 256}, {a, b}));
    EXPECT_EQ(s->focusLayer(), b.id);
    s->setPreview(LayerPreview::hidden(), a.id);
    EXPECT_EQ(s->focusLayer(), a.id);
    EXPECT_EQ(s->makeDisplaySnapshot().inputs.focusLayer, a.id);
    DocumentSession::Body remove = [id = a.id](DocumentState& st, EditContext&) -> Task<void> {
        st.remove({id});
        co_return;
    };
    ASSERT_EQ(runCatching(s->perform(kTitle, std::nullopt, HistoryKind::edit, remove)), nullptr);
    EXPECT_EQ(s->focusLayer(), b.id);
    EXPECT_TRUE(s->previews().empty());

    std::vector<int> told;
    s->setDisplayLevel(1);
    const auto token = s->addDisplayLevelObserver([&](int level) { told.push_back(level); });
    s->setDisplayLevel(3);
    s->setDisplayLevel(3);
    s->setDisplayLevel(9); // stored clamped, not told
    EXPECT_EQ(s->displayLevel(), 4);
    s->removeDisplayLevelObserver(token);
    s->setDisplayLevel(0);
    EXPECT_EQ(told, std::vector<int>{3});
}

TEST(DisplaySnapshot, PrewarmSkipsHiddenLayersAndLevelZero)
{
    auto visible = pixelLayer("Visible");
    auto hidden = pixelLayer("Hidden");
    hidden.isVisible = false;
    // Varying pixels: solid tiles need no reduction.
    auto ramp = [](const PixelRect& rect) {
        RGBABuffer b = solidRGBA(rect, {0, 0, 0, 1});
        for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i][0] = float(i % 97) / 97.0f;
        return TileGrid(TileFormat::rgba16Float).writing(b);
    };
    auto s = makeSession(document({1024, 1024}, {visible, hidden},
                                  {ramp(PixelRect(0, 0, 512, 512)), ramp(PixelRect(512, 512, 512, 512))}));
    const DisplaySnapshot snapshot = s->makeDisplaySnapshot();
    EXPECT_EQ(snapshot.prewarm(0, PixelRect(0, 0, 1024, 1024)), 0);
    EXPECT_EQ(snapshot.prewarm(1, PixelRect(512, 512, 512, 512)), 0);
    EXPECT_EQ(snapshot.prewarm(1, PixelRect(0, 0, 512, 512)), 4);
}

TEST(DisplaySnapshot, PreviewsEmitFullRedrawsAndClearingNothingIsSilent)
{
    auto s = solidSession({256, 256});
    const LayerID layer = s->state().layers[0].id;
    EventLog log(s);
    s->setPreview(std::nullopt, layer);
    EXPECT_TRUE(log.events.empty());
    s->setPreview(LayerPreview::hidden(), layer);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_FALSE(log.events[0].tiles.has_value());
    s->setPreview(std::nullopt, layer);
    EXPECT_EQ(log.events.size(), 2u);
}

// ---------------------------------------------------------------------- live preview

PreviewSession::ApplyFunction solid(Float4 colour)
{
    return [colour](const Image&, const FilterRenderContext&) {
        return Image::solid({colour[0], colour[1], colour[2], colour[3]});
    };
}

PreviewSession::MarginFunction noMargin()
{
    return [](double) { return std::int64_t(0); };
}

/// The green channel the layer's preview shows at document pixel (10, 10).
float previewGreen(const DocumentSession& s, const LayerID& layer)
{
    const auto it = s.previews().find(layer);
    if (it == s.previews().end()) return -1;
    const std::int64_t H = s.state().canvas.size.height;
    return it->second.previewImage().render(PixelRect(10, H - 11, 1, 1))[1];
}

TEST(PreviewSession, BurstsPublishOnlyTheLastRender)
{
    auto s = solidSession({128, 128});
    const LayerID layer = s->state().layers[0].id;
    auto preview = PreviewSession::make(s, kTitle, noMargin(), solid({0, 0.25f, 0, 1}));
    ASSERT_TRUE(spinUntil([&] { return preview->phase() == PreviewSession::Phase::idle(); }));
    EXPECT_NEAR(previewGreen(*s, layer), 0.25f, 1e-3f);
    spinFor(30);
    int published = 0;
    const auto token = s->addObserver([&](const SessionEvent&) { ++published; });
    // The first render is slow enough to be overtaken.
    PreviewSession::ApplyFunction slow = [](const Image&, const FilterRenderContext&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return Image::solid({0, 0.5f, 0, 1});
    };
    preview->update(noMargin(), slow);
    spinFor(5);
    preview->update(noMargin(), solid({0, 0.75f, 0, 1}));
    EXPECT_EQ(preview->phase(), PreviewSession::Phase::rendering());
    ASSERT_TRUE(spinUntil([&] { return preview->phase() == PreviewSession::Phase::idle(); }));
    spinFor(40);
    EXPECT_EQ(published, 1);
    EXPECT_NEAR(previewGreen(*s, layer), 0.75f, 1e-3f);
    s->removeObserver(token);

    preview->update(noMargin(), solid({0, 1, 0, 1}));
    preview->cancel();
    EXPECT_TRUE(s->previews().empty());
    int afterCancel = 0;
    const auto late = s->addObserver([&](const SessionEvent&) { ++afterCancel; });
    spinFor(60);
    EXPECT_EQ(afterCancel, 0);
    EXPECT_TRUE(s->previews().empty());
    EXPECT_EQ(preview->phase(), PreviewSession::Phase::idle());
    s->removeObserver(late);
    EXPECT_EQ(s->history().entries().size(), 1u);
}

TEST(PreviewSession, ApplyMakesOneEntryAndThePreviewGoesEvenWhenTheJobFails)
{
    auto s = solidSession({128, 128});
    const LayerID layer = s->state().layers[0].id;
    auto preview = PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
    ASSERT_TRUE(spinUntil([&] { return !s->previews().empty(); }));
    auto job = preview->apply();
    EXPECT_TRUE(s->isBlockedByJob());
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && s->previews().empty(); }));
    ASSERT_EQ(s->history().entries().size(), 2u);
    EXPECT_EQ(s->history().entries()[1].title, "Effect");
    EXPECT_NEAR(s->state().pixels.at(layer).color->pixel(10, 10)[1], 1.0f, 1e-3f);

    PreviewSession::ApplyFunction failing = [](const Image& input, const FilterRenderContext& context) -> Image {
        if (context.scale > 0) throw EditError::unsupported("test effect");
        return input;
    };
    auto broken = PreviewSession::make(s, kTitle, noMargin(), solid({0, 0, 1, 1}));
    ASSERT_TRUE(spinUntil([&] { return !s->previews().empty(); }));
    broken->update(noMargin(), failing);
    ASSERT_TRUE(spinUntil([&] { return broken->phase().kind() == PreviewSession::Phase::Kind::failed; }));
    EXPECT_FALSE(s->previews().empty()); // the last good preview stays
    auto failedJob = broken->apply();
    ASSERT_TRUE(spinUntil([&] { return failedJob->isFinished(); }));
    EXPECT_TRUE(failedJob->error());
    EXPECT_TRUE(spinUntil([&] { return s->previews().empty(); }));
    EXPECT_EQ(s->history().entries().size(), 2u);
}

TEST(PreviewSession, ReleasedWithoutApplyOrCancelTakesItsPreviewAway)
{
    auto s = solidSession({64, 64});
    {
        auto preview = PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
        ASSERT_TRUE(spinUntil([&] { return !s->previews().empty(); }));
    }
    EXPECT_TRUE(s->previews().empty());
    spinFor(30);
    EXPECT_TRUE(s->previews().empty());
}

TEST(PreviewSession, DisplayLevelChangesRenderALevelPreview)
{
    auto s = solidSession({512, 512});
    const LayerID layer = s->state().layers[0].id;
    auto preview = PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
    ASSERT_TRUE(spinUntil([&] { return !s->previews().empty(); }));
    EXPECT_TRUE(s->levelPreviews().empty());
    spinFor(20);
    s->setDisplayLevel(2);
    ASSERT_TRUE(spinUntil([&] { return s->levelPreviews().contains(layer); }));
    EXPECT_EQ(s->levelPreviews().at(layer).level, 2);
    EXPECT_EQ(s->levelPreviews().at(layer).buffer.rect, PixelRect(0, 0, 128, 128));
    EXPECT_NEAR(s->levelPreviews().at(layer).buffer.pixels[0][1], 1.0f, 1e-3f);
    spinFor(20);
    s->setDisplayLevel(0);
    ASSERT_TRUE(spinUntil([&] { return !s->levelPreviews().contains(layer); }));
    EXPECT_TRUE(s->previews().contains(layer));
    preview->cancel();
}

TEST(PreviewSession, CreationIsRefusedForUnsuitableLayers)
{
    auto locked = pixelLayer("Locked");
    locked.locks = LayerLocks::pixels;
    auto s = makeSession(document({64, 64}, {locked}));
    EXPECT_TRUE(isEditError(runCatching([](std::shared_ptr<DocumentSession> s) -> Task<void> {
                                PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
                                co_return;
                            }(s)),
                            EditError::Kind::layerLocked));
    auto inner = pixelLayer("Inner");
    LayerNode group(LayerID::make(), "Hidden group", LayerKind::group({inner}, true));
    group.isVisible = false;
    DocumentState hiddenState = document({64, 64}, {group});
    hiddenState.activeLayerID = inner.id;
    auto h = makeSession(hiddenState);
    EXPECT_TRUE(isEditError(runCatching([](std::shared_ptr<DocumentSession> s) -> Task<void> {
                                PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
                                co_return;
                            }(h)),
                            EditError::Kind::hiddenLayer));
    auto q = solidSession({64, 64});
    ASSERT_EQ(runCatching(q->setQuickMaskActive(true)), nullptr);
    EXPECT_TRUE(isEditError(runCatching([](std::shared_ptr<DocumentSession> s) -> Task<void> {
                                PreviewSession::make(s, kTitle, noMargin(), solid({0, 1, 0, 1}));
                                co_return;
                            }(q)),
                            EditError::Kind::unsupported));
}

} // namespace
} // namespace tavrin::core::tests
