// The rectangle tool in a real window, driven like a user: on a virtual X
// display that this test starts (and ends by its process id), u chooses the
// shape group, a drag on the white document leaves a filled rectangle, and
// Edit ▸ Undo takes it away again.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::dragCommands;
using tavrin::tests::ProgramOnScreen;

using tavrin::tests::grabScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

} // namespace

TEST(ShapeToolOnScreen, UDrawsAFilledRectangleThatUndoRemoves)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(480, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    const QRect inside(800, 450, 120, 50);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";

    // A click gives the canvas the keyboard (the eyedropper it starts with
    // picks white, so d restores black on white); u chooses the shape group.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "450", "click", "1", "sleep", "0.3", "key", "d", "sleep", "0.3", "key",
                              "u", "sleep", "0.5"}));
    ASSERT_TRUE(xdotool(env, dragCommands({760, 420}, {960, 530})));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, inside) < 0.05; });
    EXPECT_LT(whiteShare(shot, inside), 0.05) << "no filled rectangle where the drag went";
    EXPECT_GT(whiteShare(shot, QRect(760, 560, 200, 40)), 0.99) << "paint outside the rectangle";

    // Edit ▸ Undo ("Create Rectangle"), the first item of the menu.
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8", "key", "Return", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, inside) > 0.99; });
    EXPECT_GT(whiteShare(shot, inside), 0.99) << "undo left the rectangle";

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
