// The program in a real window: a virtual X server that this test starts on a
// free display (and ends by its process id) shows the editor's first document
// window; a screenshot of the screen is read back. The program is then ended
// by SIGTERM and must quit in order.
#include "Core/Support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using tavrin::tests::VirtualDisplay;

// Share of pixels in a region that are (near) white, and of those that are not.
double whiteShare(const QImage& image, const QRect& region)
{
    std::int64_t white = 0, all = 0;
    for (int y = region.top(); y <= region.bottom(); y += 4)
        for (int x = region.left(); x <= region.right(); x += 4) {
            const QRgb p = image.pixel(x, y);
            white += qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
            ++all;
        }
    return all ? double(white) / double(all) : 0;
}

} // namespace

TEST(DocumentWindowScreenshot, TheFirstWindowShowsChromeAroundAWhiteCanvasAndQuitsOnSigterm)
{
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(450, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TAVRIN_TEST_HOST");
    env.insert("DISPLAY", xvfb.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("QT_LOGGING_RULES", "local.tavrin.*=false");

    QProcess tavrin;
    tavrin.setProcessEnvironment(env);
    tavrin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tavrin.setStandardOutputFile(QProcess::nullDevice());
    tavrin.start(TAVRIN_PROGRAM, {});
    ASSERT_TRUE(tavrin.waitForStarted(10000));

    // The canvas fits the document into the window: most of the screen's
    // middle turns white once the first frame is drawn.
    const QString file = dir.filePath("screen.png");
    QImage shot;
    for (int attempt = 0; attempt < 40; ++attempt) {
        QThread::msleep(250);
        QProcess grab;
        grab.setProcessEnvironment(env);
        grab.start(TAVRIN_SCREEN_GRAB, {file});
        ASSERT_TRUE(grab.waitForFinished(10000));
        shot = QImage(file).convertToFormat(QImage::Format_RGB32);
        if (!shot.isNull() && whiteShare(shot, QRect(700, 400, 200, 200)) > 0.95) break;
    }
    ASSERT_FALSE(shot.isNull());
    shot.save(dir.filePath("kept.png"));
    EXPECT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";
    // Chrome at the edges of the window: the tool palette, the status bar and
    // the side bar are not white.
    EXPECT_LT(whiteShare(shot, QRect(0, 0, 1600, 1000)), 0.9);

    ::kill(pid_t(tavrin.processId()), SIGTERM);
    ASSERT_TRUE(tavrin.waitForFinished(15000));
    EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.exitCode(), 128 + SIGTERM);
    xvfb.stop();
}
