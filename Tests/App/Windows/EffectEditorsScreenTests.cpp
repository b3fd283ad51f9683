// Effect editors in effect dialogs on a document window, in a real window on
// a virtual X display that the test starts (and ends by its process id): a
// child test process opens a document that is black on its left half and
// white on its right half and presents Gaussian Blur with a radius of 40
// through the presenter's editor table. The parent photographs the rows and
// the blurred edge, double-clicks the Radius slider with xdotool, and sees the
// radius return to 4 and the previewed edge sharpen. Then the child cancels
// and presents Black & White, whose rows the parent photographs.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Dialog/EffectDialogs/EffectDialogs.h"
#include "Features/Effects/Editors/EffectSlider.h"
#include "Features/Effects/Filters/BlurSharpenFilters.h"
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

constexpr const char* effectEditorsChildVariable = "TAVRIN_EFFECT_EDITORS_CHILD";

core::DocumentState halfBlackHalfWhite()
{
    core::LayerNode layer = core::tests::pixelLayer("Edge");
    core::TileGrid pixels = core::tests::colorGrid({0, 0, 400, 300}, {0, 0, 0, 1})
                                .writing(core::tests::solidRGBA({200, 0, 200, 300}, {1, 1, 1, 1}));
    core::DocumentState state = core::tests::document({400, 300}, {layer}, {pixels});
    state.setActiveLayer(layer.id);
    return state;
}

std::string nextEditorsCommand()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}

/// The first slider row titled `title` in the widget's editors.
effects::EffectSlider* sliderTitled(QWidget* root, const QString& title)
{
    for (auto* grid : root->findChildren<effects::EffectGrid*>())
        for (auto* row : grid->sliders())
            if (row->spec().title == title) return row;
    return nullptr;
}

/// The mean green of the 5 × 5 pixels around a point.
int greenAround(const QImage& shot, QPoint at)
{
    long sum = 0, n = 0;
    for (int y = at.y() - 2; y <= at.y() + 2; ++y)
        for (int x = at.x() - 2; x <= at.x() + 2; ++x, ++n) sum += qGreen(shot.pixel(x, y));
    return int(sum / n);
}

QString pointText(QPoint p) { return QString("%1 %2").arg(p.x()).arg(p.y()); }

} // namespace

// ---------------------------------------------------------------- the child

TEST(EffectEditorsOnScreen, Child)
{
    if (!std::getenv(effectEditorsChildVariable)) GTEST_SKIP() << "run by the other EffectEditorsOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    app::TavrinDocument* document = documents.openUntitledDocument(halfBlackHalfWhite(), "Edge", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(800);
    auto context = window->context();

    const auto placePanel = [&]() -> QWidget* {
        QWidget* panel = window->sheets().panel("effects.dialog");
        if (!panel) return nullptr;
        panel->show();
        panel->move(frame->geometry().right() - panel->width() - 200, frame->geometry().top() + 140);
        return panel;
    };

    effects::GaussianBlurParameters blurred;
    blurred.radius = 40;
    auto blur = effects::EffectDialogs::presentWithEditor<effects::GaussianBlurParameters>(
        effects::EffectOperation<effects::GaussianBlurParameters>::filter(
            std::make_shared<const effects::GaussianBlurFilter>()),
        blurred, effects::GaussianBlurParameters{}, *context, std::string("effects.gaussianBlur"),
        effects::GaussianBlurFilter{}.editorID());
    ASSERT_TRUE(blur);
    QWidget* panel = placePanel();
    ASSERT_TRUE(panel);
    effects::EffectSlider* radius = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (radius = sliderTitled(panel, "Radius")) && radius->slider(); }, 5000));
    QTest::qWait(600);

    ui::CanvasView* canvas = window->canvasView();
    const QPoint centre = canvas->mapToGlobal(canvas->rect().center());
    const QPoint knob = radius->slider()->mapToGlobal(radius->slider()->rect().center());
    reportToParent(("at " + pointText(centre) + " " + pointText(knob)).toStdString());

    for (std::string step = nextEditorsCommand(); !step.empty() && step != "done"; step = nextEditorsCommand()) {
        if (step == "radius") {
            reportToParent("radius " + QString::number(blur->parameters().radius).toStdString() + " field " +
                           radius->field()->text().toStdString());
        } else if (step == "blackWhite") {
            auto* view = panel->findChild<effects::EffectDialogView*>();
            ASSERT_TRUE(view);
            QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return effects::EffectDialogTracker::open().empty(); }, 5000));
            blur.reset();
            auto blackWhite = effects::EffectDialogs::presentWithEditor<effects::BlackWhiteParameters>(
                effects::EffectOperation<effects::BlackWhiteParameters>::adjustment(
                    std::make_shared<const effects::BlackWhiteAdjustment>()),
                effects::BlackWhiteParameters{}, effects::BlackWhiteParameters{}, *context,
                std::string("effects.blackWhite"), effects::BlackWhiteAdjustment{}.editorID());
            ASSERT_TRUE(blackWhite);
            panel = placePanel();
            ASSERT_TRUE(panel);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    auto* magentas = sliderTitled(panel, "Magentas");
                    return magentas && magentas->slider();
                },
                5000));
            QTest::qWait(600);
            std::size_t rows = 0;
            for (auto* grid : panel->findChildren<effects::EffectGrid*>()) rows += grid->shownSliders().size();
            reportToParent("rows " + std::to_string(rows));
        }
    }
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(EffectEditorsOnScreen, ADoubleClickResetsTheGaussianRadiusAndThePreviewFollows)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("EffectEditorsOnScreen.Child", {{effectEditorsChildVariable, "1"},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"DISPLAY", xvfb.display().toStdString()},
                                                    {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}});
    const QStringList at = QString::fromStdString(child.receive()).split(' ');
    ASSERT_EQ(at.size(), 5) << at.join(' ').toStdString();
    const QPoint centre(at[1].toInt(), at[2].toInt()), knob(at[3].toInt(), at[4].toInt());
    // Just right of the edge: grey while blurred by 40, white once sharp at 4.
    const QPoint nearEdge = centre + QPoint(30, 0);

    const auto shoot = [&](const QString& name, const std::function<bool(const QImage&)>& ready) {
        const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath(name + ".png"), ready);
        tavrin::tests::keepShot(shot, "effect-editors-" + name + ".png");
        return shot;
    };
    const QImage blurred = shoot("gaussian", [&](const QImage& s) { return greenAround(s, nearEdge) < 235; });
    ASSERT_FALSE(blurred.isNull());
    EXPECT_LT(greenAround(blurred, nearEdge), 235) << "the preview does not show the blur of 40";

    ASSERT_TRUE(tavrin::tests::xdotool(env, {"mousemove", QString::number(knob.x()), QString::number(knob.y()),
                                             "sleep", "0.3", "click", "--repeat", "2", "--delay", "80", "1"}));
    child.send("radius");
    const std::string radius = child.receive();
    EXPECT_EQ(radius, "radius 4 field 4") << "the slider and its field both show the default";
    const QImage sharp = shoot("gaussian-reset", [&](const QImage& s) { return greenAround(s, nearEdge) > 245; });
    ASSERT_FALSE(sharp.isNull());
    EXPECT_GT(greenAround(sharp, nearEdge), 245) << "the preview did not follow the reset radius";

    child.send("blackWhite");
    EXPECT_EQ(child.receive(), "rows 6");
    const QImage rows = shoot("black-white", [](const QImage&) { return true; });
    EXPECT_FALSE(rows.isNull());

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
