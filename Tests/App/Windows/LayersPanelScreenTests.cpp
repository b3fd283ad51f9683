// The layers panel in a real window: F7 hides and shows it; a row dragged
// above the first one moves its layer there as one "Layer Order" step (the
// Edit menu's undo item changes once and the list shows the new order); a
// Ctrl-click on the background's thumbnail loads it as the selection, whose
// marching ants then run round the canvas; with the list focused, Ctrl+A
// still selects all of the canvas. The handle under the list sets the list's
// height, which the next start shows again; "-QVLayersP2Probe" with
// "QV_DEMO_REPORT" writes its measurement lines.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tavrin::tests::dragCommands;
using tavrin::tests::grabScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::waitForScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

int layersPanelDifference(const QImage& a, const QImage& b, const QRect& region)
{
    int differing = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return differing;
}

/// The top of the list: the first pixel of the selected row's blue in the
/// side bar's column (the panel's place depends on the panels above it).
int layersListTop(const QImage& shot)
{
    for (int y = 130; y < shot.height() - 36; ++y) {
        const QRgb p = shot.pixel(1420, y);
        if (qBlue(p) > 190 && qRed(p) < 80 && qGreen(p) > 100 && qGreen(p) < 160) return y;
    }
    return -1;
}

TEST(LayersPanelScreen, DraggingTheSecondRowAboveTheFirstReordersAndCtrlClickLoadsASelection)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(640, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    const QRect middle(700, 400, 200, 200);
    QImage shot = waitForScreen(
        env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95 && layersListTop(s) > 0; });
    ASSERT_GT(whiteShare(shot, middle), 0.95) << "no white canvas in the middle of the screen";

    // The list of the panel at the right: rows 36 points high from its top,
    // where the background's row stands selected.
    const QImage open = grabScreen(env, file);
    const int top = layersListTop(open);
    ASSERT_GT(top, 0) << "no selected row in the layers panel";
    const QRect list(1260, top, 230, 108);
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.3", "key", "F7", "sleep", "0.8"}));
    const QImage hidden = grabScreen(env, file);
    keepShot(hidden, "layers-panel-f7-hidden.png");
    EXPECT_GT(layersPanelDifference(open, hidden, list), 500) << "F7 did not hide the panel";
    ASSERT_TRUE(xdotool(env, {"key", "F7", "sleep", "0.8"}));
    EXPECT_LT(layersPanelDifference(open, grabScreen(env, file), list), 50) << "F7 did not bring the panel back";

    // Two new layers over the background.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.5", "key", "ctrl+shift+n",
                                  "sleep", "1.5", "key", "Return", "sleep", "1.5"}));
    const QImage before = grabScreen(env, file);
    keepShot(before, "layers-panel-before-drag.png");
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    const QImage editBefore = grabScreen(env, file);
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    ASSERT_TRUE(xdotool(env, dragCommands(QPoint(1420, top + 54), QPoint(1420, top + 4))));
    ASSERT_TRUE(xdotool(env, {"sleep", "1"}));
    const QImage after = grabScreen(env, file);
    keepShot(after, "layers-panel-after-drag.png");
    // The names of the first two rows trade places.
    const QRect firstTwo(1330, top, 150, 72);
    EXPECT_GT(layersPanelDifference(before, after, firstTwo), 100) << "the rows did not change order";
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    const QImage editAfter = grabScreen(env, file);
    keepShot(editAfter, "layers-panel-undo-layer-order.png");
    EXPECT_GT(layersPanelDifference(editBefore, editAfter, QRect(140, 70, 260, 20)), 50)
        << "the undo item did not change: no step was made";
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    // Ctrl-click on the background's thumbnail (third row).
    const QRect canvasEdge(170, 236, 1060, 6);
    const QImage noAnts = grabScreen(env, file);
    ASSERT_TRUE(xdotool(env, {"mousemove", "1308", QString::number(top + 89), "keydown", "ctrl", "click", "1", "keyup", "ctrl", "sleep",
                              "1.2"}));
    const QImage ants = grabScreen(env, file);
    keepShot(ants, "layers-panel-ctrl-click-ants.png");
    EXPECT_GT(layersPanelDifference(noAnts, ants, canvasEdge), 200) << "no marching ants along the canvas edge";

    // With the list focused, Ctrl+A reaches the window's Select All instead of selecting every row.
    ASSERT_TRUE(xdotool(env, {"key", "ctrl+d", "sleep", "0.8"}));
    const QImage deselected = grabScreen(env, file);
    EXPECT_GT(layersPanelDifference(ants, deselected, canvasEdge), 200) << "Ctrl+D left the ants";
    ASSERT_TRUE(xdotool(env, {"mousemove", "1420", QString::number(top + 54), "click", "1", "sleep", "0.5", "key", "ctrl+a", "sleep", "1"}));
    const QImage selectAll = grabScreen(env, file);
    keepShot(selectAll, "layers-panel-ctrl-a.png");
    EXPECT_GT(layersPanelDifference(deselected, selectAll, canvasEdge), 200) << "Ctrl+A in the list selected nothing";

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}


/// The stored list height in the program's settings file, or -1.
double layersStoredListHeight(const QTemporaryDir& dir)
{
    QSettings settings(dir.filePath("config/tavrin/tavrin.ini"), QSettings::IniFormat);
    const QVariant value = settings.value("qv.layers.listHeight");
    return value.isValid() ? value.toDouble() : -1;
}

TEST(LayersPanelScreen, TheListKeepsTheHeightItsHandleWasDraggedToAfterARestart)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(640, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");
    const QRect middle(700, 400, 200, 200);
    const QRect column(1260, 130, 230, 860);

    int top = -1;
    QImage dragged;
    {
        ProgramOnScreen tavrin;
        ASSERT_TRUE(tavrin.start(env));
        const QImage shot = waitForScreen(
            env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95 && layersListTop(s) > 0; });
        keepShot(shot, "layers-panel-whole.png");
        top = layersListTop(shot);
        ASSERT_GT(top, 0) << "no selected row in the layers panel";
        // The handle lies under the 300-point list; dragged 100 points up.
        ASSERT_TRUE(xdotool(env, dragCommands(QPoint(1420, top + 303), QPoint(1420, top + 203))));
        ASSERT_TRUE(xdotool(env, {"sleep", "0.8"}));
        dragged = grabScreen(env, file);
        keepShot(dragged, "layers-panel-list-dragged.png");
        EXPECT_GT(layersPanelDifference(shot, dragged, column), 500) << "the panel did not change";
        ASSERT_TRUE(tavrin.stop());
    }
    EXPECT_NEAR(layersStoredListHeight(dir), 200, 2);

    ProgramOnScreen again;
    ASSERT_TRUE(again.start(env));
    const QImage restarted = waitForScreen(
        env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95 && layersListTop(s) > 0; });
    keepShot(restarted, "layers-panel-after-restart.png");
    EXPECT_EQ(layersListTop(restarted), top);
    EXPECT_LT(layersPanelDifference(dragged, restarted, QRect(1260, top, 230, 420)), 200)
        << "the list came back at another height";
    ASSERT_TRUE(again.stop());
    xvfb.stop();
}

TEST(LayersPanelScreen, TheProbeWritesItsLinesOnATwentyLayerDocument)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(640, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString report = dir.filePath("report.txt");
    {
        // The program's own benchmark that makes the test document does not exist yet: the
        // layers are made by hand below, and the report already carries its closing word.
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("w4 fertig\n");
    }
    env.insert("QV_DEMO_REPORT", report);
    const QString file = dir.filePath("screen.png");
    const QRect middle(700, 400, 200, 200);

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env, {"-QVLayersP2Probe", "-QVLayersP2Seconds", "0.5"}));
    // The side bar's panels are built one per turn after the canvas shows: wait for the list too.
    const QImage shot = waitForScreen(
        env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95 && layersListTop(s) > 0; });
    const int top = layersListTop(shot);
    ASSERT_GT(top, 0) << "no selected row in the layers panel";
    // Nineteen layers more from the footer's New Layer button.
    QStringList clicks{"mousemove", "1351", QString::number(top + 321)};
    for (int i = 0; i < 19; ++i) clicks << "click" << "1" << "sleep" << "0.4";
    ASSERT_TRUE(xdotool(env, clicks));
    keepShot(grabScreen(env, file), "layers-panel-twenty-layers.png");

    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120000) {
        QFile read(report);
        if (read.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(read.readAll()).split('\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.last().startsWith("layers-p2 fertig")) break;
        QThread::msleep(500);
    }
    keepShot(grabScreen(env, file), "layers-panel-probe-done.png");
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("layers-p2 fertig, Last ")) << lines.last().toStdString();
    EXPECT_EQ(lines.filter("layers-p2 Start: ").size(), 1);
    EXPECT_EQ(lines.filter("Main-Queue p50").size(), 6);
    EXPECT_EQ(lines.filter("layers-p2 Anteil Bedienfeld").size(), 1);
    for (const QString& line : lines) std::printf("%s\n", line.toStdString().c_str());
    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}

} // namespace
