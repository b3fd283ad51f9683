#include "Features/Layers/Debug/LayersProbe.h"

#include "Features/Layers/Actions/InteractiveSession.h"
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineModel.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerRowCell.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Support/Task.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Canvas/DemoReport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unordered_map>

namespace tavrin::layers {

namespace {

// ---------------------------------------------------------------- process-wide state (main thread only)

struct ProbeState {
    std::optional<bool> requested;
    bool started = false;
    bool measuring = false;
    std::unordered_map<const void*, std::int64_t> opacityControlBodies;
    std::unordered_map<const void*, std::int64_t> opacityValueBodies;
    std::vector<double> rowRefreshDurations;
};

ProbeState& probeState()
{
    static ProbeState state;
    return state;
}

double probeNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string probeFormat(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

const char* probeYesNo(bool value)
{
    return value ? "ja" : "nein";
}

void probeLine(const std::string& text)
{
    ui::DemoReport::append("layers-p2 " + text);
}

std::array<double, 3> probeLoad()
{
    std::array<double, 3> load{0, 0, 0};
    if (getloadavg(load.data(), 3) != 3) load = {0, 0, 0};
    return load;
}

core::Task<void> probeSleep(double seconds)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max<long long>(0, std::llround(seconds * 1000))));
    core::checkCancellation();
}

/// The main thread's busy spans, from its first event after a wait to the
/// event loop's next wait. The loop announces each wait; the wake-up is the
/// first event delivered after it (every event passes the application's filter).
class ProbeRunLoopSpans : public QObject {
public:
    struct Span {
        double start;
        double end;
    };
    std::vector<Span> spans;
    std::optional<double> wake;

    void start()
    {
        wake = probeNow();
        QCoreApplication::instance()->installEventFilter(this);
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        if (!dispatcher) return;
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (!wake) wake = probeNow();
        });
        blocking_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!wake) return;
            spans.push_back({*wake, probeNow()});
            wake.reset();
        });
    }
    void stop()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        QObject::disconnect(awake_);
        QObject::disconnect(blocking_);
    }
    ~ProbeRunLoopSpans() override { stop(); }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        if (!wake) wake = probeNow();
        return false;
    }

private:
    QMetaObject::Connection awake_;
    QMetaObject::Connection blocking_;
};

/// Paces `count` values at `hz` per second from a thread of its own and hands
/// each to `handler` on the main thread; the task ends after the last value.
core::Task<void> probeTicker(int count, double hz, std::function<void(int, double)> handler)
{
    if (count <= 0) co_return;
    auto done = std::make_shared<QTimer>();
    done->setSingleShot(true);
    // The handler refers to its caller's frame: values still queued when this
    // frame has gone are dropped.
    auto target = std::make_shared<std::function<void(int, double)>>(std::move(handler));
    const std::weak_ptr<std::function<void(int, double)>> weakTarget = target;
    QObject* receiver = QCoreApplication::instance();
    QPointer<QTimer> doneGuard(done.get());
    QThread* pacing = QThread::create([count, hz, weakTarget, receiver, doneGuard] {
        const double t = probeNow();
        for (int k = 0; k < count; ++k) {
            const double due = t + 0.02 + k / hz;
            const double wait = due - probeNow();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            const double posted = probeNow();
            QMetaObject::invokeMethod(
                receiver,
                [k, posted, count, weakTarget, doneGuard] {
                    const auto target = weakTarget.lock();
                    if (!target) return;
                    (*target)(k, posted);
                    if (k + 1 == count && doneGuard) doneGuard->start(0);
                },
                Qt::QueuedConnection);
        }
    });
    // The full name stays as the object name; the system's thread name holds 15 characters.
    pacing->setObjectName(QStringLiteral("local.tavrin.layers.p2probe"));
    QObject::connect(pacing, &QThread::finished, pacing, &QObject::deleteLater);
    pacing->start(QThread::TimeCriticalPriority);
    QTimer* timer = done.get();
    co_await qCoro(timer, &QTimer::timeout);
}

/// Lets the canvas finish its composites: until none came for 0.5 s (at most 20 s).
core::Task<void> probeSettle()
{
    ui::CanvasFrameRecorder recorder;
    ui::CanvasFrameRecorder* previous = ui::CanvasFrameRecorder::current;
    ui::CanvasFrameRecorder::current = &recorder;
    std::exception_ptr failure;
    try {
        const double deadline = probeNow() + 20;
        co_await probeSleep(0.3);
        std::optional<std::size_t> last;
        double changedAt = probeNow();
        while (probeNow() < deadline) {
            const std::size_t composites = recorder.composites.size();
            if (!last || *last != composites) {
                last = composites;
                changedAt = probeNow();
            }
            if (probeNow() - changedAt > 0.5) break;
            co_await probeSleep(0.05);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    ui::CanvasFrameRecorder::current = previous == &recorder ? nullptr : previous;
    if (failure) std::rethrow_exception(failure);
}

/// Makes `layer` the active (and only selected) layer without an undo step.
void probeActivate(core::DocumentSession& document, const core::LayerID& layer)
{
    core::DocumentState changed = document.state();
    changed.setActiveLayer(layer);
    if (auto view = LayerActions::viewState(changed, document.state())) document.setViewState(*view);
}

struct ProbeSettings {
    std::int64_t layer = 0;
    double seconds = 0;
    std::optional<std::string> only;
};

ProbeSettings probeSettings()
{
    core::UserDefaults& defaults = core::UserDefaults::standard();
    ProbeSettings settings;
    settings.layer = defaults.integerValue(QStringLiteral("QVLayersP2Layer"));
    settings.seconds = defaults.doubleValue(QStringLiteral("QVLayersP2Seconds"));
    if (auto only = defaults.stringValue(QStringLiteral("QVLayersP2Only"))) settings.only = only->toStdString();
    return settings;
}

core::Task<bool> probeWaitForTestDocument(QPointer<LayerOutlineController> controller)
{
    const char* report = std::getenv("QV_DEMO_REPORT");
    if (!report || !*report) co_return false;
    const QString path = QString::fromLocal8Bit(report);
    const double deadline = probeNow() + 180;
    while (probeNow() < deadline) {
        if (!controller || !controller->session()) co_return false;
        const auto session = controller->session();
        if (session->state().allNodes().size() > 19) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(QStringLiteral("w4 fertig")))
                co_return true;
        }
        co_await probeSleep(0.2);
    }
    co_return false;
}

/// One measurement; returns the busy time in ms per second.
core::Task<double> probeMeasure(std::string label, core::LayerID target, QPointer<LayerOutlineController> controller,
                                std::shared_ptr<core::DocumentSession> document, int values)
{
    ProbeState& state = probeState();
    const int n = values;
    LayerRowCell* row = controller ? controller->cell(target) : nullptr;
    const QPointer<LayerRowCell> rowGuard(row);
    const int rowBefore = row ? row->refreshCount : 0;
    auto otherRows = [&]() {
        int sum = 0;
        if (!controller || !controller->outline()) return sum;
        for (const core::LayerNode& node : document->state().allNodes()) {
            if (node.id == target) continue;
            LayerRowCell* cell = controller->cell(node.id);
            if (cell && cell->isVisible() && !cell->visibleRegion().isEmpty()) sum += cell->refreshCount;
        }
        return sum;
    };
    const int othersBefore = otherRows();
    const void* key = document.get();
    const std::int64_t controlBefore = LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityControl, key);
    const std::int64_t valueBefore = LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityValue, key);
    const bool targetActive = document->state().activeLayerID == target;
    QWidget* window = controller && controller->outline() ? controller->outline()->window() : nullptr;
    const bool windowVisible = window && window->isVisible() && !window->isMinimized();

    OpacityScrubber scrubber(document, std::vector<core::LayerID>{target});
    std::vector<double> posted(std::size_t(n), 0), started(std::size_t(n), 0), durations(std::size_t(n), 0);
    state.rowRefreshDurations.clear();
    state.measuring = true;
    ProbeRunLoopSpans spans;
    spans.start();
    const double tStart = probeNow();
    std::exception_ptr failure;
    double tEnd = tStart;
    try {
        std::function<void(int, double)> handler = [&](int k, double postedAt) {
            const double t0 = probeNow();
            scrubber.update(float(std::abs(std::sin(k / 15.0)) * 0.8 + 0.2));
            posted[std::size_t(k)] = postedAt;
            started[std::size_t(k)] = t0;
            durations[std::size_t(k)] = probeNow() - t0;
        };
        co_await probeTicker(n, 60, handler);
        tEnd = probeNow();
        co_await probeSleep(0.4);
    } catch (...) {
        failure = std::current_exception();
    }
    spans.stop();
    state.measuring = false;
    // The scrubbing leaves no trace: the layer gets its opacity back and no step remains.
    scrubber.cancel();
    if (failure) std::rethrow_exception(failure);

    std::vector<double> queue, update, idle;
    for (int k = 0; k < n; ++k) {
        const std::size_t i = std::size_t(k);
        queue.push_back((started[i] - posted[i]) * 1000);
        update.push_back(durations[i] * 1000);
        for (const auto& span : spans.spans)
            if (span.start <= started[i] && started[i] <= span.end) {
                idle.push_back((span.end - started[i]) * 1000);
                break;
            }
    }
    double busy = 0, longest = 0;
    for (const auto& span : spans.spans) {
        const double overlap = std::min(span.end, tEnd) - std::max(span.start, tStart);
        if (overlap <= 0) continue;
        busy += overlap;
        longest = std::max(longest, span.end - span.start);
    }
    const double perSecond = busy * 1000 / std::max(tEnd - tStart, 0.001);
    const double perValue = n > 0 ? busy * 1000 / n : 0;
    const int rowAfter = rowGuard ? rowGuard->refreshCount : 0;
    std::vector<double> refreshes;
    for (double d : state.rowRefreshDurations) refreshes.push_back(d * 1000);
    const bool rowBuilt = row != nullptr;
    using LayersPanelProbe::pct;
    probeLine(probeFormat(
        "%s: Zielebene aktiv %s, Zeile aufgebaut %s, Fenster sichtbar %s · Main-Queue p50 %.2f / p95 %.2f / max %.2f ms"
        " · update synchron p50 %.3f / p95 %.3f / max %.3f ms · Main-Thread bis Ruhe je Wert p50 %.2f / p95 %.2f / max"
        " %.2f ms (n=%d) · Main-Thread belegt %.1f ms/s (%.2f ms je Wert), längste Belegung %.1f ms",
        label.c_str(), probeYesNo(targetActive), probeYesNo(rowBuilt), probeYesNo(windowVisible), pct(queue, 0.5),
        pct(queue, 0.95), pct(queue, 1), pct(update, 0.5), pct(update, 0.95), pct(update, 1), pct(idle, 0.5),
        pct(idle, 0.95), pct(idle, 1), int(idle.size()), perSecond, perValue, longest * 1000));
    probeLine(probeFormat("%s: Zeilen-Aktualisierungen Zielzeile %d, andere Zeilen %d, Dauer p50 %.3f / max %.3f ms "
                          "(n=%d) · Kopf OpacityControl.body %d×, Deckkraft-Anzeige %d× (bei %d Werten)",
                          label.c_str(), rowBuilt && rowGuard ? rowAfter - rowBefore : 0, otherRows() - othersBefore,
                          pct(refreshes, 0.5), pct(refreshes, 1), int(refreshes.size()),
                          int(LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityControl, key) - controlBefore),
                          int(LayersPanelProbe::bodies(LayersPanelProbe::Body::opacityValue, key) - valueBefore), n));
    co_return perSecond;
}

void probeScrollAway(LayerOutlineController& controller, const core::LayerID& target)
{
    LayerOutlineView* outline = controller.outline();
    if (!outline || !outline->model()) return;
    const int n = outline->model()->rowCount();
    if (n <= 0) return;
    int r = -1;
    if (LayerItem* item = controller.item(target)) {
        const QModelIndex index = controller.itemModel().indexOf(item);
        if (index.isValid() && !index.parent().isValid()) r = index.row();
    }
    const bool last = r >= 0 ? r < n / 2 : n > 1;
    outline->scrollTo(outline->model()->index(last ? n - 1 : 0, 0));
}

core::Task<void> probeRun(QPointer<LayerOutlineController> controller)
{
    const bool found = co_await probeWaitForTestDocument(controller);
    std::shared_ptr<core::DocumentSession> document = controller ? controller->session() : nullptr;
    // Fewer than two top-level layers leave no changing layer below the top one.
    if (!found || !document || document->state().layers.size() < 2) {
        ui::DemoReport::append("layers-p2 abgebrochen: kein Testdokument (erwartet -QVW4Bench mit 20 Ebenen und "
                               "„w4 fertig“)");
        ui::DemoReport::append("layers-p2 fertig");
        co_return;
    }
    const ProbeSettings settings = probeSettings();
    const std::vector<core::LayerNode>& layers = document->state().layers;
    const int m = int(layers.size());
    const int index = LayersPanelProbe::layerIndex(settings.layer, m);
    const core::LayerID target = layers[std::size_t(index)].id;
    const core::LayerID other = layers.back().id;
    const int values = LayersPanelProbe::valueCount(settings.seconds);
    const auto load = probeLoad();
    LayerOutlineView* outline = controller->outline();
    QWidget* window = outline ? outline->window() : nullptr;
#ifdef NDEBUG
    const char* build = "Release";
#else
    const char* build = "Debug";
#endif
    probeLine(probeFormat("Start: Build %s, Last %.2f %.2f %.2f, Ebenen %d, Zielebene Index %d, Bedienfeld im Fenster "
                          "%s, Fenster sichtbar %s, Listenhöhe %.0f pt",
                          build, load[0], load[1], load[2], int(document->state().allNodes().size()), index,
                          probeYesNo(window && window != outline), probeYesNo(window && window->isVisible()),
                          outline ? double(outline->viewport()->height()) : 0.0));

    const std::vector<std::string> phases = LayersPanelProbe::phases(settings.only);
    std::vector<double> bound, uninvolved;
    try {
        for (int round = 1; round <= 3; ++round) {
            for (const std::string& phase : phases) {
                const bool isBound = phase == "gebunden";
                probeActivate(*document, isBound ? target : other);
                co_await probeSleep(0.3);
                if (!isBound && controller && controller->cell(target)) {
                    probeScrollAway(*controller, target);
                    co_await probeSleep(0.3);
                }
                co_await probeSettle();
                const double busy = co_await probeMeasure(phase + " #" + std::to_string(round), target, controller,
                                                          document, values);
                (isBound ? bound : uninvolved).push_back(busy);
            }
        }
    } catch (const std::exception& error) {
        probeLine(std::string("Fehler ") + error.what());
    } catch (...) {
        probeLine("Fehler (unbekannt)");
    }
    if (!bound.empty() && !uninvolved.empty()) {
        std::vector<double> differences;
        std::string joined;
        for (std::size_t i = 0; i < std::min(bound.size(), uninvolved.size()); ++i) {
            differences.push_back(bound[i] - uninvolved[i]);
            if (!joined.empty()) joined += " / ";
            joined += probeFormat("%.1f", differences.back());
        }
        std::vector<double> sorted = differences;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t count = sorted.size();
        const double median = count % 2 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2;
        probeLine(probeFormat("Anteil Bedienfeld (belegt gebunden − unbeteiligt, je Runde): %s ms/s · Median %.1f ms/s "
                              "= %.2f ms je Wert bei 60 Hz",
                              joined.c_str(), median, median / 60));
    }
    probeActivate(*document, other);
    const auto end = probeLoad();
    probeLine(probeFormat("fertig, Last %.2f %.2f %.2f", end[0], end[1], end[2]));
}

} // namespace

// ---------------------------------------------------------------- interface

bool LayersPanelProbe::isRequested()
{
    ProbeState& state = probeState();
    if (!state.requested)
        state.requested = QCoreApplication::arguments().contains(QStringLiteral("-QVLayersP2Probe"));
    return *state.requested;
}

void LayersPanelProbe::overrideRequested(std::optional<bool> requested)
{
    probeState().requested = requested;
}

void LayersPanelProbe::resetForTests()
{
    ProbeState& state = probeState();
    state.started = false;
    state.measuring = false;
    state.opacityControlBodies.clear();
    state.opacityValueBodies.clear();
    state.rowRefreshDurations.clear();
}

void LayersPanelProbe::noteBody(Body body, const void* document)
{
    if (!isRequested()) return;
    auto& counts = body == Body::opacityControl ? probeState().opacityControlBodies : probeState().opacityValueBodies;
    ++counts[document];
}

std::int64_t LayersPanelProbe::bodies(Body body, const void* document)
{
    const auto& counts =
        body == Body::opacityControl ? probeState().opacityControlBodies : probeState().opacityValueBodies;
    const auto found = counts.find(document);
    return found == counts.end() ? 0 : found->second;
}

bool LayersPanelProbe::measuring()
{
    return probeState().measuring;
}

std::vector<double>& LayersPanelProbe::rowRefreshDurations()
{
    return probeState().rowRefreshDurations;
}

void LayersPanelProbe::startIfRequested(LayerOutlineController& controller)
{
    ProbeState& state = probeState();
    if (!isRequested() || state.started || !controller.session()) return;
    state.started = true;
    core::startOnMain(probeRun(QPointer<LayerOutlineController>(&controller)));
}

int LayersPanelProbe::layerIndex(std::int64_t setting, int topLevelCount)
{
    const std::int64_t r = setting == 0 ? 10 : (setting < 2 ? 1 : setting);
    return int(std::min<std::int64_t>(topLevelCount - 2, r));
}

int LayersPanelProbe::valueCount(double seconds)
{
    if (seconds == 0 || std::isnan(seconds)) return 120;
    if (seconds >= 60) return 3600;
    return int(std::max(seconds, 0.5) * 60);
}

std::vector<std::string> LayersPanelProbe::phases(const std::optional<std::string>& only)
{
    if (!only) return {"gebunden", "unbeteiligt"};
    if (*only == "gebunden" || *only == "unbeteiligt") return {*only};
    return {};
}

double LayersPanelProbe::pct(std::vector<double> values, double fraction)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto n = std::int64_t(values.size());
    const auto index = std::clamp<std::int64_t>(std::int64_t(std::ceil(fraction * double(n))) - 1, 0, n - 1);
    return values[std::size_t(index)];
}

} // namespace tavrin::layers
