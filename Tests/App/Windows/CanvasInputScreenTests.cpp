// The canvas in a real window, driven like a user: on a virtual X display
// that this test starts (and ends by its process id), xdotool chooses the
// brush with its key, drags a stroke across the white document and drags
// with Space held; screenshots show the stroke and the moved canvas.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::dragCommands;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using tavrin::tests::grabScreen;
using tavrin::tests::isWhite;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// The first white pixel of a row from the left: the canvas's left edge.
std::optional<int> leftEdge(const QImage& shot, int y)
{
    for (int x = 60; x < shot.width(); ++x)
        if (isWhite(shot.pixel(x, y)) && isWhite(shot.pixel(x + 3, y)) && isWhite(shot.pixel(x + 6, y))) return x;
    return std::nullopt;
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

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    const int row = 500;
    QImage shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";
    const std::optional<int> edge = leftEdge(shot, row);
    ASSERT_TRUE(edge);

    // A click gives the canvas the keyboard; b chooses the brush's group. The
    // palette starts on the eyedropper, whose click picks the canvas's white,
    // so d restores black on white.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "450", "click", "1", "sleep", "0.3", "key", "b", "sleep", "0.3", "key",
                              "d", "sleep", "0.3"}));

    // Space held: the hand tool moves the view by exactly the drag. It is held
    // well past the server's repeat delay (660 ms) before and after the drag, so
    // automatic repeats arrive; they must neither stack hand tools nor move anything.
    ASSERT_TRUE(xdotool(env, QStringList{"mousemove", "800", "450", "keydown", "space", "sleep", "1.2"} +
                                 dragCommands({800, 450}, {900, 450}) +
                                 QStringList{"sleep", "1.2", "keyup", "space", "sleep", "0.3"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return leftEdge(s, row) != edge; });
    const std::optional<int> moved = leftEdge(shot, row);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(*moved - *edge, 100, 2) << "the canvas moves with the pointer while Space is held";
    ASSERT_GT(whiteShare(shot, QRect(760, row - 10, 300, 20)), 0.99) << "the pan painted nothing";

    // Space released: the brush is back, and a drag paints a dark line.
    ASSERT_TRUE(xdotool(env, dragCommands({760, row}, {1060, row})));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, QRect(800, row - 1, 220, 3)) < 0.1; });
    EXPECT_LT(whiteShare(shot, QRect(800, row - 1, 220, 3)), 0.1) << "the stroke is not on the screen";
    EXPECT_GT(whiteShare(shot, QRect(800, row - 120, 220, 40)), 0.99) << "paint outside the stroke";
    keepShot(shot, "canvas-input.png");

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}

// The colour pair in a real window, driven like a user on a virtual X display
// that this test starts (and ends by its process id): x swaps the colours, d
// restores black over white, and blue picked in the colour dialog becomes the
// foreground. The swatches show each state on the screen, and a stroke after
// each paints with it.
namespace {

using tavrin::tests::grabScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

bool nearColour(QRgb p, QRgb wanted, int tolerance = 24)
{
    return std::abs(qRed(p) - qRed(wanted)) <= tolerance && std::abs(qGreen(p) - qGreen(wanted)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(wanted)) <= tolerance;
}

/// The centre of the pixels of one exact colour inside a region; none when there are too few.
std::optional<QPoint> colourCentre(const QImage& shot, const QRect& region, QRgb colour, int atLeast)
{
    long long sx = 0, sy = 0, n = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < atLeast) return std::nullopt;
    return QPoint(int(sx / n), int(sy / n));
}

} // namespace

TEST(ColourKeysOnScreen, TheSwatchesFollowXDAndTheColourDialogAndStrokesPaintWithEach)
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

    // The foreground swatch: the black square in the palette column at the
    // window's left (the screen around the window is black too).
    int windowLeft = 0;
    while (windowLeft < 400 && (shot.pixel(windowLeft, 500) & 0xFFFFFF) == 0) ++windowLeft;
    int windowBottom = 500;
    while (windowBottom < 999 && (shot.pixel(windowLeft + 2, windowBottom) & 0xFFFFFF) != 0) ++windowBottom;
    const QRect paletteColumn(windowLeft, 200, 44, windowBottom - 200);
    const std::optional<QPoint> foreground = colourCentre(shot, paletteColumn, qRgb(0, 0, 0), 100);
    ASSERT_TRUE(foreground) << "no black foreground swatch in the palette";
    const QPoint fg = *foreground, bg = fg + QPoint(16, 16);
    EXPECT_TRUE(nearColour(shot.pixel(bg), qRgb(255, 255, 255))) << "white background swatch";

    // Strokes go on the left part of the white canvas, clear of the colour
    // dialog that opens in the middle of the screen.
    int canvasLeft = windowLeft + 60;
    while (canvasLeft < 800 && !tavrin::tests::isWhite(shot.pixel(canvasLeft, 500))) ++canvasLeft;
    int canvasTop = 150;
    while (canvasTop < 500 && !tavrin::tests::isWhite(shot.pixel(canvasLeft + 20, canvasTop))) ++canvasTop;
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(canvasLeft - 20), "500", "click", "1", "sleep", "0.3", "key",
                              "b", "sleep", "0.3"}));
    const int left = canvasLeft + 15, right = canvasLeft + 105;
    const auto colourDrag = [](QPoint from, QPoint to) { return dragCommands(from, to, 20) + QStringList{"sleep", "0.3"}; };
    auto strokeAt = [&](int row) { return xdotool(env, colourDrag({left, row}, {right, row})); };
    const QPoint sample1((left + right) / 2, canvasTop + 50), sample3((left + right) / 2, canvasTop + 130),
        sample4((left + right) / 2, canvasTop + 200);

    // Black, the starting foreground.
    ASSERT_TRUE(strokeAt(sample1.y()));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(sample1), qRgb(0, 0, 0), 40); });
    EXPECT_TRUE(nearColour(shot.pixel(sample1), qRgb(0, 0, 0), 40)) << "the first stroke is not black";

    // x: white in front, black behind; a white stroke across the black one.
    ASSERT_TRUE(xdotool(env, {"key", "x", "sleep", "0.3"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(fg), qRgb(255, 255, 255)); });
    EXPECT_TRUE(nearColour(shot.pixel(fg), qRgb(255, 255, 255))) << "after x the foreground swatch is not white";
    EXPECT_TRUE(nearColour(shot.pixel(bg), qRgb(0, 0, 0))) << "after x the background swatch is not black";
    ASSERT_TRUE(xdotool(env, colourDrag({sample1.x(), sample1.y() - 30}, {sample1.x(), sample1.y() + 30})));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(sample1), qRgb(255, 255, 255), 40); });
    EXPECT_TRUE(nearColour(shot.pixel(sample1), qRgb(255, 255, 255), 40)) << "the stroke after x does not paint white";

    // d: black over white again.
    ASSERT_TRUE(xdotool(env, {"key", "d", "sleep", "0.3"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(fg), qRgb(0, 0, 0)); });
    EXPECT_TRUE(nearColour(shot.pixel(fg), qRgb(0, 0, 0))) << "after d the foreground swatch is not black";
    EXPECT_TRUE(nearColour(shot.pixel(bg), qRgb(255, 255, 255))) << "after d the background swatch is not white";
    ASSERT_TRUE(strokeAt(sample3.y()));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(sample3), qRgb(0, 0, 0), 40); });
    EXPECT_TRUE(nearColour(shot.pixel(sample3), qRgb(0, 0, 0), 40)) << "the stroke after d is not black";

    // The colour dialog: a click on the foreground swatch opens it; its pure blue basic colour is chosen.
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(fg.x()), QString::number(fg.y()), "click", "1", "sleep", "1"}));
    const QRect middle(400, 150, 1200, 850);
    std::optional<QPoint> blueCell;
    shot = waitForScreen(env, file, [&](const QImage& s) { return (blueCell = colourCentre(s, middle, qRgb(0, 0, 255), 40)).has_value(); });
    ASSERT_TRUE(blueCell) << "no colour dialog with a blue basic colour";
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(blueCell->x()), QString::number(blueCell->y()), "click", "1",
                              "sleep", "0.5"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(fg), qRgb(0, 0, 255)); });
    EXPECT_TRUE(nearColour(shot.pixel(fg), qRgb(0, 0, 255))) << "the foreground swatch does not show the chosen blue";
    EXPECT_TRUE(nearColour(shot.pixel(bg), qRgb(255, 255, 255)));
    ASSERT_TRUE(strokeAt(sample4.y()));
    shot = waitForScreen(env, file, [&](const QImage& s) { return nearColour(s.pixel(sample4), qRgb(0, 0, 255), 40); });
    EXPECT_TRUE(nearColour(shot.pixel(sample4), qRgb(0, 0, 255), 40)) << "the stroke after the dialog is not blue";
    keepShot(shot, "colour-picking.png");

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
