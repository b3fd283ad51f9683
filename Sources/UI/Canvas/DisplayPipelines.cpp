#include "UI/Canvas/DisplayPipelines.h"

#include "Core/Support/Diagnostics.h"
#include "UI/Canvas/DemoReport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tavrin::ui {

namespace DisplayShading {

float checkerValue(double x, double y, float checker)
{
    const double side = std::max(1.0, double(checker));
    const auto cx = std::int64_t(std::floor(x / side)), cy = std::int64_t(std::floor(y / side));
    return ((cx + cy) % 2 == 0) ? 1.0f : 0.8f;
}

bool showsGrid(float zoom, float gridMinZoom) { return gridMinZoom > 0 && zoom >= gridMinZoom; }

bool usesNearest(double zoom, bool pixelExact) { return zoom >= 2 || pixelExact; }

} // namespace DisplayShading

namespace {

void drawChecker(QPainter& painter, const QRectF& target, const DisplayUniforms& u)
{
    // One period of the pattern as a brush; its origin at the drawable's
    // corner keeps the squares still while the document scrolls under them.
    const int side = std::max(1, int(std::floor(std::max(1.0f, u.checker))));
    QImage cell(2 * side, 2 * side, QImage::Format_RGB32);
    cell.fill(QColor::fromRgbF(1, 1, 1));
    const QColor dark = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    for (int y = 0; y < 2 * side; ++y)
        for (int x = 0; x < 2 * side; ++x)
            if ((x / side + y / side) % 2 == 1) cell.setPixelColor(x, y, dark);
    QBrush brush(cell);
    painter.save();
    painter.setBrushOrigin(0, 0);
    painter.fillRect(target, brush);
    painter.restore();
}

void drawTile(QPainter& painter, const QRectF& target, const QRectF& docTarget, const QImage& image,
              const QRectF& source, const DisplayUniforms& u)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, u.nearest <= 0.5f);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target, image, source);
    if (DisplayShading::showsGrid(u.zoom, u.gridMinZoom)) {
        // The first drawable pixel along the left and top edge of every
        // document pixel, mixed 45 % of the way towards a mid grey.
        const QColor grid = QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.45f);
        const double zoom = u.zoom;
        const double x0 = std::ceil(docTarget.left()), x1 = docTarget.right();
        const double y0 = std::ceil(docTarget.top()), y1 = docTarget.bottom();
        const double sx = target.width() / std::max(1e-9, docTarget.width());
        const double sy = target.height() / std::max(1e-9, docTarget.height());
        for (double x = x0; x < x1; x += 1) {
            const double vx = std::floor(target.left() + (x - docTarget.left()) * sx);
            painter.fillRect(QRectF(vx, target.top(), 1, target.height()), grid);
        }
        for (double y = y0; y < y1; y += 1) {
            const double vy = std::floor(target.top() + (y - docTarget.top()) * sy);
            painter.fillRect(QRectF(target.left(), vy, target.width(), 1), grid);
        }
        (void)zoom;
    }
    painter.restore();
}

struct WarmupState {
    // Guards the three sets below; the condition variable wakes a renderer
    // waiting for a warm-up thread's result.
    std::mutex lock;
    std::condition_variable finished;
    std::set<std::uint64_t> started;
    std::map<std::uint64_t, Pipelines> done;
    std::set<std::uint64_t> failed;
    std::int64_t compiles = 0;
};

WarmupState& warmup()
{
    static WarmupState state;
    return state;
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

std::string millisText(std::chrono::steady_clock::duration d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

std::optional<Pipelines> compile(const std::shared_ptr<DisplayDevice>& device)
{
    const auto begin = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(warmup().lock);
        ++warmup().compiles;
    }
    if (!device || !device->isAvailable()) {
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::fault,
                                   "Shader-Kompilierung fehlgeschlagen: Das Anzeigegerät ist nicht verfügbar.");
        return std::nullopt;
    }
    // The self-check: the checker function must give its two greys.
    QImage probe(2, 1, QImage::Format_RGB32);
    {
        QPainter painter(&probe);
        DisplayUniforms u;
        u.checker = 1;
        drawChecker(painter, QRectF(0, 0, 2, 1), u);
    }
    if (probe.pixelColor(0, 0) == probe.pixelColor(1, 0)) {
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::fault,
                                   "Shader-Kompilierung fehlgeschlagen: Das Schachbrett wird nicht gezeichnet.");
        return std::nullopt;
    }
    const std::string elapsed = millisText(std::chrono::steady_clock::now() - begin);
    const bool main = onMainThread();
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::info,
                               "Shader zur Laufzeit kompiliert: " + elapsed + " (Main-Thread " +
                                   (main ? "true" : "false") + ")");
    DemoReport::append("shader makeLibrary " + elapsed + " (Main-Thread " + (main ? "true" : "false") + ")");
    Pipelines p;
    p.checker = &drawChecker;
    p.tile = &drawTile;
    p.linear = {SamplerFilter::linear, SamplerFilter::linear, SamplerFilter::linear};
    p.nearest = {SamplerFilter::linear, SamplerFilter::nearest, SamplerFilter::linear};
    return p;
}

void store(std::uint64_t id, const std::optional<Pipelines>& result)
{
    WarmupState& s = warmup();
    std::lock_guard guard(s.lock);
    if (result)
        s.done[id] = *result;
    else
        s.failed.insert(id);
    s.finished.notify_all();
}

} // namespace

void PipelineWarmup::start(const std::shared_ptr<DisplayDevice>& device)
{
    if (!device) return;
    const std::uint64_t id = device->registryID();
    {
        std::lock_guard guard(warmup().lock);
        if (!warmup().started.insert(id).second) return;
    }
    std::thread([device, id] { store(id, compile(device)); }).detach();
}

std::optional<Pipelines> PipelineWarmup::take(const std::shared_ptr<DisplayDevice>& device)
{
    if (!device) return std::nullopt;
    const std::uint64_t id = device->registryID();
    WarmupState& s = warmup();
    {
        std::unique_lock guard(s.lock);
        if (s.started.count(id)) {
            const auto begin = std::chrono::steady_clock::now();
            s.finished.wait(guard, [&] { return s.done.count(id) || s.failed.count(id); });
            const auto waited = std::chrono::steady_clock::now() - begin;
            if (waited > std::chrono::milliseconds(1))
                DemoReport::append("shader warten auf Vorwärmen " + millisText(waited));
            if (s.failed.count(id)) return std::nullopt;
            return s.done[id];
        }
        s.started.insert(id);
    }
    auto result = compile(device);
    store(id, result);
    return result;
}

std::int64_t PipelineWarmup::compileCount()
{
    std::lock_guard guard(warmup().lock);
    return warmup().compiles;
}

} // namespace tavrin::ui
