// A layer's mask shown through the layers panel's memory, in a real window on
// a virtual X display that the test starts (and ends by its process id): a
// child test process opens a document window whose upper layer is blue with a
// mask hiding its left half over a white background, and switches the mask
// view as the panel does; the parent takes a screenshot after every step.
// Grey mode shows the mask itself (black where it hides, white where it
// reveals), the overlay mode tints the hidden half half red, and switching the
// view off shows the image again.
//
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/DocumentContext.h"
#include "App/Documents/TavrinDocument.h"
#include "App/RealWindowSupport.h"
#include "App/Windows/DocumentWindowController.h"
#include "Features/Layers/Model/LayerPanelMemory.h"
#include "UI/Canvas/CanvasView.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/IO/ChildProcess.h"
#include "Core/Support/VirtualDisplay.h"

#include <QDir>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavrin;
using core::testing::ChildTest;
using core::testing::receiveFromParent;
using core::testing::reportToParent;
using tavrin::tests::VirtualDisplay;

namespace {

constexpr const char* maskViewChildVariable = "TAVRIN_MASK_VIEW_CHILD";

/// A white background and above it a blue layer whose mask hides its left half.
core::DocumentState maskedDocument()
{
    const core::PixelRect all{0, 0, 400, 300};
    core::LayerNode background = core::tests::pixelLayer("Background");
    core::LayerNode photo = core::tests::pixelLayer("Photo");
    photo.mask = core::LayerMaskInfo{};
    core::DocumentState state = core::tests::document(
        {400, 300}, {background, photo},
        {core::tests::colorGrid(all, {1, 1, 1, 1}), core::tests::colorGrid(all, {0, 0, 1, 1})});
    state.pixels[photo.id].mask = core::tests::maskGrid(core::PixelRect{200, 0, 200, 300}, 1);
    state.setActiveLayer(photo.id);
    return state;
}

/// The average colour of a square of 9 × 9 screen pixels around a point.
QColor averageAround(const QImage& shot, QPoint at)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = at.y() - 4; y <= at.y() + 4; ++y)
        for (int x = at.x() - 4; x <= at.x() + 4; ++x) {
            const QRgb p = shot.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool near(const QColor& actual, const QColor& expected)
{
    return std::abs(actual.red() - expected.red()) <= 12 && std::abs(actual.green() - expected.green()) <= 12 &&
           std::abs(actual.blue() - expected.blue()) <= 12;
}

/// The parent's next command; the window goes on drawing meanwhile.
std::string nextCommandWhileDrawing()
{
    QEventLoop loop;
    QSocketNotifier commands(core::testing::childCommandsFD, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return receiveFromParent();
}

std::string describe(const QColor& c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

} // namespace

// ---------------------------------------------------------------- the child

TEST(LayerMaskViewOnScreen, Child)
{
    if (!std::getenv(maskViewChildVariable)) GTEST_SKIP() << "run by the other LayerMaskViewOnScreen test";
    app::DocumentController documents;
    app::AppServices services{documents};
    services.setUp();
    documents.setServices(&services);
    app::TavrinDocument* document = documents.openUntitledDocument(maskedDocument(), "Masked", true);
    app::DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && window->canvasView(); }, 30000));
    // A test program keeps its windows aside, off the screen: this one is
    // brought onto it to be photographed.
    QMainWindow* frame = window->frame();
    frame->move(40, 40);
    frame->resize(1400, 900);
    QTest::qWait(1000);
    ui::CanvasView* canvas = window->canvasView();
    const QPoint centre = canvas->mapToGlobal(canvas->rect().center());
    // The document is fitted into the canvas: a quarter of its shown width
    // lies well inside either half.
    reportToParent("centre " + std::to_string(centre.x()) + " " + std::to_string(centre.y()));

    const core::LayerID photo = document->session()->state().layers.back().id;
    const std::shared_ptr<layers::LayerPanelMemory> memory = layers::LayerPanelMemory::of(*document->session());
    auto context = window->context();
    for (std::string step = nextCommandWhileDrawing(); !step.empty() && step != "done";
         step = nextCommandWhileDrawing()) {
        if (step == "grey")
            memory->toggleMaskView(photo, true, *context);
        else if (step == "overlay" || step == "image")
            memory->toggleMaskView(photo, false, *context);
        reportToParent(step + (memory->isShowingMask(photo) ? " shown" : " hidden") +
                       (memory->maskViewGrayscale ? " grey" : " red"));
    }
    documents.releaseAll();
}

// ---------------------------------------------------------------- the parent

TEST(LayerMaskViewOnScreen, GreyThenHalfRedOverlayThenTheImageAgain)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "Xvfb is installed by tools/install-deps";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.startOnFreeDisplay("1600x1000x24")) << "the virtual display did not start";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ChildTest child("LayerMaskViewOnScreen.Child", {{maskViewChildVariable, "1"},
                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                    {"DISPLAY", xvfb.display().toStdString()},
                                                    {"XDG_CONFIG_HOME", dir.filePath("config").toStdString()}});
    const QStringList centre = QString::fromStdString(child.receive()).split(' ');
    ASSERT_EQ(centre.size(), 3) << centre.join(' ').toStdString();
    ASSERT_EQ(centre[0], "centre");
    const QPoint middle(centre[1].toInt(), centre[2].toInt());
    const QPoint hidden = middle - QPoint(60, 0), revealed = middle + QPoint(60, 0);

    // Each step's screen is awaited (the display draws on its own time),
    // then kept; the checks read the last screenshot taken.
    const auto shoot = [&](const QString& name, const QColor& left, const QColor& right) {
        const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath(name + ".png"), [&](const QImage& s) {
            return near(averageAround(s, hidden), left) && near(averageAround(s, revealed), right);
        });
        tavrin::tests::keepShot(shot, "mask-view-" + name + ".png");
        return shot;
    };
    const auto expectScreen = [&](const QImage& shot, const QColor& left, const QColor& right) {
        ASSERT_FALSE(shot.isNull()) << "no screenshot";
        EXPECT_TRUE(near(averageAround(shot, hidden), left)) << describe(averageAround(shot, hidden));
        EXPECT_TRUE(near(averageAround(shot, revealed), right)) << describe(averageAround(shot, revealed));
    };
    const QColor white(255, 255, 255), black(0, 0, 0), blue(0, 0, 255), halfRedOverWhite(255, 128, 128);

    expectScreen(shoot("image", white, blue), white, blue);

    child.send("grey");
    EXPECT_EQ(child.receive(), "grey shown grey");
    expectScreen(shoot("grey", black, white), black, white);

    // Hidden: half red over white; revealed: the image unchanged.
    child.send("overlay");
    EXPECT_EQ(child.receive(), "overlay shown red");
    expectScreen(shoot("overlay", halfRedOverWhite, blue), halfRedOverWhite, blue);

    child.send("image");
    EXPECT_EQ(child.receive(), "image hidden grey");
    expectScreen(shoot("image-again", white, blue), white, blue);

    child.send("done");
    EXPECT_EQ(child.wait(), 0);
    xvfb.stop();
}
