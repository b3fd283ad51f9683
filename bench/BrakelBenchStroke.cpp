// Speed of the stroke engine: dab placement and rasterisation against a plain
// stamp blend, the merge of a finished stroke, and one pointer sample up to
// the display event that names its tiles.
#include "Core/Painting/BrushStrokeSession.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tavrin::core;

namespace {

struct Doc {
    DocumentState state;
    LayerID layer;
};

Doc layerDoc(std::int64_t side)
{
    LayerNode node(LayerID::make(), "layer", LayerKind::pixel());
    std::unordered_map<LayerID, LayerPixels> pixels;
    pixels[node.id] = LayerPixels::emptyColor();
    const LayerID id = node.id;
    return {DocumentState(CanvasInfo(PixelSize{side, side}, {}, 72), {node}, pixels), id};
}

BrushStrokeStyle softRound(float diameter, float spacing)
{
    BrushStrokeStyle style;
    style.tip.diameter = diameter;
    style.tip.hardness = 0;
    style.tip.spacing = spacing;
    style.source = StrokeSource::color(RGBAColor{0.1f, 0.3f, 0.8f, 1});
    return style;
}

PointerSample sampleAt(double x, double y)
{
    PointerSample s;
    s.location = {x, y};
    return s;
}

// A 2,000 px stroke across the middle of a 4096 × 4096 layer, one sample every 4 px.
constexpr double strokeStart = 1000, strokeLength = 2000, strokeY = 2048.3;

class CountingHost : public StrokeHost {
public:
    explicit CountingHost(DocumentState state) : state(std::move(state)) {}
    void commitSynchronously(DocumentState, const std::string&, const std::optional<std::string>&, HistoryKind,
                             std::shared_ptr<const ActionStep>) override {}
    void strokeFinished(const ActiveStroke&) override {}
    bool strokeEndMayWaitForDisplay() const override { return false; }
    bool isDisplayCatchingUp() const override { return false; }
    Task<void> waitUntilDisplayCaughtUp(std::chrono::milliseconds) override { co_return; }
    const DocumentState& strokeDocumentState() const override { return state; }
    bool isActiveStroke(const ActiveStroke& stroke) const override { return &stroke == active; }
    void strokeDisplayChanged(TileCoordSet tiles) override { events += std::int64_t(tiles.size() > 0); }
    std::int64_t effectMarginTiles(const LayerID&, const DocumentState&) const override { return 0; }

    DocumentState state;
    const ActiveStroke* active = nullptr;
    std::int64_t events = 0;
};

void BM_StrokeSoftRound50(benchmark::State& state)
{
    const Doc doc = layerDoc(4096);
    const BrushStrokeStyle style = softRound(50, 0.1f);
    std::int64_t dabs = 0;
    for (auto _ : state) {
        BrushStrokeSession stroke(style, StrokeTarget::layerPixels(doc.layer), doc.state, {}, {}, {}, 1, false);
        for (double x = 0; x <= strokeLength; x += 4) stroke.add(sampleAt(strokeStart + x, strokeY));
        dabs = stroke.testingDabCount();
        benchmark::DoNotOptimize(stroke.liveOverlay().coverage.size());
    }
    state.counters["dabs"] = double(dabs);
    state.SetItemsProcessed(state.iterations() * dabs);
}

void BM_StampBaseline(benchmark::State& state)
{
    // The same 401 dab centres, each a plain blend of one precomputed 50 × 50
    // stamp into one flat coverage buffer: the floor for this work.
    constexpr int side = 50;
    std::vector<float> stamp(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float d = std::hypot(float(x) + 0.5f - 25, float(y) + 0.5f - 25) / 25;
            const float t = std::min(d, 1.0f);
            stamp[std::size_t(y * side + x)] = 1 - t * t * (3 - 2 * t);
        }
    const std::int64_t width = std::int64_t(strokeLength) + 2 * side, height = 2 * side;
    std::vector<float> coverage(std::size_t(width * height));
    std::int64_t dabs = 0;
    for (auto _ : state) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        dabs = 0;
        for (double x = 0; x <= strokeLength; x += 5) {
            const std::int64_t ox = std::int64_t(x) + side / 2, oy = side / 2;
            for (int y = 0; y < side; ++y) {
                float* row = coverage.data() + (oy + y) * width + ox;
                const float* s = stamp.data() + y * side;
                for (int i = 0; i < side; ++i) row[i] = row[i] + s[i] * (1 - row[i]);
            }
            ++dabs;
        }
        benchmark::DoNotOptimize(coverage.data());
        benchmark::ClobberMemory();
    }
    state.counters["dabs"] = double(dabs);
    state.SetItemsProcessed(state.iterations() * dabs);
}

void BM_StrokeMerge64Tiles(benchmark::State& state)
{
    const Doc doc = layerDoc(4096);
    BrushStrokeStyle style = softRound(2040, 1);
    style.tip.hardness = 0.5f;
    BrushStrokeSession stroke(style, StrokeTarget::layerPixels(doc.layer), doc.state, {}, {}, {}, 1, false);
    stroke.add(sampleAt(1024, 1024));
    const BrushStrokeSession::MergeJob job = stroke.mergeJob(doc.state, nullptr);
    for (auto _ : state) {
        TileGrid merged = job.run();
        benchmark::DoNotOptimize(merged.tiles().size());
    }
    state.counters["tiles"] = double(job.coords.size());
    state.SetItemsProcessed(state.iterations() * std::int64_t(job.coords.size()));
}

void BM_StrokeAddSampleToDisplayEvent(benchmark::State& state)
{
    const Doc doc = layerDoc(4096);
    auto host = std::make_shared<CountingHost>(doc.state);
    const BrushStrokeStyle style = softRound(50, 0.1f);
    std::unique_ptr<BrushStrokeSession> stroke;
    double x = 0;
    for (auto _ : state) {
        if (!stroke || x > 3000) {
            state.PauseTiming();
            stroke = std::make_unique<BrushStrokeSession>(style, StrokeTarget::layerPixels(doc.layer), doc.state, host,
                                                          AdjustmentResolver{}, LayerEffectResolver{}, 1, false);
            host->active = stroke.get();
            x = 500;
            state.ResumeTiming();
        }
        // A fast drag: one sample every 8 px, so each lays dabs.
        stroke->add(sampleAt(x, 1500 + 300 * std::sin(x / 200)));
        x += 8;
    }
    state.counters["events"] = double(host->events);
}

} // namespace

BENCHMARK(BM_StrokeSoftRound50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeMerge64Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrokeAddSampleToDisplayEvent)->Unit(benchmark::kMicrosecond);
