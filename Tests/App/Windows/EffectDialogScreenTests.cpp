// An effect dialog on a document window, in a real window on a virtual X
// display that the test starts (and ends by its process id): a child test
// process opens a mid-grey document and presents the Levels dialog through
// the effects' presenter with a one-slider editor (the input white point).
// The parent photographs the panel and the previewed canvas, has OK pressed,
// and photographs the applied result; the history gains one "Levels" entry.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "UI/Canvas/CanvasView.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"

#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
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

constexpr const char* effectDialogChildVariable = "TAVRIN_EFFECT_DIALOG_CHILD";

core::DocumentState greyDocument()
{
    core::LayerNode layer = core::tests::pixelLayer("Grey");
    core::DocumentState state =
        core::tests::document({400, 300}, {layer}, {core::tests::colorGrid({0, 0, 400, 300}, {0.25f, 0.25f, 0.25f, 1})});
    state.setActiveLayer(layer.id);
    return state;
}

std::string nextEffectDialogCommand()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}

// A Levels editor of one slider: the master input white point.
QWidget* whitePointEditor(effects::ParameterBinding<effects::LevelsParameters> binding,
                          std::shared_ptr<core::EditorContext>)
{
    auto* grid = new effects::EffectGrid;
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(2, 255);
    slider->setMinimumWidth(220);
    slider->setValue(int(binding.get().master.inputWhite));
    QObject::connect(slider, &QSlider::valueChanged, slider, [binding](int v) {
        effects::LevelsParameters p = binding.get();
        p.master = p.master.settingInputWhite(v);
        binding.set(p);
    });
    grid->addRow("Input white", slider);
    return grid;
}

int shadeAt(const QImage& shot, QPoint at)
{
    long sum = 0, n = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
        for (int x = at.x() - 4; x <= at.x() + 4; ++x, ++n) sum += qGreen(shot.pixel(x, y));
    return int(sum / n);
}

} // namespace

// ---------------------------------------------------------------- the child

TEST(EffectDialogOnScreen, Child)
{
    if (!std::getenv(effectDialogChildVariable)) GTEST_SKIP() << "run by the other EffectDialogOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    app::TavrinDocument* document = documents.openUntitledDocument(greyDocument(), "Grey", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(800);

    auto context = window->context();
    effects::LevelsParameters initial;
    initial.master.inputWhite = 128;  // a quarter grey becomes about half
    auto model = effects::EffectDialogs::present<effects::LevelsParameters>(
        effects::EffectOperation<effects::LevelsParameters>::adjustment(
            std::make_shared<const effects::LevelsAdjustment>()),
        initial, effects::LevelsParameters{}, *context, std::string("effects.adjust.levels"), whitePointEditor);
    ASSERT_TRUE(model);
    QWidget* panel = window->sheets().panel("effects.dialog");
    ASSERT_TRUE(panel);
    panel->show();
    panel->move(frame->geometry().right() - panel->width() - 300, frame->geometry().top() + 140);
    QTest::qWait(500);
    model.reset();  // the panel's view owns the dialog

    ui::CanvasView* canvas = window->canvasView();
    const QPoint centre = canvas->mapToGlobal(canvas->rect().center());
    const QRect panelFrame = panel->frameGeometry();
    reportToParent("at " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) + " " +
                   std::to_string(panelFrame.center().x()) + " " + std::to_string(panelFrame.center().y()));

    for (std::string step = nextEffectDialogCommand(); !step.empty() && step != "done";
         step = nextEffectDialogCommand()) {
        if (step == "ok") {
            auto* view = panel->findChild<effects::EffectDialogView*>();
            if (view) QTest::mouseClick(view->okButton(), Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !document->session()->isBlockedByJob(); }, 20000));
            QTest::qWait(300);
            const auto& entries = document->session()->history().entries();
            reportToParent("entries " + std::to_string(entries.size()) + " " + entries.back().title + " open " +
                           std::to_string(effects::EffectDialogTracker::open().size()));
        }
    }
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(EffectDialogOnScreen, ThePanelPreviewsLevelsAndOkAppliesThemAsOneEntry)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("EffectDialogOnScreen.Child", {{effectDialogChildVariable, "1"},
                                                   {"QT_QPA_PLATFORM", "xcb"},
                                                   {"DISPLAY", xvfb.display().toStdString()},
                                                   {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}});
    const QStringList at = QString::fromStdString(child.receive()).split(' ');
    ASSERT_EQ(at.size(), 5) << at.join(' ').toStdString();
    const QPoint canvas(at[1].toInt(), at[2].toInt()), panel(at[3].toInt(), at[4].toInt());

    // A quarter grey (64 of 255 on screen) shows about half grey (128) through the preview.
    const auto shoot = [&](const QString& name, const std::function<bool(const QImage&)>& ready) {
        const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath(name + ".png"), ready);
        tavrin::tests::keepShot(shot, "effect-dialog-" + name + ".png");
        return shot;
    };
    const QImage previewed = shoot("preview", [&](const QImage& s) { return shadeAt(s, canvas) > 110; });
    ASSERT_FALSE(previewed.isNull());
    EXPECT_GT(shadeAt(previewed, canvas), 110) << "no preview on the canvas";
    // The panel is drawn: not the canvas's grey at its middle.
    EXPECT_NE(previewed.pixel(panel), previewed.pixel(canvas));

    child.send("ok");
    EXPECT_EQ(child.receive(), "entries 2 Levels open 0");
    QThread::msleep(500);  // the panel closes
    const QImage applied = shoot("applied", [&](const QImage& s) { return shadeAt(s, canvas) > 110; });
    ASSERT_FALSE(applied.isNull());
    EXPECT_GT(shadeAt(applied, canvas), 110) << "the applied levels are not shown";

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
