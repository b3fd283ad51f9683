// Real-window checks of the canvas: the harness program draws a document in a
// window of a virtual X server that this test starts on a free display and
// ends by its process id; the screenshot it writes is read back pixel by pixel.
#include "Core/Support/VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <signal.h>

namespace {

using tavrin::tests::VirtualDisplay;

class CanvasScreenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb = new VirtualDisplay;
        started = xvfb->start(90, 400, "1280x1024x24");
    }
    static void TearDownTestSuite()
    {
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << "Xvfb could not be started (tools/install-deps installs it)"; }

    QImage shoot(QStringList args)
    {
        const QString file = dir.filePath(QString("shot%1.png").arg(++shots));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LOGGING_RULES", "local.tavrin.*=false");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        args << "--window" << "900x700" << "--screenshot" << file << "--quit-after" << "15000";
        p.start(TAVRIN_CANVAS_HARNESS, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        QImage image(file);
        EXPECT_FALSE(image.isNull());
        return image.convertToFormat(QImage::Format_RGB32);
    }
    static int grey(const QImage& image, int x, int y) { return qGreen(image.pixel(x, y)); }

    static VirtualDisplay* xvfb;
    static bool started;
    QTemporaryDir dir;
    int shots = 0;
};

VirtualDisplay* CanvasScreenshot::xvfb = nullptr;
bool CanvasScreenshot::started = false;

} // namespace

TEST_F(CanvasScreenshot, WhiteDocumentAtFitShowsPasteboardOutsideAndWhiteInside)
{
    const QImage shot = shoot({"--size", "1000x800"});
    ASSERT_EQ(shot.size(), QSize(900, 700));
    // Fit: zoom 0.875, so the canvas is 875 × 700, centred with 12 or 13 points each side.
    for (const QPoint p : {QPoint(3, 350), QPoint(896, 10), QPoint(5, 690)}) {
        EXPECT_NEAR(grey(shot, p.x(), p.y()), 31, 1) << p.x() << "," << p.y();  // 0.12 grey
        EXPECT_EQ(qRed(shot.pixel(p)), qBlue(shot.pixel(p)));
    }
    for (const QPoint p : {QPoint(20, 5), QPoint(450, 350), QPoint(880, 695)})
        EXPECT_EQ(shot.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
}

TEST_F(CanvasScreenshot, TransparentDocumentShowsEightPixelChecksAlignedToTheView)
{
    const QImage shot = shoot({"--size", "1000x800", "--background", "transparent"});
    for (int y : {100, 300})
        for (int x = 96; x < 128; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            ASSERT_EQ(grey(shot, x, y), light ? 255 : 204) << x << "," << y;
        }
}

TEST_F(CanvasScreenshot, RulersInsetTheCanvasBySixteenAndTheCornerNamesTheUnit)
{
    const QImage shot = shoot({"--size", "1000x800", "--zoom", "1", "--rulers"});
    EXPECT_EQ(shot.pixel(16, 16), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(400, 16), qRgb(255, 255, 255));
    EXPECT_NE(shot.pixel(15, 200), qRgb(255, 255, 255));
    EXPECT_NE(shot.pixel(200, 15), qRgb(255, 255, 255));
    // The corner is chrome with light text: "px" leaves bright glyph pixels.
    int bright = 0;
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x) bright += grey(shot, x, y) > 120;
    EXPECT_GE(bright, 4);
    EXPECT_LT(bright, 100);
}

TEST_F(CanvasScreenshot, PixelGridShowsAtZoomEightAndNotBelow)
{
    const QImage at8 = shoot({"--size", "200x200", "--zoom", "8"});
    // The first drawable pixel of every document pixel is mixed 45 % towards grey 0.45.
    EXPECT_NEAR(grey(at8, 8, 4), 192, 2);
    EXPECT_NEAR(grey(at8, 4, 8), 192, 2);
    EXPECT_EQ(grey(at8, 4, 4), 255);
    EXPECT_EQ(grey(at8, 12, 12), 255);

    const QImage below = shoot({"--size", "200x200", "--zoom", "7.9"});
    for (int x = 0; x < 100; ++x) ASSERT_EQ(grey(below, x, 4), 255) << x;
}

TEST_F(CanvasScreenshot, AGradientAtTwoAndThreeHundredPercentHasNoSeamAtTileEdges)
{
    for (const char* zoom : {"2", "3"}) {
        const QImage shot = shoot({"--size", "1300x700", "--background", "gradient", "--zoom", zoom});
        ASSERT_EQ(shot.size(), QSize(900, 700));
        // The ramp changes by well under one grey level per drawable column; a
        // seam shows the checkerboard (grey 204 or 255) between two tiles.
        int rows = 0;
        for (int y = 20; y < 690; y += 23) {
            if (std::abs(grey(shot, 100, y) - 31) <= 3) continue;  // the pasteboard, off the canvas
            ++rows;
            for (int x = 1; x < 899; ++x)
                ASSERT_LE(std::abs(grey(shot, x, y) - grey(shot, x - 1, y)), 3)
                    << "zoom " << zoom << ": column " << x << ", row " << y;
        }
        EXPECT_GT(rows, 5) << "zoom " << zoom << ": the canvas is not in the shot";
    }
}
