// Speed of the selection tools' move drag: tracing the outline of a ragged
// ellipse at the scale the drag uses, on a canvas beyond 4096 pixels against
// one of 4096 (the trace follows the capped scale, not the canvas), and one
// update with its overlay while snapping to 500 layer edges against merely
// translating the same traced path.
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/History/HistoryMemoryPool.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/UserDefaults.h"
#include "Features/Selection/Tools/SelectionMoveDrag.h"
#include "Features/Selection/Tools/SelectionSnapping.h"

#include <QCoreApplication>
#include <QTransform>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

using namespace tavrin;

namespace {

void dorvikToolsBenchApplication()
{
    static int argc = 1;
    static char name[] = "DorvikBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        static QCoreApplication app(argc, argv);
    }
}

/// An ellipse filling most of the canvas whose edge wobbles by a few percent.
core::TileGrid raggedEllipseMask(core::PixelSize canvas)
{
    QPainterPath path;
    const double cx = double(canvas.width) / 2, cy = double(canvas.height) / 2;
    const double rx = cx * 0.9, ry = cy * 0.9;
    constexpr int corners = 2000;
    for (int i = 0; i < corners; ++i) {
        const double t = 2 * std::numbers::pi * i / corners;
        const double wobble = 1 + 0.03 * std::sin(37 * t) + 0.02 * std::sin(113 * t);
        const QPointF p(cx + rx * wobble * std::cos(t), cy + ry * wobble * std::sin(t));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return core::MaskOps::fillSync(path, true, canvas);
}

void BM_SelectionOutlineTrace(benchmark::State& state, std::int64_t width, std::int64_t height)
{
    dorvikToolsBenchApplication();
    const core::PixelSize canvas{width, height};
    const core::TileGrid mask = raggedEllipseMask(canvas);
    const double scale = selection::SelectionMoveDrag::outlineScale(canvas);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::runSync(core::MaskOps::contour(mask, scale, core::PixelRect(canvas))));
}

const bool outlineTraceRegistered = [] {
    benchmark::RegisterBenchmark("BM_SelectionOutlineTrace/10000x3000", BM_SelectionOutlineTrace, 10000, 3000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_SelectionOutlineTrace/4096x1229", BM_SelectionOutlineTrace, 4096, 1229)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

/// Just enough of a canvas for a move drag: a document, settings and a view at zoom 1.
class DragBenchContext : public core::ToolContext {
public:
    explicit DragBenchContext(std::shared_ptr<core::DocumentSession> session) : session_(std::move(session))
    {
        view_.configure({2000, 2000}, 1, {4096, 1229});
        view_.setZoom(1);
    }
    core::DocumentEditing& document() override { return *session_; }
    core::ColorState& colors() override { throw std::logic_error("no colours"); }
    core::ViewportModel& viewport() override { return view_; }
    core::SettingsStore& settings() override { return settings_; }
    core::FeatureRegistry& registry() override { throw std::logic_error("no registry"); }
    void setNeedsOverlayUpdate() override {}
    std::shared_ptr<core::StrokeSession> beginStroke(const core::BrushStrokeStyle&, const core::StrokeTarget&) override
    {
        throw std::logic_error("no strokes");
    }
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    core::PointF documentPoint(core::PointF p) override { return p; }
    core::PointF viewPoint(core::PointF p) override { return p; }
    void showCanvasAccessory(const core::ViewRequest&, const core::RectF&) override {}
    void removeCanvasAccessory(const std::string&) override {}
    void showHUD(const core::LocalizedString&) override {}
    void report(const std::exception&) override {}
    void pushTemporaryTool(const std::string&) override {}
    void popTemporaryTool() override {}
    core::Task<void> perform(std::string) override { co_return; }

private:
    std::shared_ptr<core::DocumentSession> session_;
    std::unique_ptr<core::UserDefaults> defaults_ = core::UserDefaults::temporary();
    core::SettingsStore settings_{*defaults_};
    core::ViewportModel view_;
};

/// A move drag of the ragged ellipse that has started moving and holds its traced outline.
struct DragBenchRig {
    std::shared_ptr<core::DocumentSession> session;
    std::unique_ptr<DragBenchContext> context;
    std::shared_ptr<selection::SelectionMoveDrag> drag;

    DragBenchRig()
    {
        static core::HistoryMemoryPool pool(std::uint64_t(1) << 30);
        const core::PixelSize canvas{4096, 1229};
        core::TileGrid mask = raggedEllipseMask(canvas);
        const core::PixelRect bounds = *core::runSync(core::MaskOps::exactBounds(mask, core::PixelRect(canvas)));
        core::DocumentState state(core::CanvasInfo(canvas, {}, 72), {}, {}, core::Selection(mask, bounds));
        session = core::DocumentSession::make(state, nullptr, nullptr, nullptr, "Bench", &pool);
        context = std::make_unique<DragBenchContext>(session);
        drag = selection::SelectionMoveDrag::make({2048, 614}, *context);
        drag->update({2060, 620}, 0, *context);
        while (!drag->outline()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::vector<double> edges;
        for (int i = 0; i < 500; ++i) edges.push_back(8.0 * i);
        drag->snap()->engine.layerEdgesX = edges;
        drag->snap()->engine.layerEdgesY = edges;
    }
};

void BM_SelectionDragUpdate(benchmark::State& state)
{
    dorvikToolsBenchApplication();
    DragBenchRig rig;
    double x = 2060;
    for (auto _ : state) {
        x = x > 2500 ? 2060 : x + 1.5;
        rig.drag->update({x, 620}, 0, *rig.context);
        benchmark::DoNotOptimize(rig.drag->overlay(*rig.context));
    }
}
BENCHMARK(BM_SelectionDragUpdate)->Unit(benchmark::kMicrosecond);

void BM_PathTranslate(benchmark::State& state)
{
    dorvikToolsBenchApplication();
    DragBenchRig rig;
    const QPainterPath outline = *rig.drag->outline();
    int dx = 0;
    for (auto _ : state) {
        dx = (dx + 1) % 400;
        benchmark::DoNotOptimize(QTransform::fromTranslate(dx, 6).map(outline));
    }
}
BENCHMARK(BM_PathTranslate)->Unit(benchmark::kMicrosecond);

} // namespace
