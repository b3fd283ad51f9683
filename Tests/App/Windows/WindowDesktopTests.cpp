// A document window as a Linux user meets it: the desktop's menus and keys,
// the Window menu's list of documents, what the window tells the colour
// dialog and the document's other holders, its start phases, dimmed disabled
// menu items in the dark look, and the settings window's tabs.
#include "App/AppDefaults.h"
#include "App/AppDelegate.h"
#include "App/AppServices.h"
#include "App/Commands/FoundationCommands.h"
#include "App/Commands/MainMenuBuilder.h"
#include "App/Documents/DocumentController.h"
#include "App/DocumentTestSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/DocumentViewState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/CanvasController.h"
#include "UI/Canvas/CanvasView.h"
#include "UI/Canvas/DisplayPipelines.h"
#include "UI/Canvas/DisplayTiles.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/TabSpringLoading.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using namespace tavrin::app;

namespace {

struct WindowDesktop : tests::DocumentsFixture {
    void TearDown() override
    {
        FoundationCommands::sendAction = nullptr;
        tests::DocumentsFixture::TearDown();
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
