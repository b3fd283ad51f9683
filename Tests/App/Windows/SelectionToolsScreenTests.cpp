// The selection tools in a real window: on a virtual X display that this
// test starts (and ends by its process id), m chooses the rectangular
// marquee, an xdotool drag draws marching ants over the new white document,
// a drag that starts inside moves them, and Backspace with the polygonal
// lasso takes a corner away without clearing the selected pixels.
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

/// How many pixels along the row `y` from `x0` to `x1` are not white: the ants of a horizontal edge.
int selectionScreenDarkRun(const QImage& shot, int y, int x0, int x1)
{
    int dark = 0;
    for (int x = x0; x <= x1; ++x) dark += !isWhite(shot.pixel(x, y)) ? 1 : 0;
    return dark;
}

/// Whether the horizontal edge near `y` (±1) between x0 and x1 shows ants.
bool selectionScreenHasEdge(const QImage& shot, int y, int x0, int x1)
{
    for (int dy = -1; dy <= 1; ++dy)
        if (selectionScreenDarkRun(shot, y + dy, x0, x1) > (x1 - x0) / 4) return true;
    return false;
}

} // namespace

TEST(SelectionToolsOnScreen, MarqueeDrawsAntsThatADragInsideMoves)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(580, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    QImage shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";

    // A click gives the canvas the keyboard; m chooses the marquee.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.3", "key", "m", "sleep", "0.4"}));
    ASSERT_TRUE(xdotool(env, dragCommands({700, 420}, {900, 560})));
    shot = waitForScreen(env, file, [](const QImage& s) { return selectionScreenHasEdge(s, 420, 720, 880); });
    keepShot(shot, "selection-marquee.png");
    EXPECT_TRUE(selectionScreenHasEdge(shot, 420, 720, 880)) << "marching ants along the top edge";
    EXPECT_TRUE(selectionScreenHasEdge(shot, 560, 720, 880)) << "marching ants along the bottom edge";

    // A drag from inside moves the selection 60 points down.
    ASSERT_TRUE(xdotool(env, dragCommands({800, 490}, {800, 550})));
    shot = waitForScreen(env, file, [](const QImage& s) {
        return selectionScreenHasEdge(s, 480, 720, 880) && !selectionScreenHasEdge(s, 420, 720, 880);
    });
    keepShot(shot, "selection-moved.png");
    EXPECT_TRUE(selectionScreenHasEdge(shot, 480, 720, 880)) << "the top edge moved down";
    EXPECT_FALSE(selectionScreenHasEdge(shot, 420, 720, 880)) << "nothing left where it was";

    // Shift+l twice: the polygonal lasso. Two corners, then Backspace takes
    // one away and leaves the pixels of the selection white.
    ASSERT_TRUE(xdotool(env, {"key", "shift+l", "sleep", "0.4", "key", "shift+l", "sleep", "0.4", "mousemove", "400",
                              "350", "click", "1", "sleep", "0.2", "mousemove", "600", "350", "click", "1", "sleep",
                              "0.2", "mousemove", "600", "450", "sleep", "0.4", "key", "BackSpace", "sleep", "0.6"}));
    shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(740, 500, 120, 80)) > 0.95; });
    keepShot(shot, "selection-polygon.png");
    EXPECT_GT(whiteShare(shot, QRect(740, 500, 120, 80)), 0.95) << "Edit ▸ Delete did not run";
    EXPECT_FALSE(selectionScreenHasEdge(shot, 350, 450, 550)) << "the second corner's side is gone";
    EXPECT_GT(selectionScreenDarkRun(shot, 400, 480, 540), 0) << "the rubber band runs from the first corner";
    EXPECT_TRUE(selectionScreenHasEdge(shot, 480, 720, 880)) << "the selection stays";

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
