// A layer with the four default layer styles drawn by the program in a real
// window: a document written through the package writer holds a grey
// backdrop and a blue rectangle carrying a drop shadow, an outer glow, a
// stroke and a colour overlay. The screen must show the overlay's red on the
// rectangle, the stroke's red ring around it, the glow lightening the grey
// beyond the ring and the shadow darkening it below and to the right.
// Set TAVRIN_SCREEN_SHOTS to a folder to keep the screenshot.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Effects/Styles/LayerStyles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tavrin;

constexpr float styledBackdropGrey = 0.45f;

core::DocumentState styledScreenDocument()
{
    const core::PixelSize size{480, 320};
    const core::PixelRect all(0, 0, size.width, size.height);
    const core::PixelRect box(150, 100, 180, 120);
    core::LayerNode base(core::LayerID::make(), "Backdrop", core::LayerKind::pixel());
    core::LayerNode styled(core::LayerID::make(), "Styled", core::LayerKind::pixel());
    styled.effects = std::vector<core::OpaqueContent>{
        effects::DropShadowStyle().content({}), effects::OuterGlowStyle().content({}),
        effects::StrokeLayerStyle().content({}), effects::ColorOverlayStyle().content({})};
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    const core::Float4 grey{styledBackdropGrey, styledBackdropGrey, styledBackdropGrey, 1};
    pixels[base.id] = {core::TileGrid(core::TileFormat::rgba16Float)
                           .writing(core::RGBABuffer{all, std::vector<core::Float4>(std::size_t(size.width * size.height), grey)}),
                       std::nullopt};
    pixels[styled.id] = {core::TileGrid(core::TileFormat::rgba16Float)
                             .writing(core::RGBABuffer{box, std::vector<core::Float4>(std::size_t(box.width * box.height),
                                                                                      {0.1f, 0.3f, 0.9f, 1})}),
                         std::nullopt};
    return core::DocumentState(core::CanvasInfo(size, {}, 72), {base, styled}, pixels);
}

bool styledNear(QRgb p, int r, int g, int b, int tolerance)
{
    return std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
           std::abs(qBlue(p) - b) <= tolerance;
}

struct StyledScreenFindings {
    QRect overlay;       // the bounds of the overlay's colour
    int overlayPixels = 0;
    int strokePixels = 0;  // the stroke's red just outside the overlay
    int glowPixels = 0;    // warm and lighter than the backdrop (the default glow is faint)
    int shadowPixels = 0;  // grey darker than the backdrop, below and right
};

StyledScreenFindings styledFindings(const QImage& shot)
{
    StyledScreenFindings f;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (styledNear(shot.pixel(x, y), 217, 51, 51, 4)) {
                f.overlay = f.overlay.united(QRect(x, y, 1, 1));
                ++f.overlayPixels;
            }
    if (f.overlayPixels < 400) return f;
    const QRect around = f.overlay.adjusted(-40, -40, 40, 40).intersected(shot.rect());
    // The backdrop as shown, far beyond every style's reach.
    const int backdrop = qRed(shot.pixel(around.topLeft()));
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (f.overlay.contains(x, y)) continue;
            const QRgb p = shot.pixel(x, y);
            if (styledNear(p, 230, 26, 26, 6)) ++f.strokePixels;
            else if ((x < f.overlay.left() - 3 || y < f.overlay.top() - 3) && qRed(p) > backdrop &&
                     qRed(p) - qBlue(p) >= 4 && qRed(p) - qBlue(p) <= 60)
                ++f.glowPixels;  // beyond the 3-pixel stroke, away from the shadow
            else if (x > f.overlay.center().x() && y > f.overlay.bottom() && qRed(p) < backdrop - 10 &&
                     std::abs(qRed(p) - qGreen(p)) <= 12)
                ++f.shadowPixels;
        }
    return f;
}

TEST(StyledLayerScreen, TheProgramDrawsShadowGlowStrokeAndOverlayAroundTheLayer)
{
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Styled.tavdoc").toStdString();
    core::TavdocFormat::write(styledScreenDocument(), document);

    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(470, 700, "1400x900x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    tavrin::tests::ProgramOnScreen program;
    ASSERT_TRUE(program.start(env, {QString::fromStdString(document.string())}));

    const auto allShown = [](const QImage& shot) {
        const StyledScreenFindings f = styledFindings(shot);
        return f.overlayPixels >= 400 && f.strokePixels >= 200 && f.glowPixels >= 60 && f.shadowPixels >= 50;
    };
    const QImage shot = tavrin::tests::waitForScreen(env, dir.filePath("screen.png"), allShown, 30000);
    ASSERT_FALSE(shot.isNull());
    tavrin::tests::keepShot(shot, "styled-layer.png");
    const StyledScreenFindings f = styledFindings(shot);
    EXPECT_GE(f.overlayPixels, 400) << "the overlay's red on the layer";
    EXPECT_GE(f.strokePixels, 200) << "the stroke around it";
    EXPECT_GE(f.glowPixels, 60) << "the glow beyond the stroke";
    EXPECT_GE(f.shadowPixels, 50) << "the shadow below and to the right";

    EXPECT_TRUE(program.stop());
    xvfb.stop();
}

} // namespace
