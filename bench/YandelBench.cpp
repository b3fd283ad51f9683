// Speed of the text library: drawing a paragraph of text into a layer's tiles
// against a filled rectangle with the same raster region, and measuring a
// point text against one plain Qt text layout of the same text and font.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Editing/EditContext.h"
#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/Engine/TextLayoutEngine.h"
#include "Features/Text/Handlers/ContentHandlerSupport.h"
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/Model/TextLayerModel.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::text;

namespace {

/// Fonts and edits need the application object (offscreen unless told otherwise).
void ensureTextApplication()
{
    static int argc = 1;
    static char name[] = "YandelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication app(argc, argv);
    }
}

std::string benchText(std::size_t length)
{
    const std::string words = "The quick brown fox jumps over the lazy dog and keeps running far away. ";
    std::string text;
    while (text.size() < length) text += words;
    return text.substr(0, length);
}

TextLayerModel paragraph400()
{
    TextLayerModel m;
    m.text = benchText(400);
    m.kind = TextLayerModel::Kind::paragraph;
    m.boxWidth = 600;
    m.boxHeight = 400;
    m.size = 48;
    m.transform = ContentMatrix::translation({1000, 1000});
    return m;
}

DocumentState benchCanvas()
{
    return DocumentState(CanvasInfo({4000, 3000}, ColorProfile::sRGB(), 72), {}, {});
}

void BM_TextRaster_Paragraph400(benchmark::State& state)
{
    ensureTextApplication();
    const DocumentState document = benchCanvas();
    const TextLayerModel model = paragraph400();
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        TileGrid grid = runSync(ContentHandlerSupport::rasterize(model, document.canvas, context));
        benchmark::DoNotOptimize(grid);
    }
    state.counters["region_px"] = double(rasterRegion(model, document.canvas)->size().pixelCount());
}
BENCHMARK(BM_TextRaster_Paragraph400)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeRaster_SameRegion(benchmark::State& state)
{
    ensureTextApplication();
    const DocumentState document = benchCanvas();
    // A filled rectangle whose raster region is the paragraph's.
    const PixelRect region = *rasterRegion(paragraph400(), document.canvas);
    ShapeLayerModel model;
    model.width = double(region.width - 6);
    model.height = double(region.height - 6);
    model.fill = RGBAColor{0.2f, 0.4f, 0.8f, 1};
    model.transform = ContentMatrix::translation({double(region.x + 3), double(region.y + 3)});
    for (auto _ : state) {
        EditContext context(document, {}, {}, {});
        TileGrid grid = runSync(ContentHandlerSupport::rasterize(model, document.canvas, context));
        benchmark::DoNotOptimize(grid);
    }
    state.counters["region_px"] = double(rasterRegion(model, document.canvas)->size().pixelCount());
}
BENCHMARK(BM_ShapeRaster_SameRegion)->Unit(benchmark::kMillisecond)->UseRealTime();

TextLayerModel point200()
{
    TextLayerModel m;
    m.text = benchText(200);
    m.size = 48;
    return m;
}

void BM_TextGeometry_Point200(benchmark::State& state)
{
    ensureTextApplication();
    const TextLayerModel model = point200();
    for (auto _ : state) benchmark::DoNotOptimize(TextLayoutEngine::geometry(model, false));
}
BENCHMARK(BM_TextGeometry_Point200)->Unit(benchmark::kMicrosecond);

void BM_QTextLayoutOnly_Point200(benchmark::State& state)
{
    ensureTextApplication();
    const TextLayerModel model = point200();
    QFont font = FontCatalog::resolve(model.font, model.size).font.font;
    font.setPixelSize(48);
    const QString text = QString::fromStdString(model.text);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(10'000'000);
        layout.endLayout();
        benchmark::DoNotOptimize(layout.boundingRect());
    }
}
BENCHMARK(BM_QTextLayoutOnly_Point200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
