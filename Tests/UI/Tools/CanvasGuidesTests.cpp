// Rulers, grid and guides on the canvas, and changing guides with the mouse:
// pulling one out of a ruler, moving one with the move tool, dropping one
// back on a ruler, and the rounding and snapping of a dragged guide.
#include "CanvasControllerSupport.h"
#include "Core/Extensibility/NullCommandContext.h"

#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Settings/Settings.h"
#include "UI/Canvas/CanvasOverlayView.h"
#include "UI/Canvas/RulerView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;
using core::GuideAxis;
using core::PointF;

namespace {

/// The view positions of the lines of one orientation in a path (x of
/// vertical lines, y of horizontal ones), in path order.
std::vector<double> linePositions(const QPainterPath& path, GuideAxis axis)
{
    std::vector<double> at;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const auto a = path.elementAt(i), b = path.elementAt(i + 1);
        if (!a.isMoveTo() || !b.isLineTo()) continue;
        if (axis == GuideAxis::vertical && a.x == b.x) at.push_back(a.x);
        if (axis == GuideAxis::horizontal && a.y == b.y && a.x != b.x) at.push_back(a.y);
    }
    return at;
}

CanvasController::GuideChromeKey keyAt(double pointsPerPixel, core::SizeF canvas = {1000, 1000})
{
    CanvasController::GuideChromeKey key;
    key.canvas = canvas;
    key.pointsPerPixel = pointsPerPixel;
    key.viewSize = {400, 300};
    key.gridSpacing = 100;
    key.gridSubdivisions = 4;
    return key;
}

/// Writes down what the canvas announces.
struct AnnouncingContext : tests::NullCommandContext {
    std::vector<std::string> announced;
    void announce(const std::string& text) override { announced.push_back(text); }
};

/// A canvas of 400 × 300 pixels at zoom 1 with rulers shown: the canvas view
/// starts 16 points from the window's top and left edges.
struct GuideRig : CanvasRig {
    GuideRig()
    {
        settings.set(core::CoreSettings::showRulers, true);
        controller->refreshGuideChrome(false);
        controller->viewDidLayout();
        controller->viewport().setZoom(1, PointF{0, 0});
        controller->viewport().setOrigin({0, 0});
        previousModifiers = std::exchange(CanvasView::dragModifiers, [this] { return modifiers; });
        controller->commandContext = context;
    }
    ~GuideRig() { CanvasView::dragModifiers = previousModifiers; }

    /// The window point over a document point.
    PointF window(PointF document) const
    {
        const PointF v = controller->viewport().viewPoint(document);
        return {v.x + RulerView::thickness, v.y + RulerView::thickness};
    }
    RulerView& ruler(GuideAxis axis) const
    {
        return axis == GuideAxis::horizontal ? *view->horizontalRuler() : *view->verticalRuler();
    }
    /// Presses the ruler that pulls out `axis` guides, moves through `through` (window points) and releases at the last.
    void pull(GuideAxis axis, const std::vector<PointF>& through)
    {
        RulerView& r = ruler(axis);
        r.onGuideDragBegan(r.guideAxis());
        for (const PointF& p : through) r.onGuideDragMoved(p);
        r.onGuideDragEnded(through.back());
    }
    QUuid addGuide(GuideAxis axis, double position)
    {
        const QUuid id = QUuid::createUuid();
        auto edit = session->beginInteractive(core::LocalizedString("UI", "t", "t"), std::nullopt);
        edit->update([&](core::DocumentState& s) { s.guides.emplace_back(id, axis, position); });
        edit->commit();
        return id;
    }
    std::size_t entries() const { return session->history().entries().size(); }
    std::string lastTitle() const { return session->history().entries().back().title; }
    const std::vector<core::Guide>& guides() const { return session->state().guides; }

    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    std::function<Qt::KeyboardModifiers()> previousModifiers;
    std::shared_ptr<AnnouncingContext> context = std::make_shared<AnnouncingContext>();
};

} // namespace

// ------------------------------------------------------------ paths

TEST(CanvasGuideChrome, GridLinesDropSubdivisionsCloserThanFourPointsAndVanishBelowThat)
{
    struct Case {
        double pointsPerPixel;
        std::optional<double> spacing;  // none: no grid at all
    };
    for (const Case& c : {Case{0.03, std::nullopt}, Case{0.1, 10.0}, Case{0.25, 6.25}, Case{1, 25.0}}) {
        SCOPED_TRACE(c.pointsPerPixel);
        const auto path = CanvasController::gridPath(keyAt(c.pointsPerPixel), {400, 300});
        if (!c.spacing) {
            EXPECT_FALSE(path);
            continue;
        }
        ASSERT_TRUE(path);
        const auto xs = linePositions(*path, GuideAxis::vertical);
        ASSERT_GE(xs.size(), 3u);
        EXPECT_EQ(xs.front(), 0);
        for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], *c.spacing, 0.5 + 1e-9);
        EXPECT_LE(xs.back(), 300 * c.pointsPerPixel <= 400 ? 1000 * c.pointsPerPixel : 400);
    }
    auto key = keyAt(1);
    key.gridSpacing = std::nan("");
    EXPECT_FALSE(CanvasController::gridPath(key, {400, 300}));
    key.gridSpacing = 100;
    EXPECT_FALSE(CanvasController::gridPath(key, {0, 300}));
}

TEST(CanvasGuideChrome, GuidesAreDrawnOnlyOverTheVisibleDocumentWithAPointOfGrace)
{
    auto key = keyAt(1, {200, 100});
    key.origin = {10, 10};  // the document covers view x 10 … 210, y 10 … 110
    key.guides = {core::Guide(QUuid::createUuid(), GuideAxis::vertical, 200.5),   // x 210.5: half a point out
                  core::Guide(QUuid::createUuid(), GuideAxis::vertical, 202),     // x 212: two points out
                  core::Guide(QUuid::createUuid(), GuideAxis::horizontal, 50.3),  // y 60.3: drawn on a half point
                  core::Guide(QUuid::createUuid(), GuideAxis::horizontal, std::nan(""))};
    const auto path = CanvasController::guidePath(key, {400, 300});
    ASSERT_TRUE(path);
    EXPECT_EQ(linePositions(*path, GuideAxis::vertical), (std::vector<double>{210.5}));
    EXPECT_EQ(linePositions(*path, GuideAxis::horizontal), (std::vector<double>{60.5}));
    EXPECT_EQ(path->boundingRect(), QRectF(10, 10, 200.5, 100));

    key.guides.resize(1);
    key.guides[0].position = 500;
    EXPECT_FALSE(CanvasController::guidePath(key, {400, 300}));
}

TEST(CanvasGuideChrome, ExtrasHideGridAndGuidesWhileRulersFollowTheirOwnSetting)
{
    GuideRig rig;
    rig.addGuide(GuideAxis::vertical, 50);
    rig.settings.set(core::CoreSettings::showGrid, true);
    rig.controller->refreshGuideChrome(false);
    const CanvasOverlayView& overlay = *rig.view->overlay();
    EXPECT_FALSE(overlay.gridLayer.path.isEmpty());
    EXPECT_FALSE(overlay.guideLayer.path.isEmpty());

    rig.settings.set(core::CoreSettings::showExtras, false);
    rig.controller->refreshGuideChrome(false);
    EXPECT_TRUE(overlay.gridLayer.path.isEmpty());
    EXPECT_TRUE(overlay.guideLayer.path.isEmpty());
    EXPECT_TRUE(rig.view->showsRulers());
}

TEST(CanvasGuideChrome, TurningRulersOnInsetsTheCanvasAndGivesBothRulersAScale)
{
    CanvasRig rig;
    EXPECT_FALSE(rig.view->showsRulers());
    EXPECT_EQ(rig.controller->canvasView()->geometry().topLeft(), QPoint(0, 0));
    rig.settings.set(core::CoreSettings::showRulers, true);
    rig.settings.set(core::CoreSettings::rulerUnit, core::RulerUnit::centimeters);
    rig.controller->refreshGuideChrome(false);
    EXPECT_TRUE(rig.view->showsRulers());
    EXPECT_EQ(rig.controller->canvasView()->geometry().topLeft(), QPoint(16, 16));
    ASSERT_TRUE(rig.view->horizontalRuler()->scale);
    ASSERT_TRUE(rig.view->verticalRuler()->scale);
    EXPECT_EQ(rig.view->horizontalRuler()->canvasExtent, 400);
    EXPECT_EQ(rig.view->verticalRuler()->canvasExtent, 300);
    EXPECT_EQ(rig.view->rulerCorner()->unitAbbreviation(), "cm");
}

TEST(CanvasGuideChrome, AnUnchangedViewAndDocumentDoNotRedrawButAMovedPointerMarkDoes)
{
    GuideRig rig;
    rig.addGuide(GuideAxis::vertical, 50);
    rig.controller->refreshGuideChrome(false);
    CanvasOverlayView& overlay = *rig.view->overlay();
    ASSERT_FALSE(overlay.guideLayer.path.isEmpty());
    // A marker the chrome would replace if it redrew.
    overlay.guideLayer.path = QPainterPath();
    rig.controller->viewport().setOrigin(rig.controller->viewport().origin());
    rig.controller->refreshGuideChrome(false);
    EXPECT_TRUE(overlay.guideLayer.path.isEmpty());
    rig.controller->refreshGuideChrome(true);
    EXPECT_FALSE(overlay.guideLayer.path.isEmpty());

    rig.controller->updateRulerPointer(PointF{10.5, 20.4});
    EXPECT_EQ(rig.view->horizontalRuler()->pointer, 11);
    EXPECT_EQ(rig.view->verticalRuler()->pointer, 20);
    rig.controller->updateRulerPointer(std::nullopt);
    EXPECT_FALSE(rig.view->horizontalRuler()->pointer);
}

// ------------------------------------------------------------ pulling and dropping guides

TEST(CanvasGuideDrag, PullingFromTheTopRulerAddsOneGuideOnceThePointerLeavesTheRulers)
{
    GuideRig rig;
    const std::size_t before = rig.entries();
    RulerView& top = rig.ruler(GuideAxis::horizontal);
    top.onGuideDragBegan(top.guideAxis());
    top.onGuideDragMoved({100, 8});
    EXPECT_TRUE(rig.guides().empty()) << "still over the ruler";
    EXPECT_TRUE(rig.view->overlay()->draggedGuideLayer.path.isEmpty());
    top.onGuideDragMoved(rig.window({100, 80.4}));
    ASSERT_EQ(rig.guides().size(), 1u);
    EXPECT_EQ(rig.guides()[0].axis, GuideAxis::horizontal);
    EXPECT_EQ(rig.guides()[0].position, 80);
    top.onGuideDragMoved(rig.window({100, 120}));
    EXPECT_EQ(rig.guides()[0].position, 120) << "follows the pointer live";
    EXPECT_FALSE(rig.view->overlay()->guideLayer.path.isEmpty());
    top.onGuideDragEnded(rig.window({100, 120}));
    EXPECT_EQ(rig.entries(), before + 1);
    EXPECT_EQ(rig.lastTitle(), "Add Guide");
    EXPECT_EQ(rig.context->announced,
              (std::vector<std::string>{rig.guides()[0].accessibilityDescription(core::RulerUnit::pixels,
                                                                                 rig.session->state().canvas)}));
    EXPECT_FALSE(rig.controller->guideDrag());
}

TEST(CanvasGuideDrag, ReleasingInTheRulerBandOrCancellingLeavesNothing)
{
    GuideRig rig;
    const std::size_t before = rig.entries();
    rig.pull(GuideAxis::horizontal, {{100, 8}, {100, 12}});
    rig.pull(GuideAxis::vertical, {{8, 100}, rig.window({50, 50}), {10, 100}});  // placed, then back on the ruler
    EXPECT_TRUE(rig.guides().empty());
    EXPECT_EQ(rig.entries(), before);

    RulerView& left = rig.ruler(GuideAxis::vertical);
    left.onGuideDragBegan(left.guideAxis());
    left.onGuideDragMoved(rig.window({50, 50}));
    ASSERT_EQ(rig.guides().size(), 1u);
    rig.controller->handleKeyDown(CanvasRig::key("\x1b", false, 0, CanvasController::keyCodeEscape));
    EXPECT_TRUE(rig.guides().empty());
    EXPECT_FALSE(rig.controller->guideDrag());
    left.onGuideDragEnded(rig.window({50, 50}));
    EXPECT_TRUE(rig.guides().empty());
    EXPECT_EQ(rig.entries(), before);
}

TEST(CanvasGuideDrag, LockedGuidesOnlyTellAndHiddenGuidesAreShownOnAPress)
{
    GuideRig rig;
    auto edit = rig.session->beginInteractive(core::LocalizedString("UI", "t", "t"), std::nullopt);
    edit->update([](core::DocumentState& s) { s.guidesLocked = true; });
    edit->commit();
    rig.pull(GuideAxis::horizontal, {rig.window({50, 50})});
    EXPECT_TRUE(rig.guides().empty());
    EXPECT_EQ(rig.view->overlay()->hudText(), QString::fromUtf8("Guides are locked (View ▸ Lock Guides)"));

    GuideRig hidden;
    hidden.settings.set(core::CoreSettings::showExtras, false);
    hidden.settings.set(core::CoreSettings::showGuides, false);
    RulerView& top = hidden.ruler(GuideAxis::horizontal);
    top.onGuideDragBegan(top.guideAxis());
    EXPECT_TRUE(hidden.settings.get(core::CoreSettings::showExtras));
    EXPECT_TRUE(hidden.settings.get(core::CoreSettings::showGuides));
    hidden.controller->cancelGuideDrag();
}

TEST(CanvasGuideDrag, PositionsRoundToWhatTheZoomShowsToRulerTicksWithShiftAndSkipSnappingWithControl)
{
    struct Case {
        const char* name;
        double zoom;
        double x;  // document x under the pointer
        Qt::KeyboardModifiers modifiers;
        double expected;  // NaN: the minor tick nearest x
    };
    const double tick = std::nan("");
    for (const Case& c : {Case{"whole pixels at 1", 1, 100.4, Qt::NoModifier, 100},
                          Case{"whole pixels below 1", 0.5, 100.6, Qt::NoModifier, 101},
                          Case{"quarters at 4", 4, 60.3, Qt::NoModifier, 60.25},
                          Case{"sixteenths at 16", 16, 20.07, Qt::NoModifier, 20.0625},
                          Case{"at most sixteenths", 32, 20.07, Qt::NoModifier, 20.0625},
                          Case{"the document's edge snaps", 1, 5, Qt::NoModifier, 0},
                          Case{"control ignores the edge", 1, 5, Qt::MetaModifier, 5},
                          Case{"shift lands on ticks", 1, 137, Qt::ShiftModifier, tick}}) {
        SCOPED_TRACE(c.name);
        GuideRig rig;
        rig.controller->viewport().setZoom(c.zoom, PointF{0, 0});
        rig.controller->viewport().setOrigin({0, 0});
        rig.modifiers = c.modifiers;
        RulerView& left = rig.ruler(GuideAxis::vertical);
        left.onGuideDragBegan(left.guideAxis());
        left.onGuideDragMoved(rig.window({c.x, 20}));
        ASSERT_EQ(rig.guides().size(), 1u);
        double expected = c.expected;
        if (std::isnan(expected)) {
            const double s = rig.controller->rulerScale(GuideAxis::vertical).minorStepInPixels();
            ASSERT_GT(s, 1);
            expected = s * std::round(c.x / s);
            EXPECT_NE(expected, c.x);
        }
        EXPECT_DOUBLE_EQ(rig.guides()[0].position, expected);
        left.onGuideDragEnded(rig.window({c.x, 20}));
    }
}

TEST(CanvasGuideDrag, TheMoveToolPicksAGuideWithinFivePointsAndDroppingItOnARulerRemovesIt)
{
    GuideRig rig;
    registerRecording(rig, "transform.move");
    const QUuid id = rig.addGuide(GuideAxis::vertical, 100);
    const std::size_t before = rig.entries();

    // Another tool never picks a guide up.
    rig.press(104);
    EXPECT_FALSE(rig.controller->guideDrag());
    rig.release(104);

    rig.controller->pushTemporaryTool("transform.move");
    rig.log.clear();
    rig.press(106);
    EXPECT_FALSE(rig.controller->guideDrag()) << "six points away";
    rig.release(106);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"transform.move.down 106", "transform.move.up 106"}));

    // A click on the guide without moving leaves no entry.
    rig.log.clear();
    rig.press(104);
    ASSERT_TRUE(rig.controller->guideDrag());
    rig.release(104);
    EXPECT_TRUE(rig.log.empty()) << "the tool sees nothing of a guide drag";
    EXPECT_EQ(rig.entries(), before);

    // Moved, then Escape: back where it was, no entry.
    rig.press(100);
    rig.drag(150);
    EXPECT_EQ(rig.guides()[0].position, 150);
    rig.controller->cancelTool();
    EXPECT_EQ(rig.guides()[0].position, 100);
    rig.release(150);
    EXPECT_EQ(rig.entries(), before);

    // Moved and released: one "Move Guide".
    rig.press(100);
    rig.drag(180);
    rig.release(180);
    EXPECT_EQ(rig.guides()[0].position, 180);
    EXPECT_EQ(rig.entries(), before + 1);
    EXPECT_EQ(rig.lastTitle(), "Move Guide");

    // Dropped on the left ruler: removed in one undoable "Move Guide".
    rig.press(180);
    ASSERT_TRUE(rig.controller->guideDrag());
    rig.controller->endGuideDrag({4, 100});
    EXPECT_TRUE(rig.guides().empty());
    EXPECT_EQ(rig.context->announced, (std::vector<std::string>{"Guide removed"}));
    EXPECT_EQ(rig.entries(), before + 2);
    EXPECT_EQ(rig.lastTitle(), "Move Guide");
    core::runSync(rig.session->undo());
    ASSERT_EQ(rig.guides().size(), 1u);
    EXPECT_EQ(rig.guides()[0].id, id);
    rig.controller->finishPointerSequence();
}

TEST(CanvasGuideDrag, WithoutRulersAGuideDraggedToTheEdgeIsMovedNotRemoved)
{
    GuideRig rig;
    registerRecording(rig, "transform.move");
    rig.addGuide(GuideAxis::vertical, 100);
    rig.settings.set(core::CoreSettings::showRulers, false);
    rig.controller->refreshGuideChrome(false);
    rig.controller->viewport().setOrigin({0, 0});
    rig.controller->pushTemporaryTool("transform.move");
    rig.press(100);
    ASSERT_TRUE(rig.controller->guideDrag());
    rig.drag(4);
    rig.release(4);
    ASSERT_EQ(rig.guides().size(), 1u);
    EXPECT_EQ(rig.guides()[0].position, 0) << "snapped to the document's edge";
    EXPECT_EQ(rig.lastTitle(), "Move Guide");
}

TEST(CanvasGuideDrag, AFullDocumentTakesNoFurtherGuideButShowsTheDashedLine)
{
    GuideRig rig;
    auto edit = rig.session->beginInteractive(core::LocalizedString("UI", "t", "t"), std::nullopt);
    edit->update([](core::DocumentState& s) {
        for (std::int64_t i = 0; i < core::GuideLimits::maxGuides; ++i)
            s.guides.emplace_back(QUuid::createUuid(), GuideAxis::vertical, 1000 + double(i));
    });
    edit->commit();
    const std::size_t before = rig.entries();
    RulerView& top = rig.ruler(GuideAxis::horizontal);
    top.onGuideDragBegan(top.guideAxis());
    top.onGuideDragMoved(rig.window({50, 60}));
    EXPECT_EQ(std::int64_t(rig.guides().size()), core::GuideLimits::maxGuides);
    EXPECT_FALSE(rig.view->overlay()->draggedGuideLayer.path.isEmpty());
    top.onGuideDragEnded(rig.window({50, 60}));
    EXPECT_EQ(rig.entries(), before);
    EXPECT_TRUE(rig.view->overlay()->draggedGuideLayer.path.isEmpty());
}

TEST(CanvasGuideDrag, MouseEventsOnTheLeftRulerPullAGuideToWhereTheButtonIsReleased)
{
    GuideRig rig;
    RulerView& left = rig.ruler(GuideAxis::vertical);  // at window (0, 16)
    QTest::mousePress(&left, Qt::LeftButton, {}, QPoint(8, 100));
    QTest::mouseMove(&left, QPoint(70, 100));
    QTest::mouseRelease(&left, Qt::LeftButton, {}, QPoint(90, 100));
    ASSERT_EQ(rig.guides().size(), 1u);
    EXPECT_EQ(rig.guides()[0].axis, GuideAxis::vertical);
    EXPECT_EQ(rig.guides()[0].position, 54) << "released where the press moved last: window x 70";
    EXPECT_EQ(rig.lastTitle(), "Add Guide");
}
