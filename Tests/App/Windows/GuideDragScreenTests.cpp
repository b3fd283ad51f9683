// A guide pulled out of the top ruler in a real window: on a virtual X
// display that this test starts (and ends by its process id), with the rulers
// switched on in the user's settings, xdotool presses the ruler and drags into
// the document; the guide appears on screen where the button was released.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using tavrin::tests::grabScreen;
using tavrin::tests::isWhite;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// The guide colour's blue, (0, 0.6, 1), also where a line on a half point is blended with the white below.
bool isGuide(QRgb p) { return qBlue(p) > 200 && qBlue(p) - qRed(p) > 60; }

/// Guide pixels in a run of the row between two columns.
int guidePixels(const QImage& shot, int y, int from, int to)
{
    int n = 0;
    for (int x = from; x < to; ++x) n += isGuide(shot.pixel(x, y));
    return n;
}

} // namespace

TEST(GuideDragOnScreen, APullFromTheTopRulerLeavesAGuideWhereTheButtonIsReleased)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(460, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");
    QDir().mkpath(dir.filePath("config/tavrin"));
    {
        QFile ini(dir.filePath("config/tavrin/tavrin.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nqv.core.showRulers=@ByteArray(true)\n");
    }

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    QImage shot = waitForScreen(env, file, [](const QImage& s) { return whiteShare(s, QRect(700, 400, 200, 200)) > 0.95; });
    ASSERT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";

    // Up the middle column: the document's top edge, the pasteboard above it,
    // then the ruler, whose pixels differ from the pasteboard's.
    const int column = 800;
    int top = 500;
    while (top > 0 && isWhite(shot.pixel(column, top - 1))) --top;
    ASSERT_GT(top, 30);
    const QRgb pasteboard = shot.pixel(column, top - 3);
    int ruler = top - 3;
    while (ruler > 0 && shot.pixel(column, ruler) == pasteboard) --ruler;
    ASSERT_GT(ruler, 16) << "no ruler above the canvas";
    const int press = ruler - 6;  // inside the 16-point band, above its separator
    const int release = top + 150;
    EXPECT_EQ(guidePixels(shot, release, 700, 900), 0);

    QStringList drag{"mousemove", QString::number(column), QString::number(press), "mousedown", "1"};
    for (int i = 1; i <= 20; ++i)
        drag << "sleep" << "0.01" << "mousemove" << QString::number(column) << QString::number(press + (release - press) * i / 20);
    drag << "sleep" << "0.1" << "mouseup" << "1";
    ASSERT_TRUE(xdotool(env, drag));

    shot = waitForScreen(env, file, [&](const QImage& s) {
        return guidePixels(s, release, 700, 900) + guidePixels(s, release - 1, 700, 900) +
                   guidePixels(s, release + 1, 700, 900) > 150;
    });
    const int found = guidePixels(shot, release, 700, 900) + guidePixels(shot, release - 1, 700, 900) +
                      guidePixels(shot, release + 1, 700, 900);
    EXPECT_GT(found, 150) << "no guide across the document at the release row";
    EXPECT_EQ(guidePixels(shot, release - 40, 700, 900), 0) << "a guide elsewhere";
    keepShot(shot, "guide-drag.png");

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}
