// Adjustment layers of the effects package drawn by the program in a real
// window: a document written through the package writer holds one colour and
// five columns, four of them under a masked Brightness/Contrast, Levels,
// Exposure or Invert adjustment layer; the screen must show all five colours.
// The same for Hue/Saturation (colorize), Black & White, Gradient Map and
// Threshold, and for Curves, Shadows/Highlights and Color Lookup over a dark
// colour. TAVRIN_SCREEN_SHOTS=<folder> keeps the screenshots there.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Effects/Adjustments/ColorLookupDeviceLink.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/CurvesAdjustment.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using tavrin::tests::waitForScreen;
using tavrin::tests::keepShot;
using tavrin::tests::ProgramOnScreen;

using namespace tavrin;

constexpr std::int64_t adjustedColumnWidth = 160, adjustedCanvasHeight = 400;
constexpr std::array<float, 3> adjustedBaseColour{0.3f, 0.5f, 0.7f};

core::TileGrid columnMask(int column)
{
    const core::PixelRect rect(column * adjustedColumnWidth, 0, adjustedColumnWidth, adjustedCanvasHeight);
    return core::TileGrid::mask(0).writing(
        core::MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)});
}

struct AdjustedColumn {
    core::OpaqueContent content;
    std::array<float, 3> expected;
};

std::vector<AdjustedColumn> adjustedColumns()
{
    const auto through = [](const effects::ColorCube::Transfer& t) { return t(adjustedBaseColour); };
    effects::LevelsParameters levels;
    levels.master.inputWhite = 180;
    levels.red.gamma = 2;
    const effects::BrightnessContrastAdjustment brightness;
    const effects::LevelsAdjustment levelsType;
    const effects::ExposureAdjustment exposure;
    const effects::InvertAdjustment invert;
    return {
        {brightness.content({60, 40}), through(brightness.transfer({60, 40}))},
        {levelsType.content(levels), through(levelsType.transfer(levels))},
        {exposure.content({1, 0, 1}), through(exposure.transfer({1, 0, 1}))},
        {invert.content({}), through(invert.transfer({}))},
    };
}

core::DocumentState adjustedDocument(const std::vector<AdjustedColumn>& adjusted, const std::array<float, 3>& baseColour)
{
    const core::PixelSize size{adjustedColumnWidth * std::int64_t(adjusted.size() + 1), adjustedCanvasHeight};
    const core::PixelRect all(0, 0, size.width, size.height);
    core::LayerNode base(core::LayerID::make(), "Colour", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    const core::Float4 fill{baseColour[0], baseColour[1], baseColour[2], 1};
    pixels[base.id] = {core::TileGrid(core::TileFormat::rgba16Float)
                           .writing(core::RGBABuffer{all, std::vector<core::Float4>(std::size_t(size.width * size.height), fill)}),
                       std::nullopt};
    std::vector<core::LayerNode> layers{base};
    for (std::size_t i = 0; i < adjusted.size(); ++i) {
        core::LayerNode layer(core::LayerID::make(), adjusted[i].content.typeID,
                              core::LayerKind::adjustment(adjusted[i].content));
        layer.mask = core::LayerMaskInfo{};
        pixels[layer.id] = {std::nullopt, columnMask(int(i) + 1)};
        layers.push_back(layer);
    }
    return core::DocumentState(core::CanvasInfo(size, {}, 72), layers, pixels);
}

QRgb screenColour(const std::array<float, 3>& c)
{
    const auto level = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return qRgb(level(c[0]), level(c[1]), level(c[2]));
}

// Pixels of the shot (every second one each way) within `tolerance` levels of `colour`.
int pixelsNear(const QImage& shot, QRgb colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QRgb p = shot.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
                ++count;
        }
    return count;
}

/// Opens a document of the base colour with one masked adjustment layer per
/// column in the program under Xvfb and expects every column's colour on the
/// screen; `keepAs` names the screenshot kept for a person to look at.
void expectColumnsOnScreen(const std::vector<AdjustedColumn>& adjusted, const QString& keepAs,
                           const std::array<float, 3>& baseColour = adjustedBaseColour)
{
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Adjusted.tavdoc").toStdString();
    core::TavdocFormat::write(adjustedDocument(adjusted, baseColour), document);

    std::vector<QRgb> expected{screenColour(baseColour)};
    for (const AdjustedColumn& column : adjusted) expected.push_back(screenColour(column.expected));
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            ASSERT_GT(std::abs(qRed(expected[i]) - qRed(expected[j])) + std::abs(qGreen(expected[i]) - qGreen(expected[j]))
                          + std::abs(qBlue(expected[i]) - qBlue(expected[j])),
                      24)
                << "columns " << i << " and " << j << " must look different";

    tavrin::tests::VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(460, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    ProgramOnScreen program;
    ASSERT_TRUE(program.start(env, {QString::fromStdString(document.string())}));

    const QString file = dir.filePath("screen.png");
    const auto allShown = [&](const QImage& shot) {
        for (QRgb colour : expected)
            if (pixelsNear(shot, colour, 6) < 400) return false;
        return true;
    };
    const QImage shot = waitForScreen(env, file, allShown, 30000);
    ASSERT_FALSE(shot.isNull());
    keepShot(shot, keepAs);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_GE(pixelsNear(shot, expected[i], 6), 400)
            << "column " << i << ": no area of colour " << qRed(expected[i]) << ", " << qGreen(expected[i]) << ", "
            << qBlue(expected[i]);

    ASSERT_TRUE(program.stop());
    xvfb.stop();
}

/// A column of the base colour under `adjustment` with `parameters`, and the
/// colour that applying the adjustment to the base colour gives.
template <class A>
AdjustedColumn appliedColumn(const A& adjustment, const typename A::Parameters& parameters)
{
    const core::PixelRect one(0, 0, 1, 1);
    const core::Image pixel =
        core::Image::fromPixels({adjustedBaseColour[0], adjustedBaseColour[1], adjustedBaseColour[2], 1}, one);
    const std::vector<float> out = adjustment.apply(pixel, parameters, {}).render(one);
    return {adjustment.content(parameters), {out[0], out[1], out[2]}};
}

constexpr std::array<float, 3> toneBaseColour{0.12f, 0.2f, 0.3f};

// Shadows/Highlights of a flat colour: what it makes of a flat image of that colour.
std::array<float, 3> shadowsHighlightsOfFlat(const effects::ShadowsHighlightsParameters& p)
{
    const core::PixelRect canvas(0, 0, 8, 8);
    const auto flat = core::Image::solid({toneBaseColour[0], toneBaseColour[1], toneBaseColour[2], 1}).cropped(canvas.rectF());
    const core::FilterRenderContext context(1, 0, canvas.rectF(), core::AffineTransform::identity());
    const auto v = effects::ShadowsHighlightsAdjustment().apply(flat, p, context).render(core::PixelRect(4, 4, 1, 1));
    return {v[0], v[1], v[2]};
}

std::vector<AdjustedColumn> toneColumns()
{
    effects::CurvesParameters curves;
    curves.red = {{0, 0}, {64, 190}, {255, 255}};
    const effects::CurvesAdjustment curvesType;

    effects::ShadowsHighlightsParameters shadows;
    shadows.shadowsAmount = 80;
    shadows.shadowsTone = 60;
    const effects::ShadowsHighlightsAdjustment shadowsType;

    QFile profile(TAVRIN_RESOURCES "/../Tests/Fixtures/Effects/lcms-devicelink-plain-grid.icc");
    EXPECT_TRUE(profile.open(QIODevice::ReadOnly));
    const QByteArray bytes = profile.readAll();
    const auto table = effects::ColorLookupDeviceLink::table(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    EXPECT_TRUE(table);
    const effects::ColorLookupParameters lookup{"lcms-devicelink-plain-grid.icc", table ? table->size() : 0,
                                                table ? table->encoded() : std::string()};
    const effects::ColorLookupAdjustment lookupType;

    const auto through = [](const effects::ColorCube::Transfer& t) { return t(toneBaseColour); };
    return {
        {curvesType.content(curves), through(curvesType.transfer(curves))},
        {shadowsType.content(shadows), shadowsHighlightsOfFlat(shadows)},
        {lookupType.content(lookup), through(lookupType.transfer(lookup))},
    };
}

TEST(AdjustmentLayerScreen, TheProgramDrawsEachAdjustmentLayerOverItsColumn)
{
    expectColumnsOnScreen(adjustedColumns(), "tone-adjustment-layers.png");
}

TEST(AdjustmentLayerScreen, TheProgramDrawsColourAdjustmentLayersOverTheirColumns)
{
    effects::HueSaturationParameters colorize;
    colorize.colorize = true;
    colorize.colorizeHue = 0;
    colorize.colorizeSaturation = 60;
    effects::BlackWhiteParameters toned;
    toned.tint = true;
    effects::GradientMapParameters reversed;
    reversed.isReversed = true;
    expectColumnsOnScreen({appliedColumn(effects::HueSaturationAdjustment(), colorize),
                           appliedColumn(effects::BlackWhiteAdjustment(), toned),
                           appliedColumn(effects::GradientMapAdjustment(), reversed),
                           appliedColumn(effects::ThresholdAdjustment(), effects::ThresholdParameters{100})},
                          "colour-adjustment-layers.png");
}

// The Color Lookup layer carries the table of a device-link profile.
TEST(AdjustmentLayerScreen, TheProgramDrawsCurvesShadowsHighlightsAndLookupLayers)
{
    expectColumnsOnScreen(toneColumns(), "tone-lookup-layers.png", toneBaseColour);
}

} // namespace
