// Speed of a live opacity scrub with the layers panel showing the changing
// layer as active (the header's percent field and the layer's row follow it)
// against the same scrub without a panel: 120 values on a 20-layer document,
// each followed by the event loop's turn, as a 60 Hz drag delivers them.
// A third run binds only the observable document model that the panel's list
// keeps, without any widget, to tell the model's share from the widgets'.
#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Testing/ProbeContexts.h"
#include "Features/Layers/Actions/InteractiveSession.h"
#include "Features/Layers/LayersPackage.h"
#include "Features/Layers/Panel/LayersPanel.h"

#include "Core/Support/UserDefaults.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace tavrin;
using namespace tavrin::core;
using namespace tavrin::layers;

namespace {

bool opacityBenchApplication()
{
    static int argc = 1;
    static char name[] = "VarnelBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: at exit Qt's own statics may already be gone.
        new QApplication(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

struct OpacityBenchDocument {
    std::vector<LayerNode> layers;
    std::shared_ptr<DocumentSession> session;

    OpacityBenchDocument()
    {
        static HistoryMemoryPool pool(std::uint64_t(64) << 30);
        for (int i = 0; i < 20; ++i) layers.emplace_back(LayerID::make(), "L" + std::to_string(i), LayerKind::pixel());
        std::unordered_map<LayerID, LayerPixels> pixels;
        for (const LayerNode& layer : layers) pixels[layer.id] = LayerPixels{};
        DocumentState state(CanvasInfo(PixelSize(256, 256), ColorProfile::sRGB(), 72), layers, std::move(pixels));
        state.setActiveLayer(layers[10].id);
        session = DocumentSession::make(std::move(state), nullptr, nullptr, nullptr, "Bench", &pool);
    }
};

void opacityBenchScrub(benchmark::State& state, bool withPanel, bool modelOnly = false)
{
    if (!opacityBenchApplication()) {
        state.SkipWithError("needs the widget application object");
        return;
    }
    OpacityBenchDocument document;
    auto registry = std::make_shared<FeatureRegistry>();
    LayersPackage::registerIn(*registry);
    MockCommandContext context(document.session.get(), registry);
    auto defaults = UserDefaults::temporary();
    std::unique_ptr<LayersPanel> panel;
    std::shared_ptr<DocumentModel> model;
    if (modelOnly) model = bindDocumentModel(document.session);
    if (withPanel) {
        panel = std::make_unique<LayersPanel>(context, nullptr, defaults.get());
        panel->resize(320, 800);
        panel->show();
    }
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    const LayerID target = document.layers[10].id;
    for (auto _ : state) {
        OpacityScrubber scrubber(document.session, std::vector<LayerID>{target});
        for (int k = 0; k < 120; ++k) {
            scrubber.update(float(std::abs(std::sin(k / 15.0)) * 0.8 + 0.2));
            QCoreApplication::processEvents();
        }
        state.PauseTiming();
        scrubber.cancel();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["values"] = 120;
}

void BM_OpacityScrub_PanelBound(benchmark::State& state)
{
    opacityBenchScrub(state, true);
}
BENCHMARK(BM_OpacityScrub_PanelBound)->Unit(benchmark::kMillisecond);

void BM_OpacityScrub_NoPanel(benchmark::State& state)
{
    opacityBenchScrub(state, false);
}
BENCHMARK(BM_OpacityScrub_NoPanel)->Unit(benchmark::kMillisecond);

void BM_OpacityScrub_ModelOnly(benchmark::State& state)
{
    opacityBenchScrub(state, false, true);
}
BENCHMARK(BM_OpacityScrub_ModelOnly)->Unit(benchmark::kMillisecond);

} // namespace
