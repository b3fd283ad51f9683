// The document window on the offscreen platform: its parts, and a subtitle
// that follows zoom, layer choice and renames.
#include "Core/IO/FeatureRegistry.h"
#include "App/AppServices.h"
#include "App/Debug/StrokeDemo.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/DocumentTestSupport.h"
#include "Core/Actions/StrokeRecording.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/MenuSkeleton.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/CanvasContainerView.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Widgets/PanelSidebar.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/ToolPalette.h"
#include "UI/Widgets/ToolSelection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include "App/AppDefaults.h"
#include "App/AppDelegate.h"
#include "App/Commands/FoundationCommands.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/DisplayPipelines.h"
#include "UI/Canvas/DisplayTiles.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/TabSpringLoading.h"
#include <QMenu>
#include <QTabWidget>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct DocumentWindow : tavrin::app::tests::DocumentsFixture {};

void renameActiveLayerOf(core::DocumentSession& session, const std::string& name)
{
    core::DocumentState state = session.state();
    for (core::LayerNode& node : state.layers)
        if (node.id == *state.activeLayerID) node.name = name;
    session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
}

void sendMouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

/// Waits until the document has taken the stroke in (merging runs on workers).
void waitForStrokeEnd(core::DocumentSession& session)
{
    QElapsedTimer clock;
    clock.start();
    while ((session.activeStroke() || session.isBusy()) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

float greenAt(const core::DocumentSession& session, core::PointF documentPoint)
{
    const core::DocumentState& state = session.state();
    return state.pixels.at(state.layers[0].id).color->pixel(std::int64_t(documentPoint.x),
                                                            std::int64_t(documentPoint.y))[1];
}

} // namespace

TEST(DocumentWindowSubtitle, ReadsZoomBitDepthAndLayer)
{
    struct Case {
        double zoom;
        std::optional<std::string> layer;
        const char* expected;
    };
    for (const Case& c : {Case{1.0, "Background", "100 % · RGB/16-bit floating point · Background"},
                          Case{0.5, "Ebene 2", "50 % · RGB/16-bit floating point · Ebene 2"},
                          Case{2.0, std::nullopt, "200 % · RGB/16-bit floating point · \u2013"}})
        EXPECT_EQ(DocumentWindowController::subtitleText(c.zoom, c.layer).toStdString(), c.expected);
}

TEST_F(DocumentWindow, TheDefaultDocumentIsAWhiteFullHDImageWithOneBackgroundLayer)
{
    TavrinDocument* document = documents.openDefaultDocument();
    ASSERT_NE(document, nullptr);
    const core::DocumentState& state = document->session()->state();
    EXPECT_EQ(state.canvas.size, (core::PixelSize{1920, 1080}));
    EXPECT_EQ(state.canvas.dpi, 72);
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers[0].name, "Background");
    EXPECT_EQ(state.activeLayerID, state.layers[0].id);
    EXPECT_EQ(document->session()->displayName(), "Untitled");
}

TEST_F(DocumentWindow, HoldsPaletteCanvasStatusBarAndSideBar)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAncestorOf(window->toolPalette()));
    EXPECT_TRUE(window->isAncestorOf(window->canvasView()));
    EXPECT_TRUE(window->isAncestorOf(window->statusView()));
    EXPECT_TRUE(window->isAncestorOf(window->sidebarView()));
    EXPECT_GE(window->width(), 960);
}

TEST_F(DocumentWindow, SubtitleFollowsZoomAndRenames)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    window->setZoom(2);
    EXPECT_EQ(window->subtitle().toStdString(), "200 % · RGB/16-bit floating point · Background");
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Untitled")));
    EXPECT_TRUE(window->windowTitle().endsWith(window->subtitle()));
    renameActiveLayerOf(*document->session(), "Himmel");
    EXPECT_EQ(window->subtitle().toStdString(), "200 % · RGB/16-bit floating point · Himmel");
}

TEST_F(DocumentWindow, ClosingTheWindowForgetsTheDocument)
{
    TavrinDocument* document = documents.openDefaultDocument();
    ASSERT_EQ(documents.documents().size(), 1u);
    document->close();
    EXPECT_TRUE(documents.documents().empty());
    QTest::qWait(10);  // the document is released on the next turn
}

TEST_F(DocumentWindow, CarriesTheMenusOfTheMenuBarInOrder)
{
    DocumentWindowController* window = documents.openDefaultDocument()->windowController();
    const QList<QAction*> menus = window->menuBar()->actions();
    const auto& skeleton = core::MenuSkeleton::menus();
    // No application menu on this desktop; the titles carry Alt mnemonics.
    ASSERT_EQ(std::size_t(menus.size()), skeleton.size());
    for (std::size_t i = 0; i < skeleton.size(); ++i)
        EXPECT_EQ(QString(menus[qsizetype(i)]->text()).remove(u'&').toStdString(), skeleton[i].title.resolved());
}

TEST_F(DocumentWindow, ADragOnTheCanvasPaintsWithTheBrushAndUndoTakesItBack)
{
    core::StrokeRecording::installStrokeEngine();
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    core::DocumentSession& session = *document->session();
    services.toolSelection->activate("core.referenceBrush");
    services.colors->setForeground(core::RGBAColor(1, 0, 0, 1));
    ui::CanvasView* view = window->canvasView();
    ASSERT_GT(view->width(), 100);
    EXPECT_EQ(window->canvasController().effectiveToolID(), "core.referenceBrush");

    const QPointF from(view->width() * 0.3, view->height() * 0.5), to(view->width() * 0.7, view->height() * 0.5);
    const core::PointF middle = window->viewportModel().documentPoint({view->width() * 0.5, view->height() * 0.5});
    const auto entries = session.history().entries().size();
    ASSERT_GT(greenAt(session, middle), 0.99f);

    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= 40; ++i)
        sendMouse(view, QEvent::MouseMove, from + (to - from) * (i / 40.0), Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    waitForStrokeEnd(session);

    ASSERT_EQ(session.history().entries().size(), entries + 1);
    EXPECT_LT(greenAt(session, middle), 0.5f);
    core::runSync(session.undo());
    EXPECT_GT(greenAt(session, middle), 0.99f);
}

TEST_F(DocumentWindow, TheStatusBarAndSubtitleReadTheCanvasViewport)
{
    DocumentWindowController* window = documents.openDefaultDocument()->windowController();
    window->canvasController().viewport().setZoom(0.25);
    EXPECT_DOUBLE_EQ(window->zoom(), 0.25);
    EXPECT_TRUE(window->subtitle().startsWith(QStringLiteral("25 %")));
    EXPECT_EQ(window->statusView()->zoomField()->text(), ui::StatusBar::format(0.25));
}

TEST_F(DocumentWindow, ClosingTheWindowTearsTheCanvasDown)
{
    TavrinDocument* document = documents.openDefaultDocument();
    ui::CanvasController& canvas = document->windowController()->canvasController();
    EXPECT_FALSE(canvas.isTornDown());
    document->windowController()->close();
    EXPECT_TRUE(canvas.isTornDown());
    QTest::qWait(10);
}

TEST_F(DocumentWindow, TheStatusBarShowsThePointerWhileItIsOverTheCanvas)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    auto* bar = qobject_cast<ui::StatusBar*>(window->statusView());
    ASSERT_NE(bar, nullptr);
    QWidget* view = window->canvasView();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    sendMouse(view, QEvent::MouseMove, at, Qt::NoButton);

    const std::optional<core::PointF> location = window->documentLocation();
    ASSERT_TRUE(location);
    EXPECT_EQ(bar->pointerText(), QStringLiteral("X %1  Y %2 px")
                                      .arg(static_cast<long long>(std::floor(location->x)))
                                      .arg(static_cast<long long>(std::floor(location->y))));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_FALSE(window->documentLocation());
    EXPECT_TRUE(bar->pointerText().isEmpty());
}

TEST_F(DocumentWindow, TheStrokeDemoPaintsItsZigzagLeavesTheDocumentUneditedAndReportsIt)
{
    QTemporaryDir folder;
    const QString report = folder.filePath(QStringLiteral("report.txt"));
    const char* earlier = std::getenv("QV_DEMO_REPORT");
    const std::string kept = earlier ? earlier : "";
    setenv("QV_DEMO_REPORT", report.toUtf8().constData(), 1);

    core::StrokeRecording::installStrokeEngine();
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({400, 300}, core::RGBAColor::white), "Demo", true);
    DocumentWindowController* window = document->windowController();
    core::DocumentSession& session = *document->session();
    services.toolSelection->activate("core.referenceBrush");
    services.colors->setForeground(core::RGBAColor(1, 0, 0, 1));
    const auto entries = session.history().entries().size();

    window->runStrokeDemo();
    waitForStrokeEnd(session);
    // The report follows once the document has taken the stroke in.
    // (Opening the document wrote other lines to it already.)
    auto reportText = [&report] {
        QFile file(report);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return reportText().contains(QStringLiteral("\nstroke ")); }, 20000));

    earlier ? setenv("QV_DEMO_REPORT", kept.c_str(), 1) : unsetenv("QV_DEMO_REPORT");
    EXPECT_EQ(session.history().entries().size(), entries + 1);
    // The zigzag's first corners and the middle of its first leg are painted;
    // above and below the zigzag the canvas stays white.
    struct Spot {
        core::PointF at;
        bool painted;
    };
    const Spot spots[] = {
        {{40, 90}, true},    // j = 0: 10 % of the width, 30 % of the height
        {{48, 210}, true},   // j = 1: 12 %, 70 %
        {{44, 150}, true},   // halfway between them
        {{200, 20}, false},  // above the zigzag
        {{200, 280}, false}, // below it
    };
    for (const Spot& spot : spots)
        EXPECT_EQ(greenAt(session, spot.at) < 0.5f, spot.painted) << spot.at.x << "," << spot.at.y;
    EXPECT_FALSE(document->isDocumentEdited());

    const QString text = reportText();
    EXPECT_TRUE(text.contains(QRegularExpression(
        QStringLiteral("^stroke 41 Ereignisse, Werkzeug\\+Engine\\+Übernahme [0-9.]+ ms, Dokument 400x300, Ebenen 1$"),
        QRegularExpression::MultilineOption)))
        << text.toStdString();
}

TEST_F(DocumentWindow, TheLaunchSwitchRunsTheStrokeDemoInTheActiveWindowOnly)
{
    EXPECT_FALSE(StrokeDemo::startIfRequested(services, {"tavrin"}, 0));
    EXPECT_FALSE(StrokeDemo::startIfRequested(services, {"-QVDebugStrokeDemo"}, 0));  // the program path
    // Without an active window nothing happens.
    services.setActiveWindowController(nullptr);
    EXPECT_TRUE(StrokeDemo::startIfRequested(services, {"tavrin", "-QVDebugStrokeDemo"}, 0));
    QTest::qWait(20);

    core::StrokeRecording::installStrokeEngine();
    TavrinDocument* document =
        documents.openUntitledDocument(TavrinDocument::defaultState({200, 100}, core::RGBAColor::white), "Start", false);
    core::DocumentSession& session = *document->session();
    services.toolSelection->activate("core.referenceBrush");
    const auto entries = session.history().entries().size();
    services.setActiveWindowController(document->windowController());
    EXPECT_TRUE(StrokeDemo::startIfRequested(services, {"tavrin", "-QVDebugStrokeDemo"}, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.history().entries().size() == entries + 1; }, 20000));
    waitForStrokeEnd(session);
    EXPECT_TRUE(QTest::qWaitFor([document] { return !document->isDocumentEdited(); }, 20000));
}

TEST_F(DocumentWindow, TheWindowMarksUnsavedChangesAndUndoingThemClearsTheMark)
{
    TavrinDocument* document = documents.openDefaultDocument();
    DocumentWindowController* window = document->windowController();
    QMainWindow* frame = window->frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("[*]")));
    EXPECT_FALSE(frame->isWindowModified());

    renameActiveLayerOf(*document->session(), "Himmel");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(frame->isWindowModified());

    core::runSync(document->session()->undo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(frame->isWindowModified());
}

// A document window as a Linux user meets it: the desktop's menus and keys,
// the Window menu's list of documents, what the window tells the colour
// dialog and the document's other holders, its start phases, dimmed disabled
// menu items in the dark look, and the settings window's tabs.
namespace {

struct WindowDesktop : app::tests::DocumentsFixture {
    void TearDown() override
    {
        FoundationCommands::sendAction = nullptr;
        app::tests::DocumentsFixture::TearDown();
    }

    DocumentWindowController* open()
    {
        DocumentWindowController* window = documents.openDefaultDocument()->windowController();
        QApplication::setActiveWindow(window->frame());
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->frame()->isActiveWindow(); }));
        return window;
    }

    static QMenu* menu(DocumentWindowController* window, const char* id)
    {
        return window->menuBar()->findChild<QMenu*>(QString::fromLatin1(id));
    }

    static void edit(core::DocumentSession& session)
    {
        core::DocumentState state = session.state();
        for (core::LayerNode& node : state.layers) node.name = "Renamed";
        session.commitSynchronously(std::move(state), "Rename", std::nullopt, core::HistoryKind::edit, nullptr);
    }
};

} // namespace

TEST_F(WindowDesktop, TheDesktopsKeysReachTheirCommands)
{
    std::vector<std::string> sent;
    FoundationCommands::sendAction = [&sent](const std::string& selector) { sent.push_back(selector); };
    DocumentWindowController* window = open();
    QWidget* canvas = window->canvasView();
    canvas->setFocus();

    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sent.empty(); }));
    EXPECT_EQ(sent, std::vector<std::string>{"saveDocumentAs:"}) << "Ctrl+Shift+S is Save As, not Duplicate";

    core::DocumentSession& session = *window->session();
    edit(session);
    const std::size_t edited = session.history().current();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.history().current() + 1 == edited; }));
    QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return session.history().current() == edited; })) << "Ctrl+Y redoes";

    const double before = window->zoom();
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->zoom() > before; })) << "Ctrl+= zooms in";
}

TEST_F(WindowDesktop, AltAndTheMnemonicOpenAMenu)
{
    DocumentWindowController* window = open();
    QMenu* file = menu(window, "file");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isVisible());
    QTest::keyClick(window->frame(), Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); })) << "Alt+F opens File";
    file->close();
}

TEST_F(WindowDesktop, TheWindowMenuListsTheOpenDocumentsAndBringsTheChosenOneForward)
{
    DocumentWindowController* first = open();
    DocumentWindowController* second = open();
    ASSERT_NE(first, second);
    QMenu* windows = menu(second, "window");
    ASSERT_NE(windows, nullptr);
    Q_EMIT windows->aboutToShow();
    std::vector<QAction*> listed;
    for (QAction* item : windows->actions())
        if (item->property(MainMenuBuilder::documentItemProperty).toBool() && !item->isSeparator())
            listed.push_back(item);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->text().toStdString(), first->session()->displayName());
    EXPECT_FALSE(listed[0]->isChecked());
    EXPECT_TRUE(listed[1]->isChecked()) << "this window's own document";
    Q_EMIT windows->aboutToHide();
    Q_EMIT windows->aboutToShow();
    std::size_t again = 0;
    for (QAction* item : windows->actions())
        again += item->property(MainMenuBuilder::documentItemProperty).toBool() && !item->isSeparator();
    EXPECT_EQ(again, 2u) << "listed afresh, not twice";

    listed[0]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->frame()->isActiveWindow(); }));
}

TEST_F(WindowDesktop, TheWindowInFrontReportsItsProfileAndClosingTellsTheDocumentsHolders)
{
    core::CanvasInfo p3(core::PixelSize{64, 64}, core::ColorProfile::displayP3(), 72);
    TavrinDocument* document =
        documents.openUntitledDocument(core::DocumentState(p3, {}, {}), std::string("Wide"), true);
    ASSERT_NE(document, nullptr);
    DocumentWindowController* window = document->windowController();
    QApplication::setActiveWindow(window->frame());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->frame()->isActiveWindow(); }));
    EXPECT_EQ(ui::KeyDocumentProfile::shared().profile(), core::ColorProfile::displayP3())
        << "the colour dialog reads the front document's colours in its profile";

    std::optional<core::DocumentID> closed;
    core::DocumentLifecycle::onWillClose("test.window", [&closed](const core::DocumentID& id) { closed = id; });
    const core::DocumentID id = window->session()->id();
    document->close();
    core::DocumentLifecycle::onWillClose("test.window", [](const core::DocumentID&) {});
    EXPECT_EQ(closed, id);
    QTest::qWait(10);
}

TEST_F(WindowDesktop, ALayerHoveringOverAWindowBehindSwitchesToItAfterAPause)
{
    DocumentWindowController* behind = open();
    DocumentWindowController* front = open();
    ASSERT_TRUE(ui::TabSpringLoading::isInBackground(behind->frame()));
    std::vector<QWidget*> selected;
    ui::TabSpringLoading::selectHook = [&selected](QWidget* window) { selected.push_back(window); };
    ui::CanvasController& canvas = behind->canvasController();
    ASSERT_TRUE(canvas.onLayerTransferHover);
    canvas.onLayerTransferHover({20, 20});
    EXPECT_EQ(behind->tabSpring().pendingWindow(), behind->frame());
    canvas.onLayerTransferHoverEnded();
    EXPECT_EQ(behind->tabSpring().pendingWindow(), nullptr) << "the drag left: no switch";
    canvas.onLayerTransferHover({20, 20});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !selected.empty(); }, 3000));
    EXPECT_EQ(selected, std::vector<QWidget*>{behind->frame()});
    ui::TabSpringLoading::selectHook = nullptr;
    (void)front;
}

TEST_F(WindowDesktop, TheWindowMarksItsStartPhases)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("report.txt");
    ::setenv("QV_DEMO_REPORT", report.toLocal8Bit().constData(), 1);
    TavrinDocument* document = documents.openDefaultDocument();
    document->windowController()->showWindow();
    document->close();
    ::unsetenv("QV_DEMO_REPORT");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    for (const char* mark : {"start Fenster · NSWindow init", "start Inhalt · Canvas", "start Inhalt · Optionsleiste",
                             "start Fenster · Rest", "start Anzeigen · showWindow (erstes Layout/Zeichnen)",
                             "start Schließen · Canvas", "start Schließen · Ansichten lösen"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(mark))) << mark;
    QTest::qWait(10);
}

TEST_F(WindowDesktop, ReturnInTheZoomFieldGivesTheKeyboardBackToTheCanvas)
{
    DocumentWindowController* window = open();
    QLineEdit* field = window->statusView()->zoomField();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("200"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(window->zoom(), 2.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->canvasView()->hasFocus(); }));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->canvasView()->hasFocus(); }));
}

TEST_F(WindowDesktop, DisabledMenuItemsAreDimmedNotEmbossedInTheDarkLook)
{
    AppDelegate::apply(core::AppearanceMode::dark);
    QMenu menu;
    QAction* off = menu.addAction(QStringLiteral("MMMMMMMM Disabled"));
    off->setEnabled(false);
    menu.adjustSize();
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    AppDelegate::apply(core::AppearanceMode::system);
    // The text is mid grey on a dark ground; an etched echo would add pixels
    // far brighter than the dimmed text.
    int brightest = 0;
    int textPixels = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x) {
            const int g = qGray(image.pixel(x, y));
            brightest = std::max(brightest, g);
            textPixels += g > 90;
        }
    EXPECT_GT(textPixels, 20) << "the disabled text is drawn";
    EXPECT_LE(brightest, 150) << "a light echo embosses the disabled text";
}

TEST_F(WindowDesktop, SettingsTabsShowTheirSymbolAndQuietRunsKeepNoFrame)
{
    core::SettingsPaneDescriptor pane;
    pane.id = "test.pane";
    pane.title = core::LocalizedString("App", "test.pane", "General");
    pane.symbol = "gearshape";
    pane.order = 0;
    services.registry->registerSettingsPane(pane);
    SettingsWindowController settings(services);
    ASSERT_EQ(settings.tabs()->count(), 1);
    EXPECT_FALSE(settings.tabs()->tabIcon(0).isNull());
    settings.show();
    settings.window()->resize(700, 600);
    settings.window()->hide();
    ASSERT_TRUE(AppDefaults::isIsolated());
    EXPECT_FALSE(AppDefaults::store().object(QString::fromLatin1(SettingsWindowController::frameAutosaveName)).isValid());
}

TEST(AppLaunch, BuildsTheDisplayPipelinesAheadAndMarksItsStartPhases)
{
    QTemporaryDir dir;
    const QString report = dir.filePath("report.txt");
    ::setenv("QV_DEMO_REPORT", report.toLocal8Bit().constData(), 1);
    {
        const auto before = ui::PipelineWarmup::compileCount();
        AppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        // The launch started the build for the system's device (once per
        // process): taking the pipelines now finds that build, not a second one.
        EXPECT_TRUE(ui::PipelineWarmup::take(ui::DisplayDevice::systemDefault()));
        EXPECT_LE(ui::PipelineWarmup::compileCount() - before, 1);
    }
    ::unsetenv("QV_DEMO_REPORT");
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QString::fromUtf8("start App · Registry")));
}
