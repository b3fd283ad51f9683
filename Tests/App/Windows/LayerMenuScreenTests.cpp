// The Layer menu in a real window: Ctrl+G groups the active layer of a new
// document, after which the Edit menu's undo item names a different step
// ("Undo Group Layers"); the Layer menu opens with its sections and submenus.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tavrin::tests::grabScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::waitForScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// How many pixels of `region` differ between two shots.
int layerMenuScreenDifference(const QImage& a, const QImage& b, const QRect& region)
{
    int differing = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    return differing;
}

TEST(LayerMenuScreen, ControlGGroupsTheActiveLayerAndTheLayerMenuOpens)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(556, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    const QRect middle(700, 400, 200, 200);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95; });
    ASSERT_GT(whiteShare(shot, middle), 0.95) << "no white canvas in the middle of the screen";

    // A click gives the canvas the keyboard; the Edit menu before the group.
    ASSERT_TRUE(xdotool(env, {"mousemove", "800", "500", "click", "1", "sleep", "0.3", "key", "alt+e", "sleep", "0.8"}));
    const QImage editBefore = grabScreen(env, file);
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3", "key", "ctrl+g", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "issue-52-grouped.png");
    ASSERT_TRUE(xdotool(env, {"key", "alt+e", "sleep", "0.8"}));
    const QImage editAfter = grabScreen(env, file);
    keepShot(editAfter, "issue-52-edit-menu.png");
    ASSERT_FALSE(editBefore.isNull() || editAfter.isNull());
    // The undo item sits at the top of the Edit menu, under its title.
    EXPECT_GT(layerMenuScreenDifference(editBefore, editAfter, QRect(0, 0, 500, 120)), 50)
        << "the undo item did not change: nothing was grouped";

    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3", "key", "alt+l", "sleep", "0.8"}));
    keepShot(grabScreen(env, file), "issue-52-layer-menu.png");
    ASSERT_TRUE(xdotool(env, {"key", "Escape", "sleep", "0.3"}));

    ASSERT_TRUE(tavrin.stop());
    xvfb.stop();
}

} // namespace
