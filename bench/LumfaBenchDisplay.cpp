// Speed of the display path after a one-dab change of the twenty-layer
// 2048 × 2048 document, viewed at zoom 1 through a 1600 × 1000 view: the
// renderer composites the dirty display tiles on its workers, builds their
// mips, prepares their images and installs them on the main thread. The
// baseline composites the same tiles straight with the compositor. Each
// iteration is timed by hand; p50, p95 and max go out as counters, since a
// frame budget is about the slow cases, not the mean.
// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/parallel_for.h>

#include "Core/Compositing/Compositor.h"
#include "TwentyLayerDocument.h"
#include "UI/Canvas/DisplayRenderer.h"
#include "UI/Canvas/DisplaySource.h"
#include "Core/Model/ViewportModel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::ui;

namespace {

using bench::kEdge;
using Document = bench::TwentyLayerDocument;

// A round dab of radius 20 centred in tile (3, 2), painted into layer 10.
DocumentState withDab(const Document& doc, float red)
{
    DocumentState state(CanvasInfo({kEdge, kEdge}, {}, 72), doc.layers, doc.pixels);
    const PixelRect rect(780, 540, 40, 40);
    RGBABuffer dab{rect, std::vector<Float4>(std::size_t(rect.width * rect.height))};
    for (std::int64_t y = 0; y < rect.height; ++y)
        for (std::int64_t x = 0; x < rect.width; ++x) {
            const double dx = double(x) - 19.5, dy = double(y) - 19.5;
            const float a = dx * dx + dy * dy <= 400 ? 1.0f : 0.0f;
            dab.pixels[std::size_t(y * rect.width + x)] = {red * a, 0.3f * a, (1 - red) * a, a};
        }
    const LayerID& id = doc.layers[10].id;
    state.pixels[id] = {state.pixels.at(id).color->writing(dab), std::nullopt};
    return state;
}

const TileCoordSet& dirtyTiles()
{
    static const TileCoordSet tiles{TileCoord(3, 2)};
    return tiles;
}

// A surface that shows nothing: the measured path ends at installation.
class NullSurface : public DisplaySurface {
public:
    bool isPaused() const override { return true; }
    void setPaused(bool) override {}
    bool hasWindow() const override { return false; }
    bool windowIsVisible() const override { return false; }
    bool windowOnScreen() const override { return false; }
    SizeF boundsSize() const override { return {1600, 1000}; }
    void draw() override {}
    bool present(std::shared_ptr<const DisplayFrame>, std::function<void()> c, std::function<void()>) override
    {
        c();
        return true;
    }
};

void reportDistribution(benchmark::State& state, std::vector<double>& millis)
{
    if (millis.empty()) return;
    std::sort(millis.begin(), millis.end());
    auto at = [&](double q) { return millis[std::min(millis.size() - 1, std::size_t(q * double(millis.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = millis.back();
}

void BM_DisplayDirtyTileAfterDab(benchmark::State& state)
{
    const Document& doc = Document::shared();
    const DocumentState a = withDab(doc, 1), b = withDab(doc, 0);
    DocumentDisplaySource source(a);
    ViewportModel viewport;
    viewport.setViewSize({1600, 1000});
    viewport.setOrigin({-200, -300});
    NullSurface surface;
    auto renderer = DisplayRenderer::make(DisplayDevice::systemDefault());
    renderer->session = &source;
    renderer->viewport = &viewport;
    renderer->view = &surface;
    auto settle = [&] {
        // Sleeps until the workers post their results, leaving the cores to them.
        while (renderer->isBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    renderer->scheduleComposite();
    settle();

    CanvasFrameRecorder recorder;
    CanvasFrameRecorder::current = &recorder;
    std::vector<double> millis;
    bool flip = false;
    for (auto _ : state) {
        source.setDocument(flip ? a : b);
        flip = !flip;
        const auto start = std::chrono::steady_clock::now();
        renderer->invalidate(dirtyTiles());
        settle();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        millis.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    CanvasFrameRecorder::current = nullptr;
    reportDistribution(state, millis);
    // Where the time goes, as means over the run: compositing and mips on the
    // workers, the hop back to the main thread, image preparation, installation.
    double compute = 0, hop = 0, prepare = 0, install = 0;
    int n = 0;
    for (const auto& c : recorder.composites) {
        if (!c.stages) continue;
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        compute += ms(c.stages->computeEnd - c.stages->computeStart);
        hop += ms(c.stages->resumedOnMain - c.stages->computeEnd);
        prepare += ms(c.stages->prepareEnd - c.stages->prepareStart);
        install += ms(c.finished - c.stages->prepareEnd);
        ++n;
    }
    if (n > 0) {
        state.counters["compute_ms"] = compute / n;
        state.counters["hop_ms"] = hop / n;
        state.counters["prepare_ms"] = prepare / n;
        state.counters["install_ms"] = install / n;
    }
}

void BM_DisplayCompositeBaseline(benchmark::State& state)
{
    const Document& doc = Document::shared();
    const DocumentState a = withDab(doc, 1), b = withDab(doc, 0);
    std::vector<double> millis;
    bool flip = false;
    for (auto _ : state) {
        const CompositeInputs inputs(flip ? a : b);
        flip = !flip;
        const auto start = std::chrono::steady_clock::now();
        for (const TileCoord& c : dirtyTiles()) {
            RGBABuffer out = Compositor::composite(inputs, CompositeSource::visible(), c.rect());
            benchmark::DoNotOptimize(out.pixels.data());
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        millis.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportDistribution(state, millis);
}

} // namespace

BENCHMARK(BM_DisplayDirtyTileAfterDab)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DisplayCompositeBaseline)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
