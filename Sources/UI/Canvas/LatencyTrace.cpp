#include "UI/Canvas/LatencyTrace.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::ui::LatencyTrace {

namespace {

using Clock = std::chrono::steady_clock;

const char* const stageNames[kStageCount] = {"received",  "handled",   "composite", "composited",
                                             "onMain",    "prepared",  "installed", "encoded",
                                             "paintStart", "paintEnd", "flushed"};

struct Mark {
    Stage stage;
    std::uint64_t sample;
    Clock::time_point at;
};

struct Sample {
    std::uint64_t number;
    std::uint64_t eventMillis;
    Clock::time_point at;
};

struct State {
    // Guards everything below: marks come from the main, worker and upload threads.
    std::mutex lock;
    std::uint64_t next = 1;
    std::vector<Sample> samples;
    std::vector<Mark> marks;
    bool writePending = false;
};

State& state()
{
    static auto* s = new State;
    return *s;
}

const char* path()
{
    static const char* p = [] {
        const char* v = std::getenv("QV_LATENCY_TRACE");
        return v && *v ? v : nullptr;
    }();
    return p;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const auto k = std::size_t(std::ceil(p * double(values.size())));
    return values[std::min(std::max<std::size_t>(k, 1) - 1, values.size() - 1)];
}

void write()
{
    std::vector<Sample> samples;
    std::vector<Mark> marks;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        samples.swap(s.samples);
        marks.swap(s.marks);
        s.writePending = false;
    }
    if (samples.empty()) return;
    std::FILE* file = std::fopen(path(), "a");
    if (!file) return;

    // Each sample's stages: the first mark of the stage at or after its
    // arrival that carries its number or a later one.
    std::vector<std::array<std::optional<double>, kStageCount>> table(samples.size());
    std::vector<double> windowDelay;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        table[i][0] = 0.0;
        for (const Mark& m : marks) {
            if (m.sample < sample.number || m.at < sample.at) continue;
            auto& slot = table[i][std::size_t(m.stage)];
            if (!slot) slot = millis(m.at - sample.at);
        }
        // Under X the event's time is the server's monotonic clock in
        // milliseconds, wrapped at 32 bits.
        const auto now = std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           sample.at.time_since_epoch())
                                           .count());
        const std::int64_t delay = std::int64_t(std::uint32_t(now - sample.eventMillis));
        if (sample.eventMillis && delay < 10000) windowDelay.push_back(double(delay));
    }

    std::fprintf(file, "# sample");
    for (const char* name : stageNames) std::fprintf(file, " %s", name);
    std::fprintf(file, "   (ms after received)\n");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::fprintf(file, "%llu", static_cast<unsigned long long>(samples[i].number));
        for (const auto& v : table[i]) {
            if (v)
                std::fprintf(file, " %.2f", *v);
            else
                std::fprintf(file, " -");
        }
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "# %zu samples; stage: since received p50/p95/max | since the stage before p50/p95/max (ms)\n",
                 samples.size());
    if (!windowDelay.empty())
        std::fprintf(file, "#   event->received %.2f/%.2f/%.2f\n", percentile(windowDelay, 0.5),
                     percentile(windowDelay, 0.95), percentile(windowDelay, 1));
    for (int k = 1; k < kStageCount; ++k) {
        std::vector<double> total, step;
        for (const auto& row : table) {
            if (!row[std::size_t(k)]) continue;
            total.push_back(*row[std::size_t(k)]);
            for (int j = k - 1; j >= 0; --j)
                if (row[std::size_t(j)]) {
                    step.push_back(*row[std::size_t(k)] - *row[std::size_t(j)]);
                    break;
                }
        }
        std::fprintf(file, "#   %-10s %6.2f/%6.2f/%6.2f | %6.2f/%6.2f/%6.2f (n=%zu)\n", stageNames[k],
                     percentile(total, 0.5), percentile(total, 0.95), percentile(total, 1), percentile(step, 0.5),
                     percentile(step, 0.95), percentile(step, 1), total.size());
    }
    std::fclose(file);
}

} // namespace

bool enabled() { return path() != nullptr; }

std::uint64_t received(std::uint64_t eventMillis)
{
    if (!enabled()) return 0;
    State& s = state();
    std::lock_guard guard(s.lock);
    const std::uint64_t number = s.next++;
    s.samples.push_back({number, eventMillis, Clock::now()});
    return number;
}

std::uint64_t newest()
{
    if (!enabled()) return 0;
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.next - 1;
}

void mark(Stage stage, std::uint64_t sample)
{
    if (!enabled() || sample == 0) return;
    State& s = state();
    std::lock_guard guard(s.lock);
    s.marks.push_back({stage, sample, Clock::now()});
}

void writeSoon()
{
    if (!enabled() || !QCoreApplication::instance()) return;
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        if (s.writePending) return;
        s.writePending = true;
    }
    // A second is ample for the stroke's last frames to show.
    QTimer::singleShot(1000, QCoreApplication::instance(), [] { write(); });
}

} // namespace tavrin::ui::LatencyTrace
