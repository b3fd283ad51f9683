// The type tool in a real window, driven like a user: on a virtual X display
// that this test starts (and ends by its process id), t chooses the type
// tool, a click on the white document and "Hello" typed and confirmed with
// Ctrl+Return leave dark text there, the Edit menu offers to undo "Create
// Text Layer", and Edit ▸ Undo takes the text away again. While typing, Edit
// ▸ Undo takes back the typing only.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>


namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using tavrin::tests::grabScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

} // namespace

TEST(TypeToolOnScreen, TypedHelloBecomesATextLayerThatUndoRemoves)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(480, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    // The text's line: the click sets its first baseline at y = 470.
    const QRect text(760, 420, 180, 60);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";

    // A click gives the canvas the keyboard (the eyedropper it starts with
    // picks white, so d restores black on white); t chooses the type tool.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "450", "click", "1", "sleep", "0.3", "key", "d", "sleep", "0.3",
                              "key", "t", "sleep", "0.5"}));
    ASSERT_TRUE(xdotool(env, {"mousemove", "770", "470", "click", "1", "sleep", "0.6"}));
    ASSERT_TRUE(xdotool(env, {"type", "--delay", "60", "Hello"}));
    QThread::msleep(1500);
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, text) < 0.97; });
    keepShot(shot, "type-tool-typing.png");
    EXPECT_LT(whiteShare(shot, text), 0.97) << "no text where it was typed";

    // While typing, Edit ▸ Undo takes back the typing, not a history step.
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "type-tool-edit-menu-typing.png");
    ASSERT_TRUE(xdotool(env, {"key", "Return", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, text) > 0.97; });
    EXPECT_GT(whiteShare(shot, text), 0.97) << "undo while typing left the typed text";
    ASSERT_TRUE(xdotool(env, {"type", "--delay", "60", "Hello"}));
    QThread::msleep(1000);

    ASSERT_TRUE(xdotool(env, {"key", "ctrl+Return", "sleep", "1"}));
    shot = grabScreen(env, file);
    keepShot(shot, "type-tool-confirmed.png");
    EXPECT_LT(whiteShare(shot, text), 0.97) << "the confirmed text is gone";

    // Edit ▸ Undo ("Create Text Layer"), the first item of the menu.
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "type-tool-edit-menu.png");
    ASSERT_TRUE(xdotool(env, {"key", "Return", "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, text) > 0.995; });
    keepShot(shot, "type-tool-undone.png");
    EXPECT_GT(whiteShare(shot, text), 0.995) << "undo left the text";

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
