// The canvas's widgets on the offscreen platform: overlay layers and messages,
// the container's layout, the rulers, event conversion in the canvas view and
// the layer drag source.
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/LayerTransfer.h"
#include "Core/IO/LayerTransferPasteboard.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/LayerDragSource.h"
#include "UI/Canvas/RulerView.h"
#include "Core/Model/ViewportModel.h"
#include "UI/Widgets/DesignTokens.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

using namespace tavrin;
using namespace tavrin::ui;

// ------------------------------------------------------------------ overlay

TEST(CanvasOverlay, ItemLayersAreReusedAndHiddenNeverRemoved)
{
    CanvasOverlayView overlay;
    QPainterPath p;
    p.addRect(0, 0, 10, 10);
    std::vector<std::pair<QPainterPath, core::OverlayStyle>> five(5, {p, core::OverlayStyle::outline()});
    overlay.setItems(five);
    overlay.setItems({five.begin(), five.begin() + 3});
    ASSERT_EQ(overlay.itemLayers().size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(overlay.itemLayers()[i].hidden, i >= 6) << i;
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));  // clicks reach the canvas
}

TEST(CanvasOverlay, ContrastingStrokeIsAWhiteLineOverADarkHalo)
{
    CanvasOverlayView overlay;
    core::OverlayStyle style;
    style.stroke = core::OverlayStyle::Paint::contrasting();
    style.lineWidth = 1;
    overlay.setItems({{QPainterPath(), style}});
    const ShapeLayer& outer = overlay.itemLayers()[0];
    const ShapeLayer& inner = overlay.itemLayers()[1];
    ASSERT_TRUE(outer.stroke && inner.stroke);
    EXPECT_EQ(outer.lineWidth, 3);
    EXPECT_NEAR(outer.stroke->alphaF(), 0.8, 0.01);
    EXPECT_EQ(outer.stroke->rgb(), qRgb(0, 0, 0));
    EXPECT_EQ(inner.lineWidth, 1);
    EXPECT_EQ(*inner.stroke, QColor(Qt::white));
    EXPECT_FALSE(outer.fill);
}

TEST(CanvasOverlay, SelectionPathAnimatesOnlyWithAPath)
{
    CanvasOverlayView overlay;
    QPainterPath p;
    p.addRect(0, 0, 10, 10);
    overlay.setSelectionPath(p, true);
    EXPECT_TRUE(overlay.antsAnimated());
    EXPECT_EQ(overlay.antsWhite.dashPhase - overlay.antsBlack.dashPhase, 4);
    overlay.setSelectionPath(std::nullopt, true);
    EXPECT_FALSE(overlay.antsAnimated());
    EXPECT_TRUE(overlay.antsBlack.path.isEmpty());
    EXPECT_TRUE(overlay.antsWhite.path.isEmpty());
}

TEST(CanvasOverlay, ASecondMessageReplacesTheFirstAndRestartsItsPeriod)
{
    CanvasOverlayView overlay;
    overlay.resize(400, 300);
    overlay.showHUD("first");
    QTest::qWait(1500);
    overlay.showHUD("second");
    EXPECT_EQ(overlay.hudText(), "second");
    QTest::qWait(1500);  // 3 s after the first, 1.5 s after the second
    EXPECT_TRUE(overlay.hudVisible());
    QTest::qWait(1300);
    EXPECT_FALSE(overlay.hudVisible());
}

// ------------------------------------------------------------------ container and rulers

TEST(CanvasContainer, RulersInsetTheCanvasBySixteen)
{
    auto* canvas = new CanvasView;
    CanvasContainerView container(canvas);
    container.resize(500, 400);
    container.show();
    EXPECT_FALSE(container.showsRulers());
    EXPECT_EQ(canvas->geometry(), QRect(0, 0, 500, 400));
    EXPECT_FALSE(container.horizontalRuler()->isVisibleTo(&container));
    container.setShowsRulers(true);
    container.setShowsRulers(true);
    EXPECT_EQ(canvas->geometry(), QRect(16, 16, 484, 384));
    EXPECT_EQ(container.overlay()->geometry(), canvas->geometry());
    EXPECT_EQ(container.horizontalRuler()->geometry(), QRect(16, 0, 484, 16));
    EXPECT_EQ(container.verticalRuler()->geometry(), QRect(0, 16, 16, 384));
    EXPECT_EQ(container.rulerCorner()->geometry(), QRect(0, 0, 16, 16));
    EXPECT_TRUE(container.rulerCorner()->isVisibleTo(&container));
    EXPECT_EQ(container.rulerCorner()->unitAbbreviation(), "px");
}

TEST(Rulers, CornerAbbreviationsAndGuideAxes)
{
    const std::map<core::RulerUnit, QString> table{{core::RulerUnit::pixels, "px"},      {core::RulerUnit::percent, "%"},
                                                   {core::RulerUnit::inches, "in"},      {core::RulerUnit::centimeters, "cm"},
                                                   {core::RulerUnit::millimeters, "mm"}, {core::RulerUnit::points, "pt"}};
    for (const auto& [unit, text] : table) EXPECT_EQ(RulerCornerView::abbreviation(unit), text);
    EXPECT_EQ(RulerView(RulerView::Orientation::horizontal).guideAxis(), core::GuideAxis::horizontal);
    EXPECT_EQ(RulerView(RulerView::Orientation::vertical).guideAxis(), core::GuideAxis::vertical);
}

TEST(Rulers, APressReportsTheAxisAndOneMoveAtOnce)
{
    RulerView ruler(RulerView::Orientation::horizontal);
    ruler.resize(300, 16);
    std::vector<std::string> calls;
    ruler.onGuideDragBegan = [&](core::GuideAxis a) { calls.push_back(a == core::GuideAxis::horizontal ? "began h" : "began v"); };
    ruler.onGuideDragMoved = [&](core::PointF p) { calls.push_back("moved " + std::to_string(int(p.x))); };
    ruler.onGuideDragEnded = [&](core::PointF) { calls.push_back("ended"); };
    QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(40, 8));
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(calls, (std::vector<std::string>{"began h", "moved 40", "ended"}));
}

TEST(Rulers, BandAndTicksFollowTheirInputs)
{
    RulerView ruler(RulerView::Orientation::horizontal);
    ruler.resize(400, 16);
    ruler.canvasExtent = 0;
    ruler.scale = core::RulerScale(core::RulerUnit::pixels, 72, 1000, 1);
    QImage noBand = ruler.grab().toImage();
    EXPECT_EQ(noBand.pixel(150, 2), DesignTokens::surfaceChrome().rgb());
    bool ticks = false;
    for (int x = 0; x < 400; ++x) ticks |= noBand.pixel(x, 13) == DesignTokens::textTertiary().rgb();
    EXPECT_TRUE(ticks);
    ruler.canvasExtent = 1000;
    EXPECT_EQ(ruler.grab().toImage().pixel(150, 2), DesignTokens::surfaceRaised().rgb());
    // No scale: no ticks and no pointer mark, only the band.
    ruler.scale.reset();
    ruler.pointer = 100;
    const QImage plain = ruler.grab().toImage();
    for (int y = 0; y < 15; ++y) EXPECT_EQ(plain.pixel(100, y), DesignTokens::surfaceRaised().rgb()) << y;
}

TEST(Rulers, TurnedLabelCacheEmptiesWhenItWouldPassSixtyFive)
{
    const QFont font = RulerView::labelFont();
    for (int i = 0; i < 65; ++i) RulerView::rotatedLabel(font, Qt::white, QString("cache-%1").arg(i));
    EXPECT_LE(RulerView::rotatedLabelCount(), 65);
    RulerView::rotatedLabel(font, Qt::white, "cache-65");
    EXPECT_EQ(RulerView::rotatedLabelCount(), 1);
}

// ------------------------------------------------------------------ canvas view events

namespace {

struct RecordingController : CanvasViewController {
    ViewportModel vp;
    bool buffered = false;
    std::vector<std::string> calls;
    ViewportModel* viewport() override { return &vp; }
    bool hasBufferedPointerEvents() const override { return buffered; }
    void bufferKey(const core::KeyEvent& k, bool down) override { calls.push_back((down ? "queued " : "queued up ") + k.characters); }
    bool handleKeyDown(const core::KeyEvent& k) override
    {
        calls.push_back("down " + k.characters);
        return true;
    }
    bool handleKeyUp(const core::KeyEvent&) override { return true; }
    void cancelTool() override { calls.push_back("cancel"); }
};

} // namespace

TEST(CanvasView, MouseSamplesIgnoreThePenAndTabletSamplesNameTheEnd)
{
    CanvasView view;
    RecordingController c;
    c.vp.setViewSize({100, 100});
    c.vp.setZoom(2, {0, 0});
    view.controller = &c;
    view.proximityDevice = core::PointerDevice::eraser;
    const core::PointerEvent mouse = view.pointerEvent({10, 20}, std::nullopt, 1.5, Qt::ShiftModifier, 2);
    EXPECT_EQ(mouse.device, core::PointerDevice::mouse);
    EXPECT_EQ(mouse.sample.pressure, 1);
    EXPECT_EQ(mouse.sample.tilt, core::PointerTilt{});
    EXPECT_EQ(mouse.sample.location, (core::PointF{5, 10}));
    EXPECT_EQ(mouse.viewLocation, (core::PointF{10, 20}));
    EXPECT_EQ(mouse.modifiers, core::Modifier::shift);
    EXPECT_EQ(mouse.clickCount, 2);

    const CanvasView::TabletData pen{0.5f, 0.1f, -0.2f, 30, 0};
    EXPECT_EQ(view.pointerEvent({0, 0}, pen, 0, {}, 1).device, core::PointerDevice::eraser);
    view.proximityDevice = core::PointerDevice::mouse;  // no proximity seen
    const core::PointerEvent p = view.pointerEvent({0, 0}, pen, 0, {}, 1);
    EXPECT_EQ(p.device, core::PointerDevice::pen);
    EXPECT_FLOAT_EQ(p.sample.pressure, 0.5f);
    EXPECT_FLOAT_EQ(p.sample.rotation, 30);
}

TEST(CanvasView, PlainKeysWaitBehindQueuedPointerEventsShortcutsAndTabDoNot)
{
    CanvasView view;
    RecordingController c;
    view.controller = &c;
    c.buffered = true;
    QTest::keyPress(&view, Qt::Key_B, Qt::NoModifier);
    QTest::keyPress(&view, Qt::Key_S, Qt::ControlModifier);
    QTest::keyPress(&view, Qt::Key_Tab, Qt::NoModifier);
    c.buffered = false;
    QTest::keyPress(&view, Qt::Key_B, Qt::NoModifier);
    // Escape is a key like any other: the controller (and through it the
    // tool) decides what it cancels, and it waits behind queued pointer input.
    QTest::keyPress(&view, Qt::Key_Escape, Qt::NoModifier);
    c.buffered = true;
    QTest::keyPress(&view, Qt::Key_Escape, Qt::NoModifier);
    ASSERT_EQ(c.calls.size(), 6u);
    EXPECT_EQ(c.calls[0], "queued b");
    EXPECT_EQ(c.calls[1].rfind("down", 0), 0u);
    EXPECT_EQ(c.calls[2].rfind("down", 0), 0u);
    EXPECT_EQ(c.calls[3], "down b");
    EXPECT_EQ(c.calls[4], "down \x1b");
    EXPECT_EQ(c.calls[5], "queued \x1b");
    EXPECT_EQ(std::count(c.calls.begin(), c.calls.end(), "cancel"), 0) << "the view cancels nothing itself";
}

TEST(CanvasView, PinchTheToolIgnoresZoomsAboutThePointer)
{
    CanvasView view;
    RecordingController c;
    c.vp.setViewSize({200, 200});
    view.controller = &c;
    const QPointF at(50, 50);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at, at, 0.5, {});
    QCoreApplication::sendEvent(&view, &pinch);
    EXPECT_DOUBLE_EQ(c.vp.zoom(), 1.5);
    EXPECT_DOUBLE_EQ(c.vp.documentPoint({50, 50}).x, 50);
}

TEST(CanvasView, WithoutARendererTheCanvasSaysSo)
{
    CanvasView view;
    view.resize(400, 200);
    EXPECT_FALSE(CanvasView::noRendererMessage().isEmpty());
    const QImage shot = view.grab().toImage();
    int text = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) text += shot.pixel(x, y) != DesignTokens::canvasPasteboard().rgb();
    EXPECT_GT(text, 50);  // the message is drawn, not an empty view
}

// A press switches the merging of mouse moves off so a stroke gets every
// sample; each way a press can end switches it back on.
TEST(CanvasView, MouseCoalescingIsOffFromAPressUntilItEnds)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<CanvasView>&)> end;
    };
    const std::vector<Case> cases{
        {"release", [](auto& v) { QTest::mouseRelease(v.get(), Qt::LeftButton, {}, QPoint(20, 20)); }},
        {"Escape", [](auto& v) { QTest::keyPress(v.get(), Qt::Key_Escape); }},
        {"the window loses focus",
         [](auto& v) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(v.get(), &deactivate);
         }},
        {"the view goes", [](auto& v) { v.reset(); }},
    };
    // On as under X (where it is on by default).
    const bool before = CanvasView::mouseCoalescing();
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_unique<CanvasView>();
        view->resize(100, 100);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_FALSE(CanvasView::mouseCoalescing());
        c.end(view);
        EXPECT_TRUE(CanvasView::mouseCoalescing());
    }
    // A view that switched nothing off switches nothing on.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    {
        CanvasView idle;
        QTest::keyPress(&idle, Qt::Key_Escape);
    }
    EXPECT_FALSE(CanvasView::mouseCoalescing());
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, before);
}

// ------------------------------------------------------------------ what is repainted

namespace {

// Records the region of every paint event a widget gets.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
    QRegion painted;
};

// Processes events until `recorder` saw a paint since it was last asked (or a
// generous time passed).
QRegion nextPaint(PaintRecorder& recorder)
{
    for (int i = 0; i < 2000 && recorder.painted.isEmpty(); ++i) QTest::qWait(5);
    return std::exchange(recorder.painted, QRegion());
}

} // namespace

// The brush's outline follows every pointer move: the canvas beneath it must
// be repainted only where the outline was and is, not as a whole.
TEST(CanvasView, TheToolOutlineRepaintsOnlyWhereItWasAndIs)
{
    CanvasContainerView container(new CanvasView);
    container.resize(800, 600);
    container.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&container));
    PaintRecorder canvas(container.canvas());
    QTest::qWait(20);
    auto circle = [](double x, double y) {
        QPainterPath p;
        p.addEllipse(QPointF(x, y), 15, 15);
        return std::vector<std::pair<QPainterPath, core::OverlayStyle>>{{p, core::OverlayStyle::brushCursor()}};
    };
    container.overlay()->setItems(circle(100, 100));
    nextPaint(canvas);
    container.overlay()->setItems(circle(130, 100));
    const QRect painted = nextPaint(canvas).boundingRect();
    EXPECT_TRUE(QRect(80, 80, 70, 40).contains(painted)) << painted.x() << "," << painted.y() << " " << painted.width()
                                                         << "x" << painted.height();
    EXPECT_TRUE(painted.contains(QRect(85, 85, 60, 30)));
}

// A frame that names where it differs is painted only there; one that does
// not (a scroll, a zoom) repaints the whole view.
TEST(CanvasView, AFrameRepaintsItsDamageOrAllWithoutOne)
{
    CanvasView view;
    // A renderer with nothing to show: the view paints the frames it is handed.
    const auto renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
    view.setRenderer(renderer.get());
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    PaintRecorder recorder(&view);
    QTest::qWait(20);
    recorder.painted = QRegion();
    int completed = 0;
    auto frame = std::make_shared<DisplayFrame>();
    frame->damage = std::vector<core::RectF>{{100.5, 100, 20, 10}, {300, 250, 200, 200}};
    view.present(frame, [&] { ++completed; }, [] {});
    const QRegion painted = nextPaint(recorder);
    EXPECT_EQ(painted, QRegion(QRect(98, 98, 25, 14)) + QRegion(QRect(298, 248, 102, 52)));
    QTest::qWait(20);
    EXPECT_EQ(completed, 1);

    // Damage only outside the view: one pixel still paints, so the frame completes.
    frame = std::make_shared<DisplayFrame>();
    frame->damage = std::vector<core::RectF>{{1000, 1000, 5, 5}};
    view.present(frame, [&] { ++completed; }, [] {});
    EXPECT_FALSE(nextPaint(recorder).isEmpty());
    QTest::qWait(20);
    EXPECT_EQ(completed, 2);

    view.present(std::make_shared<DisplayFrame>(), [&] { ++completed; }, [] {});
    EXPECT_EQ(nextPaint(recorder), QRegion(view.rect()));
    view.setRenderer(nullptr);
}

// ------------------------------------------------------------------ layer drag source

namespace {

// A layer transfer whose colour is an empty grid over `bounds`: it renders as
// a transparent image of that size. Without colour it renders nothing.
core::LayerTransfer transferOver(core::PixelRect bounds, bool withColour = true)
{
    core::LayerTransfer t;
    t.token = "T1";
    t.contentBounds = bounds;
    if (withColour) t.pixels.color = core::TileGrid(core::TileFormat::rgba16Float);
    return t;
}

} // namespace

TEST(LayerDragSource, PreviewSizes)
{
    struct Case {
        core::PixelRect rendered;
        QSizeF fitting, expected;
    };
    const Case cases[] = {{{0, 0, 1000, 500}, {0, 0}, {320, 160}},
                          {{0, 0, 1000, 500}, {200, 100}, {200, 100}},
                          {{5, 5, 100, 50}, {0.5, 10}, {100, 50}}};
    for (const Case& c : cases) {
        const auto p = LayerDragSource::previewImage(transferOver(c.rendered), c.fitting);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->image.size(), QSize(int(c.rendered.width), int(c.rendered.height)));
        EXPECT_EQ(p->displaySize, c.expected) << c.rendered.width;
    }
    EXPECT_FALSE(LayerDragSource::previewImage(transferOver({0, 0, 10, 10}, false), {}));
    EXPECT_EQ(LayerDragSource::dragFrame(QRectF(10, 20, 0, 30)), QRectF(-70, -60, 160, 160));
    EXPECT_EQ(LayerDragSource::allowedActions(), Qt::CopyAction);
}

TEST(LayerDragSource, EveryEndedDragLeavesTheStoreAndAnUnrenderableLayerStillDrags)
{
    struct Case {
        const char* name;
        bool renders;
    };
    for (const Case& c : {Case{"rendered", true}, Case{"unrenderable", false}}) {
        SCOPED_TRACE(c.name);
        LayerDragSource& source = LayerDragSource::shared();
        auto saved = source.startSession;
        std::optional<LayerDragSource::Session> seen;
        source.startSession = [&](LayerDragSource::Session& s) {
            seen = std::move(s);
            return true;
        };
        core::LayerTransferStore store;
        const auto ended = source.endedCount();
        EXPECT_TRUE(source.begin(transferOver({0, 0, 4, 2}, c.renders), nullptr, QRectF(0, 0, 50, 40), store));
        source.startSession = saved;
        ASSERT_TRUE(seen);
        ASSERT_TRUE(seen->item);
        EXPECT_EQ(bool(seen->image), c.renders);
        EXPECT_EQ(seen->frame, QRectF(0, 0, 50, 40));
        // The item is the transfer's own: the token for this program, an image for others.
        EXPECT_EQ(core::LayerTransferPasteboard::token(seen->item.get()), std::optional<std::string>("T1"));
        EXPECT_TRUE(seen->item->hasFormat(core::pngType));
        EXPECT_EQ(!QImage::fromData(seen->item->data(core::pngType), "PNG").isNull(), c.renders);
        EXPECT_TRUE(store.transfer("T1"));
        EXPECT_EQ(source.activeTransferToken(), std::optional<std::string>("T1"));

        source.endDrag();
        EXPECT_EQ(store.count(), 0u);
        EXPECT_FALSE(source.activeTransferToken());
        EXPECT_EQ(source.endedCount(), ended + 1);
        // Once the layer is gone, a late receiver gets no image of it.
        EXPECT_FALSE(seen->item->hasFormat(core::pngType));
        EXPECT_FALSE(core::LayerTransferPasteboard::hasProvider("T1"));
    }
}
