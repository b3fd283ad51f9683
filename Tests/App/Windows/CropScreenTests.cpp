// The crop tool in a real window: on a virtual X display that this test
// starts (and ends by its process id), c chooses the crop tool, an xdotool
// drag draws a crop box over the new white document (dimmed outside, the
// rule of thirds inside), Return crops the document to the box, and v
// brings the move tool's bar.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tavrin::tests::dragCommands;
using tavrin::tests::isWhite;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::waitForScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// The bounding box of the white pixels inside `within`.
QRect cropScreenWhiteBounds(const QImage& shot, const QRect& within)
{
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (isWhite(shot.pixel(x, y))) found = found.united(QRect(x, y, 1, 1));
    return found;
}

/// The white run through (x, y) along its row and column: the canvas on screen.
QRect cropScreenCanvas(const QImage& shot, int x, int y)
{
    int left = x, right = x, top = y, bottom = y;
    while (left > 0 && isWhite(shot.pixel(left - 1, y))) --left;
    while (right < shot.width() - 1 && isWhite(shot.pixel(right + 1, y))) ++right;
    while (top > 0 && isWhite(shot.pixel(x, top - 1))) --top;
    while (bottom < shot.height() - 1 && isWhite(shot.pixel(x, bottom + 1))) ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(CropOnScreen, ADrawnBoxAndReturnCropTheDocument)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(470, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    QImage shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";
    const QRect canvas = cropScreenCanvas(shot, 800, 500);
    ASSERT_GT(canvas.width(), 300);
    ASSERT_GT(canvas.height(), 250);

    // A click gives the canvas the keyboard; c chooses the crop tool, whose
    // untouched box covers the canvas, so a drag inside draws a new box.
    const QPoint from = canvas.topLeft() + QPoint(40, 40);
    const QPoint to = from + QPoint(240, 180);
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.3", "key", "c", "sleep", "0.3"}));
    ASSERT_TRUE(xdotool(env, dragCommands(from, to)));
    const QPoint outside = canvas.topLeft() + QPoint(15, 15);
    const QPoint third(from.x() + 80, from.y() + 30);
    shot = waitForScreen(env, file, [&](const QImage& s) { return !isWhite(s.pixel(outside)); });
    keepShot(shot, "crop-box.png");
    EXPECT_LT(qRed(shot.pixel(outside)), 200) << "the canvas outside the box is dimmed";
    EXPECT_TRUE(isWhite(shot.pixel(from + QPoint(40, 30)))) << "inside the box the canvas shows as it is";
    int guide = 0;
    for (int dx = -2; dx <= 2; ++dx) guide += !isWhite(shot.pixel(third + QPoint(dx, 0)));
    EXPECT_GT(guide, 0) << "a rule-of-thirds line a third into the box";

    ASSERT_TRUE(xdotool(env, {"key", "Return", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) {
        const QRect white = cropScreenWhiteBounds(s, canvas);
        return !white.isEmpty() && white.width() < canvas.width() - 60;
    });
    keepShot(shot, "crop-applied.png");
    const QRect white = cropScreenWhiteBounds(shot, canvas);
    ASSERT_FALSE(white.isEmpty());
    // The new canvas has the box's proportions (its handles stand 4 points out).
    EXPECT_NEAR(double(white.width()) / double(white.height()), 240.0 / 180.0, 0.06)
        << white.width() << " × " << white.height();
    EXPECT_LT(white.width(), canvas.width() - 60);

    // v brings the move tool's bar in place of the crop bar.
    const QImage cropBar = shot.copy(QRect(100, 110, 1200, 40));
    ASSERT_TRUE(xdotool(env, {"key", "v", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return s.copy(QRect(100, 110, 1200, 40)) != cropBar; });
    keepShot(shot, "move-bar.png");
    EXPECT_NE(shot.copy(QRect(100, 110, 1200, 40)), cropBar) << "the options bar follows the tool";

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
