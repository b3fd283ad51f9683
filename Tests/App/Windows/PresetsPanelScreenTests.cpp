// The presets panels in a real window on a virtual X display that this test
// starts (and ends by its process id): with a gradient set and a swatch set in
// the user's libraries, a click on the gradient's row in the Gradients panel
// makes the gradient tool the active tool, and a click on a swatch in the
// Swatches panel makes its colour the foreground colour.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::VirtualDisplay;
using tavrin::tests::waitForScreen;
using tavrin::tests::whiteShare;
using tavrin::tests::xdotool;

/// Whether most of a tool button's square is the blue of a selected button.
bool presetsScreenIsSelectedBlue(const QImage& shot, QPoint centre)
{
    int blue = 0, all = 0;
    for (int y = centre.y() - 12; y <= centre.y() + 12; y += 2)
        for (int x = centre.x() - 12; x <= centre.x() + 12; x += 2) {
            const QRgb p = shot.pixel(x, y);
            blue += qBlue(p) > 140 && qBlue(p) > qRed(p) + 60;
            ++all;
        }
    return blue * 2 > all;
}

bool presetsScreenIsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

} // namespace

TEST(PresetsPanelOnScreen, AGradientRowActivatesTheGradientToolAndASwatchSetsTheForeground)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(760, 900, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    const QString file = dir.filePath("screen.png");

    // The libraries the program finds in its data folder under the test's home.
    const std::filesystem::path data = std::filesystem::path(dir.path().toStdString()) / ".local/share/local.tavrin";
    tavrin::paint::GradientColorStop from, to;
    from.location = 0;
    from.color = tavrin::core::RGBAColor{1, 0, 0, 1};
    to.location = 1;
    to.color = tavrin::core::RGBAColor{0, 0, 1, 1};
    const tavrin::paint::GradientDefinition copper(tavrin::core::Uuid::random(), "Copper", {from, to}, {}, false, false);
    tavrin::paint::GradientLibrary::write({tavrin::core::Uuid::random(), "Metals", {copper}, 0}, data / "Verlaeufe");
    tavrin::paint::SwatchSetLibrary::write(
        {tavrin::core::Uuid::random(),
         "Inks",
         {{tavrin::core::Uuid::random(), "Red", tavrin::core::RGBAColor{1, 0, 0, 1}, "RGB", false},
          {tavrin::core::Uuid::random(), "Green", tavrin::core::RGBAColor{0, 0.8f, 0, 1}, "RGB", false}},
         0},
        data / "Farbfelder");

    ProgramOnScreen tavrin;
    ASSERT_TRUE(tavrin.start(env));
    const QRect middle(700, 400, 200, 200);
    QImage shot = waitForScreen(env, file, [&](const QImage& s) { return whiteShare(s, middle) > 0.95; });
    ASSERT_GT(whiteShare(shot, middle), 0.95) << "no white canvas in the middle of the screen";

    // The palette starts on the move tool; the gradient tool's button is not selected.
    // The gradient group's button: below the move, selection, crop, eyedropper, brush and eraser groups.
    const QPoint gradientTool(121, 444);
    EXPECT_FALSE(presetsScreenIsSelectedBlue(shot, gradientTool));

    // The Gradients tab of the side bar (its tabs wrap onto two lines), then the gradient's row.
    ASSERT_TRUE(xdotool(env, {"mousemove", "1416", "162", "click", "1", "sleep", "0.8"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return presetsScreenIsRed(s.pixel(1265, 242)); });
    keepShot(shot, "presets-panel-gradients.png");
    ASSERT_TRUE(presetsScreenIsRed(shot.pixel(1265, 242))) << "no red start of the gradient's preview strip";
    ASSERT_TRUE(xdotool(env, {"mousemove", "1342", "242", "click", "1", "sleep", "0.8"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return presetsScreenIsSelectedBlue(s, gradientTool); });
    keepShot(shot, "presets-panel-gradient-tool.png");
    EXPECT_TRUE(presetsScreenIsSelectedBlue(shot, gradientTool)) << "the gradient tool is not the active tool";

    // The Swatches tab on the second line of tabs, then the red swatch: the foreground well turns red.
    const QPoint foreground(113, 883);
    EXPECT_FALSE(presetsScreenIsRed(shot.pixel(foreground)));
    ASSERT_TRUE(xdotool(env, {"mousemove", "1300", "190", "click", "1", "sleep", "0.8"}));
    ASSERT_TRUE(xdotool(env, {"mousemove", "1272", "244", "click", "1", "sleep", "0.8"}));
    shot = waitForScreen(env, file, [&](const QImage& s) { return presetsScreenIsRed(s.pixel(foreground)); });
    keepShot(shot, "presets-panel-swatch.png");
    EXPECT_TRUE(presetsScreenIsRed(shot.pixel(foreground))) << "the foreground colour is not the swatch's red";

    EXPECT_TRUE(tavrin.stop());
}
