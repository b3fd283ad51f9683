// Speed of live editing: a burst of ten models handed to a live edit while
// its first raster runs (awaited until the edit is idle) against two plain
// sequential rasters of the same paragraph, which is what a burst should
// cost: the raster running plus one for the newest model.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Features/Text/Editing/LiveContentEdit.h"
#include "Features/Text/Model/ContentRasterGrid.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::text;

namespace {

void liveBenchApplication()
{
    static int argc = 1;
    static char name[] = "YandelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QGuiApplication app(argc, argv);
    }
}

TextLayerModel liveBenchParagraph(int variant)
{
    const std::string words = "The quick brown fox jumps over the lazy dog and keeps running far away. ";
    std::string text;
    while (text.size() < 400) text += words;
    text = text.substr(0, 399) + char('a' + variant % 26);
    TextLayerModel m;
    m.text = text;
    m.kind = TextLayerModel::Kind::paragraph;
    m.boxWidth = 600;
    m.boxHeight = 400;
    m.size = 48;
    m.transform = ContentMatrix::translation({1000, 1000});
    return m;
}

HistoryMemoryPool& liveBenchPool()
{
    static HistoryMemoryPool pool(std::uint64_t(16) << 30);
    return pool;
}

void BM_TwoRasters(benchmark::State& state)
{
    liveBenchApplication();
    const CanvasInfo canvas({4000, 3000}, ColorProfile::sRGB(), 72);
    const TextLayerModel first = liveBenchParagraph(0), last = liveBenchParagraph(9);
    for (auto _ : state) {
        TileGrid a = runSync(ContentRaster::grid(first, canvas));
        TileGrid b = runSync(ContentRaster::grid(last, canvas));
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_TwoRasters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveEditBurst_10(benchmark::State& state)
{
    liveBenchApplication();
    const TextLayerModel original = liveBenchParagraph(25);
    LayerNode node(LayerID::make(), "Text", LayerKind::content(content(original)));
    LayerPixelMap pixels;
    pixels[node.id] = LayerPixels::emptyColor();
    DocumentState document(CanvasInfo({4000, 3000}, ColorProfile::sRGB(), 72), {node}, pixels, std::nullopt,
                           node.id);
    const auto session = DocumentSession::make(std::move(document), nullptr, nullptr, nullptr, "Bench",
                                               &liveBenchPool());
    std::int64_t passes = 0;
    for (auto _ : state) {
        auto edit = std::make_shared<TextLiveEdit>(session, node.id, original, original, false,
                                                   LayerTreePosition::top(),
                                                   LocalizedString("Text", "text.undo.edit", "Edit Text"),
                                                   "textformat", nullptr);
        edit->naming = [&passes](const TextLayerModel&, const std::optional<TextLayerModel>&,
                                 const std::optional<std::string>&) {
            ++passes;
            return std::optional<std::string>();
        };
        edit->set(liveBenchParagraph(0));
        // Let the first pass start, then the burst arrives while it renders.
        QCoreApplication::processEvents();
        for (int i = 1; i < 10; ++i) edit->set(liveBenchParagraph(i));
        while (edit->isRendering()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        (void)edit->cancel();
        state.ResumeTiming();
    }
    state.counters["applied_per_burst"] = double(passes) / double(state.iterations());
}
BENCHMARK(BM_LiveEditBurst_10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
