// Curves, Shadows/Highlights and Color Lookup adjustment layers drawn by the
// program in a real window: a document written through the package writer
// holds one dark colour and four columns, three of them under a masked
// adjustment layer; the Color Lookup layer carries the table of a device-link
// profile. The screen must show all four colours.
// Set TAVRIN_KEEP_SCREENSHOT to a file name to keep the last screenshot.
#include "Core/IO/DocumentPackage.h"
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"
#include "Features/Effects/Adjustments/ColorLookupDeviceLink.h"
#include "Features/Effects/Adjustments/CurvesAdjustment.h"
#include "Features/Effects/Adjustments/ShadowsHighlightsAdjustment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

namespace {

using namespace tavrin;

constexpr std::int64_t toneColumnWidth = 200, toneCanvasHeight = 400, toneColumnCount = 4;
constexpr std::array<float, 3> toneBaseColour{0.12f, 0.2f, 0.3f};

core::TileGrid toneColumnMask(int column)
{
    const core::PixelRect rect(column * toneColumnWidth, 0, toneColumnWidth, toneCanvasHeight);
    return core::TileGrid::mask(0).writing(
        core::MaskBuffer{rect, std::vector<float>(std::size_t(rect.width * rect.height), 1.0f)});
}

struct ToneColumn {
    core::OpaqueContent content;
    std::array<float, 3> expected;
};

// Shadows/Highlights of a flat colour: what it makes of a flat image of that colour.
std::array<float, 3> shadowsHighlightsOfFlat(const effects::ShadowsHighlightsParameters& p)
{
    const core::PixelRect canvas(0, 0, 8, 8);
    const auto flat = core::Image::solid({toneBaseColour[0], toneBaseColour[1], toneBaseColour[2], 1}).cropped(canvas.rectF());
    const core::FilterRenderContext context(1, 0, canvas.rectF(), core::AffineTransform::identity());
    const auto v = effects::ShadowsHighlightsAdjustment().apply(flat, p, context).render(core::PixelRect(4, 4, 1, 1));
    return {v[0], v[1], v[2]};
}

std::vector<ToneColumn> toneColumns()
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

core::DocumentState toneDocument(const std::vector<ToneColumn>& columns)
{
    const core::PixelSize size{toneColumnWidth * toneColumnCount, toneCanvasHeight};
    const core::PixelRect all(0, 0, size.width, size.height);
    core::LayerNode base(core::LayerID::make(), "Colour", core::LayerKind::pixel());
    std::unordered_map<core::LayerID, core::LayerPixels> pixels;
    const core::Float4 fill{toneBaseColour[0], toneBaseColour[1], toneBaseColour[2], 1};
    pixels[base.id] = {core::TileGrid(core::TileFormat::rgba16Float)
                           .writing(core::RGBABuffer{all, std::vector<core::Float4>(std::size_t(size.width * size.height), fill)}),
                       std::nullopt};
    std::vector<core::LayerNode> layers{base};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        core::LayerNode layer(core::LayerID::make(), columns[i].content.typeID,
                              core::LayerKind::adjustment(columns[i].content));
        layer.mask = core::LayerMaskInfo{};
        pixels[layer.id] = {std::nullopt, toneColumnMask(int(i) + 1)};
        layers.push_back(layer);
    }
    return core::DocumentState(core::CanvasInfo(size, {}, 72), layers, pixels);
}

QRgb toneScreenColour(const std::array<float, 3>& c)
{
    const auto level = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return qRgb(level(c[0]), level(c[1]), level(c[2]));
}

// Pixels of the shot (every second one each way) within `tolerance` levels of `colour`.
int tonePixelsNear(const QImage& shot, QRgb colour, int tolerance)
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

TEST(ToneLookupLayerScreen, TheProgramDrawsCurvesShadowsHighlightsAndLookupLayers)
{
    const std::vector<ToneColumn> columns = toneColumns();
    QTemporaryDir dir;
    const std::filesystem::path document = dir.filePath("Tones.tavdoc").toStdString();
    core::TavdocFormat::write(toneDocument(columns), document);

    std::vector<QRgb> expected{toneScreenColour(toneBaseColour)};
    for (const ToneColumn& column : columns) expected.push_back(toneScreenColour(column.expected));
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
            if (tonePixelsNear(shot, colour, 6) < 400) return false;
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
    if (qEnvironmentVariableIsSet("TAVRIN_KEEP_SCREENSHOT")) shot.save(qEnvironmentVariable("TAVRIN_KEEP_SCREENSHOT"));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_GE(tonePixelsNear(shot, expected[i], 6), 400)
            << "column " << i << ": no area of colour " << qRed(expected[i]) << ", " << qGreen(expected[i]) << ", "
            << qBlue(expected[i]);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    xvfb.stop();
}

} // namespace
