// Fill layers drawn by the program in a real window: a document written
// through the package writer holds the default gradient fill (black at the
// bottom edge, white at the top) and, over its right half, an orange solid
// fill. The screen must show the orange and, beside it, the grey the
// gradient's formula gives at each height of the canvas.
// TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshot there.
#include "Core/Editing/EditContext.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Layers/Content/GradientFillHandler.h"
#include "Features/Layers/Content/SolidFillModel.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using namespace tavrin;

constexpr std::int64_t fillScreenWidth = 600, fillScreenHeight = 400;
const QRgb fillScreenOrange = qRgb(255, 128, 0);

core::DocumentState fillScreenDocument()
{
    const core::PixelSize size{fillScreenWidth, fillScreenHeight};
    const core::CanvasInfo canvas(size, {}, 72);
    const core::DocumentState empty(canvas, {}, {});
    core::EditContext edit(empty, {}, {}, {});
    const layers::GradientFillModel gradient = layers::GradientFillModel::defaultModel();
    const layers::SolidFillModel solid{core::RGBAColor(1, 0.5f, 0, 1)};

    core::LayerNode gradientLayer(core::LayerID::make(), "Gradient Fill 1", core::LayerKind::content(gradient.content()));
    core::LayerNode solidLayer(core::LayerID::make(), "Color Fill 1", core::LayerKind::content(*solid.content()));
    solidLayer.mask = core::LayerMaskInfo{};
    const core::PixelRect right(fillScreenWidth / 2, 0, fillScreenWidth / 2, fillScreenHeight);
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    pixels[gradientLayer.id] = {core::runSync(layers::GradientFillHandler::grid(gradient, canvas, edit)), std::nullopt};
    pixels[solidLayer.id] = {solid.grid(),
                             core::TileGrid::mask(0).writing(core::MaskBuffer{
                                 right, std::vector<float>(std::size_t(right.width * right.height), 1.0f)})};
    return core::DocumentState(canvas, {gradientLayer, solidLayer}, pixels);
}

bool fillScreenNear(QRgb p, QRgb colour, int tolerance)
{
    return std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
           std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
}

/// The bounding rectangle of the shot's orange pixels, and how many there are.
std::pair<QRect, int> fillScreenOrangeArea(const QImage& shot)
{
    QRect area;
    int count = 0;
    // Left of the panels: the layers panel's thumbnail of the fill is orange too.
    const int panels = std::min(shot.width(), 1240);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < panels; ++x)
            if (fillScreenNear(shot.pixel(x, y), fillScreenOrange, 6)) {
                area = area.united(QRect(x, y, 1, 1));
                ++count;
            }
    return {area, count};
}

TEST(FillLayerScreen, TheProgramShowsTheGradientAndSolidFillAsTheirFormulasSay)
{
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Fills.tavdoc").toStdString();
    core::TavdocFormat::write(fillScreenDocument(), document);

    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(470, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    ProgramOnScreen program;
    ASSERT_TRUE(program.start(env, {QString::fromStdString(document.string())}));

    const QString file = dir.filePath("screen.png");
    QImage shot;
    std::pair<QRect, int> orange;
    // The canvas may come up tile by tile while the machine is busy: wait
    // until two shots in a row show the same orange area.
    QRect previous;
    shot = waitForScreen(
        env, file,
        [&](const QImage& s) {
            orange = fillScreenOrangeArea(s);
            const bool settled = orange.second > 2000 && orange.first == previous;
            previous = orange.first;
            return settled;
        },
        30000);
    ASSERT_FALSE(shot.isNull());
    keepShot(shot, "fill-layers.png");
    ASSERT_GT(orange.second, 2000) << "no orange solid fill on the screen";

    // The orange half spans the canvas's height; the gradient lies left of it.
    const QRect& area = orange.first;
    const int column = area.left() - std::max(4, area.width() / 10);
    ASSERT_GT(column, 0);
    for (const double f : {0.1, 0.25, 0.5, 0.75, 0.9}) {
        const int y = area.top() + int(std::lround(f * (area.height() - 1)));
        // Document row r = f × height shows 1 − (r + ½) / height: white at the top.
        const double row = f * double(fillScreenHeight);
        const int level = int(std::lround(255 * std::clamp(1 - (row + 0.5) / double(fillScreenHeight), 0.0, 1.0)));
        const QRgb seen = shot.pixel(column, y);
        EXPECT_TRUE(fillScreenNear(seen, qRgb(level, level, level), 10))
            << "at " << f << " of the height: " << qRed(seen) << ", " << qGreen(seen) << ", " << qBlue(seen)
            << " instead of grey " << level;
    }

    ASSERT_TRUE(program.stop());
    xvfb.stop();
}

} // namespace
