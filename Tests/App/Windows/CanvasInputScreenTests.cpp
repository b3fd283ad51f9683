// The canvas in a real window, driven like a user: on a virtual X display
// that this test starts (and ends by its process id), xdotool chooses the
// brush with its key, drags a stroke across the white document and drags
// with Space held; screenshots show the stroke and the moved canvas.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace {

using tavrin::tests::grabScreen;
using tavrin::tests::isWhite;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// Runs xdotool with these commands; true when it ran through.
/// A drag with the left button from one screen point to another in small steps.
QStringList drag(QPoint from, QPoint to)
{
    QStringList c{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    const int steps = 25;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        c << "sleep" << "0.01" << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    c << "mouseup" << "1";
    return c;
}

/// The first white pixel of a row from the left: the canvas's left edge.
std::optional<int> leftEdge(const QImage& shot, int y)
{
    for (int x = 60; x < shot.width(); ++x)
        if (isWhite(shot.pixel(x, y)) && isWhite(shot.pixel(x + 3, y)) && isWhite(shot.pixel(x + 6, y))) return x;
    return std::nullopt;
}

/// Grabs the screen until `done` holds for a shot (or a generous time passed); the last shot.
QImage waitForScreen(const QProcessEnvironment& env, const QString& file, const std::function<bool(const QImage&)>& done)
{
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        shot = grabScreen(env, file);
        if (!shot.isNull() && done(shot)) break;
        QThread::msleep(200);
    }
    return shot;
}

} // namespace

TEST(CanvasInputOnScreen, TheBrushPaintsAndSpaceDragPansThenTheBrushReturns)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(450, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    QProcess tavrin;
    tavrin.setProcessEnvironment(env);
    tavrin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tavrin.setStandardOutputFile(QProcess::nullDevice());
    tavrin.start(TAVRIN_PROGRAM, {});
    ASSERT_TRUE(tavrin.waitForStarted(10000));

    const int row = 500;
    QImage shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";
    const std::optional<int> edge = leftEdge(shot, row);
    ASSERT_TRUE(edge);

    // A click gives the canvas the keyboard; b chooses the brush's group.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "450", "click", "1", "sleep", "0.3", "key", "b", "sleep", "0.3"}));

    // Space held: the hand tool moves the view by exactly the drag. It is held
    // well past the server's repeat delay (660 ms) before and after the drag, so
    // automatic repeats arrive; they must neither stack hand tools nor move anything.
    ASSERT_TRUE(xdotool(env, QStringList{"mousemove", "800", "450", "keydown", "space", "sleep", "1.2"} +
                                 drag({800, 450}, {900, 450}) + QStringList{"sleep", "1.2", "keyup", "space", "sleep", "0.3"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return leftEdge(s, row) != edge; });
    const std::optional<int> moved = leftEdge(shot, row);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(*moved - *edge, 100, 2) << "the canvas moves with the pointer while Space is held";
    ASSERT_GT(whiteShare(shot, QRect(760, row - 10, 300, 20)), 0.99) << "the pan painted nothing";

    // Space released: the brush is back, and a drag paints a dark line.
    ASSERT_TRUE(xdotool(env, drag({760, row}, {1060, row})));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, QRect(800, row - 1, 220, 3)) < 0.1; });
    EXPECT_LT(whiteShare(shot, QRect(800, row - 1, 220, 3)), 0.1) << "the stroke is not on the screen";
    EXPECT_GT(whiteShare(shot, QRect(800, row - 120, 220, 40)), 0.99) << "paint outside the stroke";
    shot.save(dir.filePath("kept.png"));

    ::kill(pid_t(tavrin.processId()), SIGTERM);
    ASSERT_TRUE(tavrin.waitForFinished(15000));
    xvfb.stop();
}
