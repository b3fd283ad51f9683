// Painting without a brush in a real window, driven like a user on a virtual
// X display that this test starts (and ends by its process id): Alt+Backspace
// fills the white canvas with the foreground colour, and a drag with the
// gradient tool (chosen with its key, g) draws a ramp across it.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using tavrin::tests::grabScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// Mean grey level (0 … 255) of a small square around a screen point.
int paintFillGrey(const QImage& shot, QPoint at)
{
    long long sum = 0, n = 0;
    for (int y = at.y() - 2; y <= at.y() + 2; ++y)
        for (int x = at.x() - 2; x <= at.x() + 2; ++x) {
            sum += qGray(shot.pixel(x, y));
            ++n;
        }
    return int(sum / n);
}

} // namespace

TEST(PaintFillOnScreen, AltBackspaceFillsTheCanvasAndAGradientDragDrawsARamp)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(520, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    const QRect middle(700, 400, 200, 200);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95; });
    ASSERT_GT(whiteShare(shot, middle), 0.95) << "no white canvas in the middle of the screen";
    keepShot(shot, "paint-fill-start.png");

    // A click gives the canvas the keyboard (the palette starts on the
    // eyedropper, which picks the canvas's white), d restores black on white,
    // and Alt+Backspace fills with the foreground colour.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.3", "key", "d", "sleep", "0.3", "key",
                              "alt+BackSpace", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return paintFillGrey(s, {800, 500}) < 20; });
    EXPECT_LT(paintFillGrey(shot, {800, 500}), 20) << "the canvas is not filled with black";
    EXPECT_LT(whiteShare(shot, QRect(420, 420, 150, 150)), 0.01);
    keepShot(shot, "paint-fill-fill.png");

    // g chooses the gradient tool; a drag from left to right draws black to white.
    QStringList drag{"key", "g", "sleep", "0.3", "mousemove", "650", "500", "mousedown", "1"};
    for (int i = 1; i <= 20; ++i) drag << "sleep" << "0.01" << "mousemove" << QString::number(650 + 15 * i) << "500";
    drag << "mouseup" << "1" << "sleep" << "0.5";
    ASSERT_TRUE(xdotool(env, drag));
    shot = waitForScreen(env, file, [&](const QImage& s) { return paintFillGrey(s, {980, 500}) > 235; });
    const int left = paintFillGrey(shot, {640, 500}), centre = paintFillGrey(shot, {800, 500}),
              right = paintFillGrey(shot, {980, 500});
    EXPECT_LT(left, 20) << "before the start the ramp is black";
    EXPECT_NEAR(centre, 128, 30) << "half way the ramp is grey";
    EXPECT_GT(right, 235) << "beyond the end the ramp is white";
    EXPECT_LT(paintFillGrey(shot, {720, 500}), centre);
    EXPECT_GT(paintFillGrey(shot, {880, 500}), centre);
    keepShot(shot, "paint-fill-gradient.png");

    // The Edit menu names the last entry, "Gradient", and after one undo "Fill".
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "paint-fill-edit-menu-gradient.png");
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3", "key", "ctrl+z", "sleep", "0.8"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return paintFillGrey(s, {980, 500}) < 20; });
    EXPECT_LT(paintFillGrey(shot, {980, 500}), 20) << "undoing the gradient leaves the black fill";
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "paint-fill-edit-menu-fill.png");
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
