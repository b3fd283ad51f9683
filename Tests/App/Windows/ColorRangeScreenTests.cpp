// Select ▸ Color Range in a real window on a virtual X display that this test
// starts (and ends by its process id): a few black brush strokes on the white
// canvas, the sheet opened from the Select menu, a click into its preview on
// the white part samples white and the preview turns white but for the
// strokes; Return applies, and the Edit menu then offers to undo a different
// step. TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using tavrin::tests::grabScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::waitForScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

bool colorRangeBlack(QRgb p) { return qRed(p) < 8 && qGreen(p) < 8 && qBlue(p) < 8; }

/// The sheet's picture box before anything is sampled: the first run of 240
/// to 300 black pixels in a row (the strokes are shorter, the screen around
/// the window wider), at least 100 rows tall.
std::optional<QRect> colorRangePreviewBox(const QImage& shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        int x = 0;
        while (x < shot.width()) {
            if (!colorRangeBlack(shot.pixel(x, y))) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < shot.width() && colorRangeBlack(shot.pixel(x, y))) ++x;
            const int run = x - left;
            if (run < 240 || run > 300) continue;
            int bottom = y;
            while (bottom + 1 < shot.height() && colorRangeBlack(shot.pixel(left + 4, bottom + 1))) ++bottom;
            if (bottom - y >= 100) return QRect(left, y, run, bottom - y + 1);
        }
    }
    return std::nullopt;
}

int colorRangeDifference(const QImage& a, const QImage& b, const QRect& region)
{
    int differing = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return differing;
}

TEST(ColorRangeScreen, ASampleClickedInThePreviewIsAppliedWithReturn)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(600, 760, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    const QRect middle(700, 400, 200, 200);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95; });
    ASSERT_GT(whiteShare(shot, middle), 0.95) << "no white canvas in the middle of the screen";

    // The Edit menu before, opened and closed with the mouse (the menu bar
    // needs no keyboard focus).
    const QPoint editTitle(156, 58);
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(editTitle.x()), QString::number(editTitle.y()), "click",
                              "1", "sleep", "0.8"}));
    const QImage editBefore = grabScreen(env, file);
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    // The brush by its key (a click first gives the canvas the keyboard; the
    // move tool it starts with changes nothing by a click), then six short
    // black strokes.
    ASSERT_TRUE(xdotool(env, {"mousemove", "1000", "700", "click", "1", "sleep", "0.3", "key", "b", "sleep", "0.3"}));
    for (int row = 0; row < 6; ++row) {
        const int y = 400 + row * 20;
        QStringList stroke{"mousemove", "260", QString::number(y), "mousedown", "1"};
        for (int i = 1; i <= 10; ++i) stroke << "sleep" << "0.01" << "mousemove" << QString::number(260 + 20 * i)
                                             << QString::number(y);
        stroke << "mouseup" << "1" << "sleep" << "0.1";
        ASSERT_TRUE(xdotool(env, stroke));
    }

    // Select ▸ Color Range… is the first enabled item after Select All.
    ASSERT_TRUE(xdotool(env, {"sleep", "0.4", "key", "alt+s", "sleep", "0.6", "key", "Down", "sleep", "0.2", "key",
                              "Return", "sleep", "0.8"}));
    std::optional<QRect> box;
    shot = waitForScreen(env, file, [&](const QImage& s) { return (box = colorRangePreviewBox(s)).has_value(); });
    keepShot(shot, "color-range-sheet.png");
    ASSERT_TRUE(box) << "no Color Range sheet with its empty preview";
    EXPECT_NEAR(box->width(), 260, 4) << "a 16:9 document previews 260 wide";

    // A click on the white lower right of the picture samples white.
    const QPoint white = box->topLeft() + QPoint(box->width() * 4 / 5, box->height() * 4 / 5);
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(white.x()), QString::number(white.y()), "click", "1",
                              "sleep", "0.6"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, box->adjusted(2, 2, -2, -2)) > 0.8; });
    keepShot(shot, "color-range-preview.png");
    EXPECT_GT(whiteShare(shot, box->adjusted(2, 2, -2, -2)), 0.8) << "the preview shows no white match";
    EXPECT_LT(whiteShare(shot, box->adjusted(2, 2, -2, -2)), 0.99) << "the strokes are missing from the preview";

    ASSERT_TRUE(xdotool(env, {"key", "Return", "sleep", "1.2"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return !colorRangePreviewBox(s) && whiteShare(s, middle) > 0.9; });
    keepShot(shot, "color-range-applied.png");
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(editTitle.x()), QString::number(editTitle.y()), "click",
                              "1", "sleep", "0.8"}));
    const QImage editAfter = grabScreen(env, file);
    keepShot(editAfter, "color-range-edit-menu.png");
    ASSERT_FALSE(editBefore.isNull() || editAfter.isNull());
    // The undo item at the top of the Edit menu now names the colour range.
    EXPECT_GT(colorRangeDifference(editBefore, editAfter, QRect(150, 62, 300, 30)), 50)
        << "the undo item did not change: nothing was applied";
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}

} // namespace
