// The effect commands from the menus and the keyboard, in a real window on a
// virtual X display that the test starts (and ends by its process id): a
// child test process opens a low-contrast grey document; the parent, with
// xdotool, chooses Filter > Blur > Gaussian Blur… and presses Return (one
// "Gaussian Blur" entry), repeats it with Ctrl+Alt+F, inverts with Ctrl+I,
// runs Auto Tone with Ctrl+Shift+L, opens Layer > Layer Style > Drop
// Shadow… (photographed) and leaves it with Escape, after which the layer is
// as it was. The child answers the parent's questions about positions and
// the history.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "UI/Canvas/CanvasView.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using core::testing::ChildTest;
using core::testing::receiveFromParent;
using core::testing::reportToParent;
using tavrin::tests::VirtualDisplay;

namespace {

constexpr const char* effectCommandsChildVariable = "TAVRIN_EFFECT_COMMANDS_CHILD";

// Three grey bands from a quarter to three fifths: Auto Tone has work to do.
core::DocumentState effectCommandsDocument()
{
    core::LayerNode layer = core::tests::pixelLayer("Bands");
    core::TileGrid pixels = core::tests::colorGrid({0, 0, 400, 300}, {0.6f, 0.6f, 0.6f, 1})
                                .writing(core::tests::solidRGBA({0, 0, 130, 300}, {0.25f, 0.25f, 0.25f, 1}))
                                .writing(core::tests::solidRGBA({130, 0, 140, 300}, {0.4f, 0.4f, 0.4f, 1}));
    core::DocumentState state = core::tests::document({400, 300}, {layer}, {pixels});
    state.setActiveLayer(layer.id);
    return state;
}

std::string nextEffectCommandsRequest()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}

QString effectCommandsPlain(QString text)
{
    text.remove('&');
    return text.section('\t', 0, 0).trimmed();
}

QString effectCommandsPoint(QPoint p) { return QString("%1 %2").arg(p.x()).arg(p.y()); }

} // namespace

// ---------------------------------------------------------------- the child

TEST(EffectCommandsOnScreen, Child)
{
    if (!std::getenv(effectCommandsChildVariable)) GTEST_SKIP() << "run by the other EffectCommandsOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    app::TavrinDocument* document = documents.openUntitledDocument(effectCommandsDocument(), "Bands", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(800);
    const auto session = document->session();

    reportToParent("ready");
    for (std::string request = nextEffectCommandsRequest(); !request.empty() && request != "done";
         request = nextEffectCommandsRequest()) {
        const QString asked = QString::fromStdString(request);
        if (asked.startsWith("menu ")) {
            // The menu bar's item, or the item of the open menu, titled so.
            const QString title = asked.mid(5);
            QPoint at;
            QStringList seen;
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : popup->actions())
                    if (seen << effectCommandsPlain(action->text()); effectCommandsPlain(action->text()) == title)
                        at = popup->mapToGlobal(popup->actionGeometry(action).center());
            } else {
                for (QAction* action : window->menuBar()->actions())
                    if (seen << effectCommandsPlain(action->text()); effectCommandsPlain(action->text()) == title)
                        at = window->menuBar()->mapToGlobal(window->menuBar()->actionGeometry(action).center());
            }
            reportToParent(at.isNull() ? "missing among " + seen.join('|').toStdString()
                                       : effectCommandsPoint(at).toStdString());
        } else if (asked == "panel") {
            QWidget* panel = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    panel = window->sheets().panel("effects.dialog");
                    if (!panel) panel = window->sheets().panel("effects.style");
                    return panel && panel->isVisible();
                },
                10000);
            // Where the effect tests put it: beside the canvas, on the screen.
            if (panel) panel->move(frame->geometry().right() - panel->width() - 200, frame->geometry().top() + 140);
            QTest::qWait(500);
            reportToParent(panel && panel->isVisible()
                               ? effectCommandsPoint(panel->mapToGlobal(QPoint(panel->width() / 2, 8))).toStdString()
                               : "missing");
        } else if (asked == "history") {
            (void)QTest::qWaitFor([&] { return !session->isBlockedByJob(); }, 20000);
            QTest::qWait(300);
            // The entries after the document's first.
            std::string titles;
            const auto& entries = session->history().entries();
            for (std::size_t i = 1; i < entries.size(); ++i) titles += entries[i].title + "|";
            reportToParent(titles);
        } else if (asked == "styles") {
            (void)QTest::qWaitFor([&] { return effects::EffectDialogTracker::open().empty(); }, 10000);
            const core::DocumentState& state = session->state();
            reportToParent("styles " + std::to_string(state.findNode(*state.activeLayerID)->effects->size()) +
                           " open " + std::to_string(effects::EffectDialogTracker::open().size()));
        }
    }
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(EffectCommandsOnScreen, MenusAndShortcutsRunTheEffectsAndEscapeLeavesTheStylesAlone)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("EffectCommandsOnScreen.Child", {{effectCommandsChildVariable, "1"},
                                                     {"QT_QPA_PLATFORM", "xcb"},
                                                     {"DISPLAY", xvfb.display().toStdString()},
                                                     {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}});
    ASSERT_EQ(child.receive(), "ready");
    const auto ask = [&](const std::string& request) {
        child.send(request);
        return child.receive();
    };
    const auto pointOf = [](const std::string& answer) {
        const QStringList xy = QString::fromStdString(answer).split(' ');
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
    };
    const auto xdo = [&](const QStringList& commands) { return tavrin::tests::xdotool(env, commands); };
    const auto clickAt = [&](QPoint p) {
        return xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "sleep", "0.3", "click", "1"});
    };
    const auto hoverAt = [&](QPoint p) {
        return xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "sleep", "0.6"});
    };
    const auto shoot = [&](const QString& name) {
        const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath(name + ".png"), [](const QImage&) { return true; });
        tavrin::tests::keepShot(shot, "effect-commands-" + name + ".png");
        return shot;
    };
    const auto chooseFromMenus = [&](const std::vector<std::string>& path) {
        for (std::size_t i = 0; i < path.size(); ++i) {
            const std::string answer = ask("menu " + path[i]);
            const QPoint at = pointOf(answer);
            if (at.isNull()) {
                ADD_FAILURE() << path[i] << ": " << answer;
                return false;
            }
            const bool last = i + 1 == path.size();
            if (!(last || i == 0 ? clickAt(at) : hoverAt(at))) return false;
            QThread::msleep(400);
        }
        return true;
    };

    // Filter > Blur > Gaussian Blur…, then Return.
    ASSERT_TRUE(chooseFromMenus({"Filter", "Blur", "Gaussian Blur\u2026"}));
    const QPoint panel = pointOf(ask("panel"));
    ASSERT_FALSE(panel.isNull()) << "no dialog opened";
    shoot("gaussian-dialog");
    ASSERT_TRUE(clickAt(panel));
    ASSERT_TRUE(xdo({"key", "Return"}));
    EXPECT_EQ(ask("history"), "Gaussian Blur|") << "one entry for the confirmed blur";

    // Ctrl+Alt+F repeats it; Ctrl+I inverts; Ctrl+Shift+L runs Auto Tone. The
    // window takes the keys again after a click on the empty menu bar.
    const QPoint help = pointOf(ask("menu Help"));
    ASSERT_FALSE(help.isNull());
    ASSERT_TRUE(clickAt(help + QPoint(400, 0)));
    ASSERT_TRUE(xdo({"sleep", "0.5", "key", "ctrl+alt+f"}));
    EXPECT_EQ(ask("history"), "Gaussian Blur|Gaussian Blur|");
    ASSERT_TRUE(xdo({"key", "ctrl+i"}));
    EXPECT_EQ(ask("history"), "Gaussian Blur|Gaussian Blur|Invert|");
    ASSERT_TRUE(xdo({"key", "ctrl+shift+l"}));
    EXPECT_EQ(ask("history"), "Gaussian Blur|Gaussian Blur|Invert|Auto Tone|");
    shoot("after-auto-tone");

    // Layer > Layer Style > Drop Shadow… opens the window; Escape leaves the layer alone.
    ASSERT_TRUE(chooseFromMenus({"Layer", "Layer Style", "Drop Shadow\u2026"}));
    const QPoint window = pointOf(ask("panel"));
    ASSERT_FALSE(window.isNull()) << "no layer style window opened";
    shoot("drop-shadow-window");
    ASSERT_TRUE(clickAt(window));
    ASSERT_TRUE(xdo({"key", "Escape"}));
    EXPECT_EQ(ask("styles"), "styles 0 open 0");
    EXPECT_EQ(ask("history"), "Gaussian Blur|Gaussian Blur|Invert|Auto Tone|");
    shoot("after-escape");

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
