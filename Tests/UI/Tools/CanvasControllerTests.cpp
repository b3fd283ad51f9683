// The canvas controller: tool switching and temporary tools, held-back input
// and its replay, the canvas keys, scrolling, colour picks, accessibility and
// the canvas without a graphics device.
#include "CanvasControllerSupport.h"

#include "Core/Model/CursorModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/MainThreadWatchdog.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/CanvasOverlayView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrin;
using namespace tavrin::ui;
using namespace tavrin::ui::testing;

namespace {

/// Installs strokes that stay "finishing" until released by the test.
struct HeldStrokes {
    std::vector<std::shared_ptr<HeldStroke>> made;
    HeldStrokes()
    {
        core::DocumentSession::strokeFactory = [this](core::StrokeStart start) {
            auto s = std::make_shared<HeldStroke>(start.host);
            made.push_back(s);
            return s;
        };
    }
    ~HeldStrokes() { core::DocumentSession::strokeFactory = nullptr; }
};

/// Begins a stroke through the canvas and ends it, leaving the document
/// busy merging until the returned stroke is released.
std::shared_ptr<HeldStroke> strokeStillMerging(CanvasRig& rig, HeldStrokes& strokes)
{
    auto s = rig.controller->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::layerPixels(rig.layer));
    s->end(core::LocalizedString("UI", "t", "t"), std::nullopt, nullptr);
    return strokes.made.back();
}

void processEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(CanvasControllerTools, ChangesDeactivateAndActivateOnceAndTheSameToolChangesNothing)
{
    CanvasRig rig;
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.activate"}));
    int changes = 0;
    rig.controller->onToolChanged = [&] { ++changes; };
    rig.log.clear();
    rig.selection->activate("test.b");
    rig.selection->activate("test.b");
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.deactivate", "test.b.activate"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(core::MainThreadWatchdog::shared().context(), "tool test.b");
    // Unknown ids are neither pushed nor popped from an empty stack.
    rig.controller->pushTemporaryTool("nobody.here");
    rig.controller->popTemporaryTool();
    EXPECT_TRUE(rig.controller->temporaryTools().empty());
    EXPECT_EQ(rig.controller->effectiveToolID(), "test.b");
}

TEST(CanvasControllerTools, APaletteChangeDuringAPressAppliesAtRelease)
{
    CanvasRig rig;
    rig.log.clear();
    rig.press(1);
    rig.selection->activate("test.b");
    rig.drag(2);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 1", "test.a.drag 2"}));
    rig.release(3);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 1", "test.a.drag 2", "test.a.up 3", "test.a.deactivate",
                                                 "test.b.activate"}));
}

TEST(CanvasControllerTools, ASpaceTapInsideAPressChangesNothingAndSpaceHeldPastTheReleaseSwitches)
{
    CanvasRig rig;
    rig.log.clear();
    rig.press(1);
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key(" ")));
    EXPECT_TRUE(rig.controller->handleKeyUp(CanvasRig::key(" ")));
    rig.release(2);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 1", "test.a.key  ", "test.a.up 2"}));
    EXPECT_EQ(rig.controller->effectiveToolID(), "test.a");

    rig.press(5);
    rig.controller->handleKeyDown(CanvasRig::key(" "));
    EXPECT_EQ(rig.controller->currentTool(), rig.made["test.a"]);
    rig.release(6);
    EXPECT_EQ(rig.controller->effectiveToolID(), "core.hand");
    EXPECT_EQ(rig.log.back(), "test.a.deactivate");
}

TEST(CanvasControllerTools, SpacePansWithTheHandToolAndRepeatsDoNothing)
{
    CanvasRig rig;
    const core::PointF before = rig.controller->viewport().origin();
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key(" ")));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key(" ", true)));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key(" ", true)));
    EXPECT_EQ(rig.controller->temporaryTools(), (std::vector<std::string>{"core.hand"}));
    rig.press(100);
    for (int x = 101; x <= 130; ++x) rig.drag(x);
    rig.release(130);
    const core::PointF after = rig.controller->viewport().origin();
    EXPECT_DOUBLE_EQ(after.x - before.x, 30);
    EXPECT_DOUBLE_EQ(after.y - before.y, 0);
    rig.controller->handleKeyUp(CanvasRig::key(" "));
    EXPECT_EQ(rig.controller->effectiveToolID(), "test.a");
    EXPECT_EQ(rig.controller->currentTool(), rig.made["test.a"]);
}

TEST(CanvasControllerTools, AHeldSpacesRepeatedReleaseAndPressPairsKeepTheHand)
{
    CanvasRig rig;
    QWidget* view = rig.controller->canvasView();
    ASSERT_NE(view, nullptr);
    auto send = [view](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, 65, 65, 0, QStringLiteral(" "), repeat);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    EXPECT_EQ(rig.controller->temporaryTools(), (std::vector<std::string>{"core.hand"}));
    send(QEvent::KeyRelease, false);
    EXPECT_TRUE(rig.controller->temporaryTools().empty());
}

TEST(CanvasControllerTools, SwitchingWithAStrokeLeftOpenEndsItAsOneStep)
{
    HeldStrokes strokes;
    CanvasRig rig;
    rig.press(1);
    rig.controller->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::layerPixels(rig.layer));
    rig.release(2);
    ASSERT_EQ(strokes.made.size(), 1u);
    EXPECT_EQ(strokes.made[0]->endTitle, "Stroke");
}

TEST(CanvasControllerTools, ClosingWithAnOpenStrokeDiscardsIt)
{
    HeldStrokes strokes;
    CanvasRig rig;
    const auto entries = rig.session->history().entries().size();
    rig.press(1);
    rig.controller->beginStroke(core::BrushStrokeStyle{}, core::StrokeTarget::layerPixels(rig.layer));
    rig.controller->tearDown();
    ASSERT_EQ(strokes.made.size(), 1u);
    EXPECT_TRUE(strokes.made[0]->cancelled);
    EXPECT_EQ(strokes.made[0]->endTitle, "");
    EXPECT_EQ(rig.session->history().entries().size(), entries);
    EXPECT_EQ(rig.log.back(), "test.a.deactivate");
}

TEST(CanvasControllerReplay, AGestureDuringAMergeIsHeldBackAndReplayedInOrder)
{
    HeldStrokes strokes;
    CanvasRig rig;
    auto merging = strokeStillMerging(rig, strokes);
    ASSERT_TRUE(rig.session->isFinishingStroke());
    rig.log.clear();
    rig.press(1);
    rig.drag(2);
    rig.drag(3);
    rig.release(4);
    // Two palette changes behind the held gesture collapse into one.
    rig.selection->activate("test.b");
    rig.selection->activate("core.zoom");
    EXPECT_TRUE(rig.log.empty());
    EXPECT_EQ(rig.controller->bufferedPointerCount(), 4u);
    merging->release();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 1", "test.a.drag 2", "test.a.drag 3", "test.a.up 4",
                                                 "test.a.deactivate"}));
    EXPECT_EQ(rig.controller->bufferedPointerCount(), 0u);
    EXPECT_EQ(rig.controller->effectiveToolID(), "core.zoom");
    EXPECT_EQ(rig.made.count("test.b"), 0u);
}

TEST(CanvasControllerReplay, AnEditWithALowerTicketRunsBeforeTheHeldPress)
{
    HeldStrokes strokes;
    CanvasRig rig;
    auto merging = strokeStillMerging(rig, strokes);
    rig.log.clear();
    std::vector<std::string>& log = rig.log;
    core::startOnMain(rig.session->perform(core::LocalizedString("UI", "edit", "Edit"), std::nullopt,
                                           core::HistoryKind::edit,
                                           [&log](core::DocumentState&, core::EditContext&) -> core::Task<void> {
                                               log.push_back("edit");
                                               co_return;
                                           }));
    processEventsFor(50);  // the edit starts and waits for the document
    rig.press(1);
    rig.release(2);
    merging->release();
    processEventsFor(200);
    EXPECT_EQ(log, (std::vector<std::string>{"edit", "test.a.down 1", "test.a.up 2"}));
}

TEST(CanvasControllerReplay, KeysBehindHeldInputWaitAndATornDownCanvasDropsTheQueue)
{
    HeldStrokes strokes;
    CanvasRig rig;
    auto merging = strokeStillMerging(rig, strokes);
    rig.log.clear();
    rig.press(1);
    rig.controller->bufferKey(CanvasRig::key("s"), true);
    rig.release(2);
    merging->release();
    // The group key is handled in its place, but the switch waits for the held-back release.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 1", "test.a.key s", "test.a.up 2", "test.a.deactivate",
                                                 "test.b.activate"}));

    auto second = strokeStillMerging(rig, strokes);
    rig.log.clear();
    rig.press(7);
    rig.controller->tearDown();
    second->release();
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "test.b.down 7"), 0);
    EXPECT_EQ(rig.controller->bufferedPointerCount(), 0u);
}

TEST(CanvasControllerKeys, ColourKeysAndRepeats)
{
    CanvasRig rig;
    rig.colors.setForeground(core::RGBAColor(1, 0, 0, 1));
    rig.colors.setBackground(core::RGBAColor(0, 0, 1, 1));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("x")));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(0, 0, 1, 1));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("x", true)));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(0, 0, 1, 1));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("d")));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(0, 0, 0, 1));
    EXPECT_EQ(rig.colors.background(), core::RGBAColor(1, 1, 1, 1));
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("X", false, core::Modifier::shift)));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(1, 1, 1, 1));
    EXPECT_EQ(rig.colors.background(), core::RGBAColor(0, 0, 0, 1));
    // Ctrl-X belongs to the menus.
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key("x", false, core::Modifier::command)));
    EXPECT_EQ(rig.colors.foreground(), core::RGBAColor(1, 1, 1, 1));
    // A held group key is swallowed without switching again; unknown keys pass on.
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("s")));
    EXPECT_EQ(rig.controller->effectiveToolID(), "test.b");
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("s", true)));
    EXPECT_FALSE(rig.controller->handleKeyDown(CanvasRig::key("k")));
}

TEST(CanvasControllerKeys, TabTogglesThePanelsOnlyWithTheSettingOn)
{
    CanvasRig rig;
    std::vector<bool> toggles;
    rig.controller->onTogglePanels = [&](bool shift) { toggles.push_back(shift); };
    struct Case {
        bool setting;
        core::ModifierFlags modifiers;
        bool handled;
    };
    const Case cases[] = {{false, 0, false}, {true, 0, true}, {true, core::Modifier::shift, true}};
    for (const Case& c : cases) {
        rig.settings.set(core::CoreSettings::tabKeyTogglesPanels, c.setting);
        EXPECT_EQ(rig.controller->handleKeyDown(
                      CanvasRig::key("\t", false, c.modifiers, CanvasController::keyCodeTab)),
                  c.handled);
    }
    EXPECT_EQ(toggles, (std::vector<bool>{false, true}));
}

TEST(CanvasControllerKeys, EscapeCancelsTheToolAndAToolThatTakesTheKeyPreventsIt)
{
    CanvasRig rig;
    rig.log.clear();
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("\x1b", false, 0, CanvasController::keyCodeEscape)));
    EXPECT_EQ(rig.log.back(), "test.a.cancel");
    rig.made["test.a"]->consumesKeys = true;
    rig.log.clear();
    EXPECT_TRUE(rig.controller->handleKeyDown(CanvasRig::key("\x1b", false, 0, CanvasController::keyCodeEscape)));
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.key \x1b"}));
}

TEST(CanvasControllerScroll, AWheelNotchZoomsByTheFactorAndAltPans)
{
    CanvasRig rig;
    rig.settings.set(core::CoreSettings::scrollWheelZooms, true);
    core::ViewportModel& vp = rig.controller->viewport();
    vp.setZoom(1, core::PointF{0, 0});
    core::ScrollEvent notch;
    notch.deltaY = 1;
    notch.viewLocation = {200, 100};
    rig.controller->scroll(notch);
    EXPECT_NEAR(vp.zoom(), std::pow(1.002, 10), 1e-12);
    const core::PointF origin = vp.origin();
    notch.modifiers = core::Modifier::option;
    rig.controller->scroll(notch);
    EXPECT_NEAR(vp.zoom(), std::pow(1.002, 10), 1e-12);
    EXPECT_DOUBLE_EQ(vp.origin().y - origin.y, 10);
    struct Case {
        bool precise, option, wheelZooms, zooms;
    };
    for (const Case c : {Case{false, false, true, true}, Case{true, false, true, false}, Case{true, true, true, true},
                         Case{false, true, true, false}, Case{false, false, false, false}})
        EXPECT_EQ(CanvasController::wantsZoomGesture(c.precise, c.option, c.wheelZooms), c.zooms);
}

TEST(CanvasControllerPick, APendingPickTakesThePressAndEndsWithNoColourOnEscapeOrTeardown)
{
    CanvasRig rig;
    std::vector<std::optional<core::RGBAColor>> results;
    auto record = [&](std::optional<core::RGBAColor> c) { results.push_back(c); };
    rig.controller->pickColor(core::CompositeSource::visible(), record);
    rig.log.clear();
    rig.press(10);
    rig.release(10);
    processEventsFor(200);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]);
    EXPECT_NEAR(results[0]->r, 1, 1e-3);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.up 10"}));

    rig.controller->pickColor(core::CompositeSource::visible(), record);
    rig.controller->cancelTool();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1]);

    rig.controller->pickColor(core::CompositeSource::visible(), record);
    rig.controller->tearDown();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[2]);
}

TEST(CanvasControllerAccessibility, TheCanvasNamesDocumentSizeAndZoom)
{
    CanvasRig rig({1920, 1080}, "Poster");
    rig.controller->viewport().setZoom(0.5, core::PointF{0, 0});
    EXPECT_EQ(rig.controller->accessibilityLabel(), QString::fromUtf8("Canvas: Poster, 1920 × 1080 pixels, zoom 50 %"));
    EXPECT_EQ(rig.controller->canvasView()->accessibleName(), rig.controller->accessibilityLabel());
}

TEST(CanvasControllerDisplay, WithoutAGraphicsDeviceTheCanvasExplainsAndInputStillWorks)
{
    CanvasRig rig({400, 300}, "Untitled", false);
    EXPECT_EQ(rig.controller->renderer(), nullptr);
    EXPECT_EQ(rig.controller->canvasView()->renderer(), nullptr);
    EXPECT_FALSE(CanvasView::noRendererMessage().isEmpty());
    rig.log.clear();
    rig.press(3);
    rig.release(3);
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 3", "test.a.up 3"}));
}

TEST(CanvasControllerOverlay, DocumentItemsFollowZoomAndOrigin)
{
    CanvasRig rig;
    rig.selection->activate("core.referenceBrush");
    core::ViewportModel& vp = rig.controller->viewport();
    vp.configure({800, 600}, 2, {400, 300});
    vp.setZoom(2, core::PointF{0, 0});
    vp.setOrigin({10, 20});
    core::PointerEvent e = CanvasRig::at(5, 5);
    rig.controller->pointerMoved(e);
    const auto* overlay = rig.controller->containerView()->overlay();
    ASSERT_FALSE(overlay->itemLayers().empty());
    const QRectF circle = overlay->itemLayers().front().path.boundingRect();
    EXPECT_NEAR(circle.center().x(), 15, 1e-9);
    EXPECT_NEAR(circle.center().y(), 25, 1e-9);
    EXPECT_NEAR(circle.width(), 30, 1e-9);
}


TEST(CanvasControllerTools, CtrlLendsTheMoveToolUnlessTheToolForbidsItOrNavigates)
{
    CanvasRig rig;
    rig.controller->handleFlagsChanged(core::Modifier::command);
    EXPECT_TRUE(rig.controller->temporaryTools().empty()) << "no move tool registered";
    registerRecording(rig, "transform.move");
    rig.controller->handleFlagsChanged(core::Modifier::command);
    EXPECT_EQ(rig.controller->effectiveToolID(), "transform.move");
    rig.controller->handleFlagsChanged(core::Modifier::command);
    EXPECT_EQ(rig.controller->temporaryTools().size(), 1u);
    rig.controller->handleFlagsChanged(0);
    EXPECT_EQ(rig.controller->effectiveToolID(), "test.a");

    rig.made["test.a"]->allowsMove = false;
    rig.controller->handleFlagsChanged(core::Modifier::command);
    EXPECT_TRUE(rig.controller->temporaryTools().empty());
    rig.controller->handleFlagsChanged(0);
    rig.controller->handleKeyDown(CanvasRig::key(" "));
    rig.controller->handleFlagsChanged(core::Modifier::command);
    EXPECT_EQ(rig.controller->temporaryTools(), (std::vector<std::string>{"core.hand"}));
}

TEST(CanvasControllerTools, TheEraserEndSelectsTheEraserOnlyWhenRegisteredAndLeavingRestores)
{
    CanvasRig rig;
    rig.controller->tabletProximityChanged(true);
    EXPECT_EQ(rig.selection->activeToolID(), "test.a");
    rig.controller->tabletProximityChanged(false);
    registerRecording(rig, "paint.eraser");
    rig.controller->tabletProximityChanged(true);
    EXPECT_EQ(rig.selection->activeToolID(), "paint.eraser");
    EXPECT_EQ(rig.controller->effectiveToolID(), "paint.eraser");
    rig.controller->tabletProximityChanged(false);
    EXPECT_EQ(rig.selection->activeToolID(), "test.a");
}

TEST(CanvasControllerReplay, ADebugReplayOfOneEventIsADownAndAnUp)
{
    CanvasRig rig;
    rig.log.clear();
    rig.controller->debugReplay({CanvasRig::at(4)});
    rig.controller->debugReplay({CanvasRig::at(1), CanvasRig::at(2), CanvasRig::at(3)});
    EXPECT_EQ(rig.log, (std::vector<std::string>{"test.a.down 4", "test.a.up 4", "test.a.down 1", "test.a.drag 2",
                                                 "test.a.up 3"}));
    EXPECT_FALSE(rig.controller->isPointerDown());
}

TEST(CanvasControllerPointer, MovesAndDragsReachTheCursorModelAndLeavingClearsIt)
{
    CanvasRig rig;
    core::CursorModel cursor;
    double now = 100;
    cursor.clock = [&now] { return now; };
    rig.controller->cursorModel = &cursor;

    rig.controller->pointerMoved(CanvasRig::at(7, 3));
    ASSERT_TRUE(cursor.documentLocation());
    EXPECT_EQ(cursor.documentLocation()->x, 7);
    EXPECT_EQ(cursor.documentLocation()->y, 3);

    now += 1;
    rig.press(9);
    rig.drag(12);
    ASSERT_TRUE(cursor.documentLocation());
    EXPECT_EQ(cursor.documentLocation()->x, 12);
    rig.release(12);

    // Leaving the canvas is taken at once, however soon it comes.
    rig.controller->pointerExited();
    EXPECT_FALSE(cursor.documentLocation());
}
