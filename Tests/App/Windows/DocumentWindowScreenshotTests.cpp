// The program in a real window: a virtual X server that this test starts on a
// free display (and ends by its process id) shows the editor's first document
// window; a screenshot of the screen is read back. The program is then ended
// by SIGTERM and must quit in order.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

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

using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::whiteShare;

TEST(DocumentWindowScreenshot, TheFirstWindowShowsChromeAroundAWhiteCanvasAndQuitsOnSigterm)
{
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(450, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));

    // The canvas fits the document into the window: most of the screen's
    // middle turns white once the first frame is drawn.
    const QString file = dir.filePath("screen.png");
    QImage shot;
    for (int attempt = 0; attempt < 40; ++attempt) {
        QThread::msleep(250);
        shot = tavrin::tests::grabScreen(env, file);
        if (!shot.isNull() && whiteShare(shot, QRect(700, 400, 200, 200)) > 0.95) break;
    }
    ASSERT_FALSE(shot.isNull());
    keepShot(shot, "document-window.png");
    EXPECT_GT(whiteShare(shot, QRect(700, 400, 200, 200)), 0.95) << "no white canvas in the middle of the screen";
    // Chrome at the edges of the window: the tool palette, the status bar and
    // the side bar are not white.
    EXPECT_LT(whiteShare(shot, QRect(0, 0, 1600, 1000)), 0.9);

    ASSERT_TRUE(tavrin.stop());
    EXPECT_EQ(tavrin.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.process().exitCode(), 128 + SIGTERM);
    xvfb.stop();
}
