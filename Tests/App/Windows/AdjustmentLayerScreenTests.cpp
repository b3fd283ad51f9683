// Adjustment layers of the effects package drawn by the program in a real
// window: a document written through the package writer holds one colour and
// five columns, four of them under a masked Brightness/Contrast, Levels,
// Exposure or Invert adjustment layer; the screen must show all five colours.
// The same for Hue/Saturation (colorize), Black & White, Gradient Map and
// Threshold.
// Set TAVRIN_KEEP_SCREENSHOT to a file name to keep the last screenshot, or
// to a folder to keep each test's screenshot in it.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Effects/Adjustments/ColorToneAdjustments.h"
#include "Features/Effects/Adjustments/GradientMapAdjustment.h"
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"
#include "Features/Effects/Adjustments/PosterizeThreshold.h"
#include "Features/Effects/Adjustments/ToneAdjustments.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace {

using namespace tavrin;

constexpr std::int64_t adjustedColumnWidth = 160, adjustedCanvasHeight = 400, adjustedColumnCount = 5;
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

core::DocumentState adjustedDocument(const std::vector<AdjustedColumn>& adjusted)
{
    const core::PixelSize size{adjustedColumnWidth * adjustedColumnCount, adjustedCanvasHeight};
    const core::PixelRect all(0, 0, size.width, size.height);
    core::LayerNode base(core::LayerID::make(), "Colour", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    const core::Float4 fill{adjustedBaseColour[0], adjustedBaseColour[1], adjustedBaseColour[2], 1};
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
/// screen; `keepAs` names a file to keep the screenshot in when
/// TAVRIN_KEEP_SCREENSHOT names a folder.
void expectColumnsOnScreen(const std::vector<AdjustedColumn>& adjusted, const char* keepAs)
{
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Adjusted.tavdoc").toStdString();
    core::TavdocFormat::write(adjustedDocument(adjusted), document);

    std::vector<QRgb> expected{screenColour(adjustedBaseColour)};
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
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(TAVRIN_PROGRAM, {QString::fromStdString(document.string())});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString file = dir.filePath("screen.png");
    const auto allShown = [&](const QImage& shot) {
        for (QRgb colour : expected)
            if (pixelsNear(shot, colour, 6) < 400) return false;
        return true;
    };
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        shot = tavrin::tests::grabScreen(env, file);
        if (!shot.isNull() && allShown(shot)) break;
        QThread::msleep(250);
    }
    ASSERT_FALSE(shot.isNull());
    if (qEnvironmentVariableIsSet("TAVRIN_KEEP_SCREENSHOT")) {
        const QString keep = qEnvironmentVariable("TAVRIN_KEEP_SCREENSHOT");
        shot.save(keepAs && QFileInfo(keep).isDir() ? QDir(keep).filePath(keepAs) : keep);
    }
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_GE(pixelsNear(shot, expected[i], 6), 400)
            << "column " << i << ": no area of colour " << qRed(expected[i]) << ", " << qGreen(expected[i]) << ", "
            << qBlue(expected[i]);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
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

} // namespace
