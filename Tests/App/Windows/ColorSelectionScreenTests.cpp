// Select ▸ Grow in a real window: a document saved with a small selection
// inside a blue patch; after Grow the marching ants run along the patch's
// whole edge, where none ran before.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

namespace {

using namespace tavrin;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;
using tavrin::tests::waitForScreen;
using tavrin::tests::xdotool;

constexpr std::int64_t growScreenWidth = 600, growScreenHeight = 400;
const core::PixelRect growScreenPatch(150, 100, 300, 200);
const core::RGBAColor growScreenBlue(0.1f, 0.3f, 0.9f, 1);

core::DocumentState growScreenDocument()
{
    const core::PixelSize size{growScreenWidth, growScreenHeight};
    const core::CanvasInfo canvas(size, {}, 72);
    core::LayerNode layer(core::LayerID::make(), "Background", core::LayerKind::pixel());
    const core::PixelRect& p = growScreenPatch;
    core::TileGrid pixels = core::TileGrid::filled(core::RGBAColor::white, core::PixelRect(size))
                                .writing(core::RGBABuffer{p, core::PixelBuffer<core::Float4>(
                                                                 std::size_t(p.width * p.height),
                                                                 growScreenBlue.premultiplied())});
    std::unordered_map<core::LayerID, core::LayerPixels> map;
    map[layer.id] = {pixels, std::nullopt};
    const core::PixelRect small(280, 180, 40, 40);
    core::Selection selection(core::TileGrid::mask(0).writing(core::MaskBuffer{
                                  small, std::vector<float>(std::size_t(small.width * small.height), 1.0f)}),
                              small);
    return core::DocumentState(canvas, {layer}, map, selection, layer.id);
}

bool growScreenIsBlue(QRgb p)
{
    return std::abs(qRed(p) - 26) <= 12 && std::abs(qGreen(p) - 77) <= 14 && std::abs(qBlue(p) - 230) <= 14;
}

/// The bounding rectangle of the blue patch on the screen, left of the panels
/// (the layers panel's thumbnail and selected row are blue too).
QRect growScreenBlueArea(const QImage& shot)
{
    QRect area;
    const int panels = std::min(shot.width(), 1240);
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < panels; x += 2)
            if (growScreenIsBlue(shot.pixel(x, y))) area = area.united(QRect(x, y, 1, 1));
    return area;
}

/// Pixels along the patch's edge (a band of 3 pixels each side of it) that are
/// neither blue nor white nor the grey around the canvas: the ants.
int growScreenAntsOnEdge(const QImage& shot, const QRect& patch)
{
    int ants = 0;
    auto look = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= shot.width() || y >= shot.height()) return;
        const QRgb p = shot.pixel(x, y);
        const bool dark = qGray(p) < 60 && !growScreenIsBlue(p);
        ants += dark ? 1 : 0;
    };
    for (int d = -3; d <= 3; ++d) {
        for (int x = patch.left() + 10; x < patch.right() - 10; ++x) {
            look(x, patch.top() + d);
            look(x, patch.bottom() + d);
        }
        for (int y = patch.top() + 10; y < patch.bottom() - 10; ++y) {
            look(patch.left() + d, y);
            look(patch.right() + d, y);
        }
    }
    return ants;
}

TEST(ColorSelectionScreen, GrowFromTheSelectMenuSelectsTheWholePatch)
{
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Patch.tavdoc").toStdString();
    core::TavdocFormat::write(growScreenDocument(), document);

    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(520, 760, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    ProgramOnScreen program;
    ASSERT_TRUE(program.start(env, {QString::fromStdString(document.string())}));

    const QString file = dir.filePath("screen.png");
    QRect patch;
    QImage before = waitForScreen(
        env, file, [&](const QImage& s) { return (patch = growScreenBlueArea(s)).width() > 100; }, 30000);
    ASSERT_FALSE(before.isNull());
    ASSERT_GT(patch.width(), 100) << "no blue patch on the screen";
    keepShot(before, "issue-45-before-grow.png");
    const int antsBefore = growScreenAntsOnEdge(before, patch);

    // Select ▸ Grow: the menu through its mnemonic, then down past Deselect,
    // Inverse, Color Range… and Modify (Reselect is disabled and skipped).
    ASSERT_TRUE(xdotool(env, {"mousemove", QString::number(patch.center().x()), QString::number(patch.center().y()),
                              "sleep", "0.3", "key", "alt+s", "sleep", "0.8"}));
    keepShot(tavrin::tests::grabScreen(env, file), "issue-45-select-menu.png");
    ASSERT_TRUE(xdotool(env, {"key", "Down", "Down", "Down", "Down", "Down", "sleep", "0.3"}));
    keepShot(tavrin::tests::grabScreen(env, file), "issue-45-grow-item.png");
    ASSERT_TRUE(xdotool(env, {"key", "Return", "sleep", "0.5"}));

    int antsAfter = 0;
    const QImage after = waitForScreen(
        env, file, [&](const QImage& s) { return (antsAfter = growScreenAntsOnEdge(s, patch)) > 400; }, 20000);
    keepShot(after, "issue-45-after-grow.png");
    EXPECT_LT(antsBefore, 40) << "ants on the patch's edge before Grow";
    EXPECT_GT(antsAfter, 400) << "no ants along the patch's edge after Grow";

    ASSERT_TRUE(program.stop());
    xvfb.stop();
}

} // namespace
