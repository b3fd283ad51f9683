// Clouds and Mosaic through their effect dialogs on a document window, in a
// real window on a virtual X display that the test starts (and ends by its
// process id): a child test process opens a flat grey document, presents
// Clouds and presses OK, then presents Mosaic with cells of 32 pixels and
// presses OK. The parent photographs the canvas after each: clouds vary the
// grey in many small steps along a row, the mosaic turns those steps into a
// few flat cells.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Dialog/EffectDialogs/LastFilterStore.h"
#include "Features/Effects/Filters/PixelateFilters.h"
#include "Features/Effects/Filters/RenderFilters.h"
#include "UI/Canvas/CanvasView.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"

#include <QEventLoop>
#include <QMainWindow>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using core::testing::ChildTest;
using core::testing::receiveFromParent;
using core::testing::reportToParent;
using tavrin::tests::VirtualDisplay;

namespace {

constexpr const char* renderFilterChildVariable = "TAVRIN_RENDER_FILTER_CHILD";

std::string nextRenderFilterCommand()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}

// How often the green level changes between neighbours along 240 pixels of
// the row through `centre`.
int renderFilterSteps(const QImage& shot, QPoint centre)
{
    int steps = 0;
    for (int x = centre.x() - 120; x < centre.x() + 120; ++x)
        if (qGreen(shot.pixel(x, centre.y())) != qGreen(shot.pixel(x + 1, centre.y()))) ++steps;
    return steps;
}

} // namespace

// ---------------------------------------------------------------- the child

TEST(RenderFilterOnScreen, Child)
{
    if (!std::getenv(renderFilterChildVariable)) GTEST_SKIP() << "run by the other RenderFilterOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    core::LayerNode layer = core::tests::pixelLayer("Grey");
    core::DocumentState state = core::tests::document(
        {600, 400}, {layer}, {core::tests::colorGrid({0, 0, 600, 400}, {0.5f, 0.5f, 0.5f, 1})});
    state.setActiveLayer(layer.id);
    app::TavrinDocument* document = documents.openUntitledDocument(state, "Grey", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(800);
    auto context = window->context();

    // Presents a dialog, keeps its panel clear of the canvas's middle and presses OK.
    const auto confirm = [&](auto model) {
        ASSERT_TRUE(model);
        QWidget* panel = window->sheets().panel("effects.dialog");
        ASSERT_TRUE(panel);
        panel->show();
        panel->move(frame->geometry().right() - panel->width() - 20, frame->geometry().top() + 140);
        QTest::qWait(600);
        auto* view = panel->findChild<effects::EffectDialogView*>();
        ASSERT_TRUE(view);
        QTest::mouseClick(view->okButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return effects::EffectDialogTracker::open().empty(); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !document->session()->isBlockedByJob(); }, 20000));
        QTest::qWait(400);
    };

    ui::CanvasView* canvas = window->canvasView();
    const QPoint centre = canvas->mapToGlobal(canvas->rect().center() - QPoint(150, 0));
    reportToParent("at " + std::to_string(centre.x()) + " " + std::to_string(centre.y()));

    for (std::string step = nextRenderFilterCommand(); !step.empty() && step != "done";
         step = nextRenderFilterCommand()) {
        if (step == "clouds") {
            confirm(effects::EffectDialogs::presentFilter<effects::CloudsFilter>(
                std::make_shared<const effects::CloudsFilter>(), *context, std::string("effects.clouds")));
        } else if (step == "mosaic") {
            auto mosaic = std::make_shared<const effects::MosaicFilter>();
            effects::LastFilterStore::shared().remember<effects::MosaicParameters>(mosaic, effects::MosaicParameters{32});
            confirm(effects::EffectDialogs::presentFilter<effects::MosaicFilter>(mosaic, *context,
                                                                                  std::string("effects.mosaic")));
        }
        const auto& entries = document->session()->history().entries();
        reportToParent("entries " + std::to_string(entries.size()) + " " + entries.back().title);
    }
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(RenderFilterOnScreen, CloudsFillTheLayerAndMosaicTurnsThemIntoCells)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("RenderFilterOnScreen.Child", {{renderFilterChildVariable, "1"},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"DISPLAY", xvfb.display().toStdString()},
                                                   {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}});
    const QStringList at = QString::fromStdString(child.receive()).split(' ');
    ASSERT_EQ(at.size(), 3) << at.join(' ').toStdString();
    const QPoint centre(at[1].toInt(), at[2].toInt());
    const auto shoot = [&](const QString& name, const std::function<bool(const QImage&)>& ready) {
        const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath(name + ".png"), ready);
        tavrin::tests::keepShot(shot, "render-filter-" + name + ".png");
        return shot;
    };

    child.send("clouds");
    EXPECT_EQ(child.receive(), "entries 2 Clouds");
    const QImage clouds = shoot("clouds", [&](const QImage& s) { return renderFilterSteps(s, centre) > 60; });
    ASSERT_FALSE(clouds.isNull());
    const int cloudSteps = renderFilterSteps(clouds, centre);
    EXPECT_GT(cloudSteps, 60) << "no clouds on the canvas";

    child.send("mosaic");
    EXPECT_EQ(child.receive(), "entries 3 Mosaic");
    const QImage cells = shoot("mosaic", [&](const QImage& s) { return renderFilterSteps(s, centre) < 20; });
    ASSERT_FALSE(cells.isNull());
    // 240 screen pixels cross a handful of cells of 32 document pixels.
    EXPECT_LT(renderFilterSteps(cells, centre), 20) << "no flat cells after Mosaic (clouds had " << cloudSteps << ")";

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
