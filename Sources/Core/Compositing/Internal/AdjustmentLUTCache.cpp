// oneTBB first: Qt's `emit` macro breaks its headers.
#include <oneapi/tbb/task_arena.h>

#include "Core/Compositing/Internal/AdjustmentLUTCache.h"

#include "Core/Support/BudgetedCache.h"
#include "Core/Support/Diagnostics.h"

#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace tavrin::core {

bool operator==(const LUT3D& a, const LUT3D& b)
{
    if (a.n != b.n || a.isChannelCurves != b.isChannelCurves) return false;
    if (a.table == b.table) return true;
    if (!a.table || !b.table) return false;
    return *a.table == *b.table;
}

namespace AdjustmentLUTCache {
namespace {

// A bake under way; other threads asking for the same content wait for it.
struct Flight {
    // Guards `done`; waiters sleep on `condition` until the baker sets it.
    std::mutex lock;
    std::condition_variable condition;
    bool done = false;
};

struct State {
    /// The tables, one cost unit each; the oldest stored goes first.
    BudgetedCache<OpaqueContent, LUT3D> tables{
        CacheLimits{.budget = std::int64_t(capacity), .refreshOnHit = false}};
    // Guards `baking`. Held only for map operations, never while baking or
    // waiting, so different contents bake in parallel. The tables are asked
    // under it, so a request sees either a stored table or the bake that is
    // about to store it (a baker stores before it ends its flight).
    std::mutex lock;
    std::unordered_map<OpaqueContent, std::shared_ptr<Flight>> baking;
};

State& state()
{
    static State shared;
    return shared;
}

FilterRenderContext sampleContext(const PixelRect& extent)
{
    return FilterRenderContext(1, 0, extent.rectF(), AffineTransform::identity());
}

// Runs the adjustment over `samples` covering `extent` and renders the result
// back into the same layout; nullopt when the adjustment cannot read its
// parameters.
std::optional<std::vector<float>> runOver(std::vector<float> samples, const PixelRect& extent,
                                          const OpaqueContent& content, const Adjustment& type)
{
    // The render spreads over the worker threads. Isolated, so that while this
    // thread waits for it, it never picks up other work that could block on
    // the bake it is doing itself.
    return tbb::this_task_arena::isolate([&]() -> std::optional<std::vector<float>> {
        Image output;
        try {
            output = type.applyErased(Image::fromPixels(std::move(samples), extent), content, sampleContext(extent));
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return output.cropped(extent.rectF()).render(extent);
    });
}

// i/(n − 1) for i in 0 … n − 1, divided rather than stepped so that the
// last level is exactly 1.
std::vector<float> sampleLevels(std::int64_t n)
{
    std::vector<float> levels(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) levels[std::size_t(i)] = float(double(i) / double(n - 1));
    return levels;
}

LUT3D::Entry unpremultiplied(const float* p)
{
    const float a = p[3];
    if (a > 1e-6f) return {p[0] / a, p[1] / a, p[2] / a, 0};
    return {p[0], p[1], p[2], 0};
}

std::optional<LUT3D> bake(const OpaqueContent& content, const Adjustment& type, std::int64_t n)
{
    const std::int64_t count = n * n * n;
    std::vector<float> samples(std::size_t(count) * 4);
    const std::vector<float> levels = sampleLevels(n);
    float* s = samples.data();
    for (std::int64_t b = 0; b < n; ++b)
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r, s += 4) {
                s[0] = levels[std::size_t(r)];
                s[1] = levels[std::size_t(g)];
                s[2] = levels[std::size_t(b)];
                s[3] = 1;
            }
    // One image row per blue level.
    const PixelRect extent(0, 0, n * n, n);
    const auto rendered = runOver(std::move(samples), extent, content, type);
    if (!rendered) return std::nullopt;
    auto table = std::make_shared<std::vector<LUT3D::Entry>>(std::size_t(count));
    for (std::int64_t i = 0; i < count; ++i) (*table)[std::size_t(i)] = unpremultiplied(rendered->data() + i * 4);
    return LUT3D{n, std::move(table), false};
}

std::optional<LUT3D> bakeChannelCurves(const OpaqueContent& content, const Adjustment& type, std::int64_t n)
{
    struct Probe {
        std::int64_t x, y, z;
    };
    std::vector<float> samples(std::size_t(2 * n) * 4, 0.0f);
    for (std::int64_t i = 0; i < 2 * n; ++i) samples[std::size_t(i) * 4 + 3] = 1;
    const std::vector<float> levels = sampleLevels(n);
    for (std::int64_t i = 0; i < n; ++i) {
        float* p = samples.data() + i * 4;
        p[0] = p[1] = p[2] = levels[std::size_t(i)];
    }
    // Fixed pseudo-random probes: a colour whose channels are far apart tells
    // whether the output of one channel depends on the others.
    std::vector<Probe> probes;
    std::uint64_t rng = 0x9e3779b97f4a7c15ull;
    const auto next = [&] {
        rng = rng * 0x5851f42d4c957f2dull + 0x14057b7ef767814full;
        return std::int64_t((rng >> 33) % std::uint64_t(n));
    };
    const std::int64_t probeCount = std::min<std::int64_t>(n, 64);
    for (std::int64_t k = 0; k < probeCount; ++k) {
        Probe probe;
        probe.x = next();
        probe.y = next();
        probe.z = next();
        float* p = samples.data() + (n + k) * 4;
        p[0] = levels[std::size_t(probe.x)];
        p[1] = levels[std::size_t(probe.y)];
        p[2] = levels[std::size_t(probe.z)];
        probes.push_back(probe);
    }

    const PixelRect extent(0, 0, n, 2);
    const auto rendered = runOver(std::move(samples), extent, content, type);
    if (!rendered) return std::nullopt;

    auto curves = std::make_shared<std::vector<LUT3D::Entry>>(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) (*curves)[std::size_t(i)] = unpremultiplied(rendered->data() + i * 4);

    for (std::int64_t k = 0; k < probeCount; ++k) {
        const Probe& probe = probes[std::size_t(k)];
        const float* p = rendered->data() + (n + k) * 4;
        const float a = p[3];
        const float scale = a > 1e-6f ? 1.0f / a : 1.0f;
        const auto& cr = (*curves)[std::size_t(probe.x)];
        const auto& cg = (*curves)[std::size_t(probe.y)];
        const auto& cb = (*curves)[std::size_t(probe.z)];
        const float dr = std::fabs(p[0] * scale - cr[0]);
        const float dg = std::fabs(p[1] * scale - cg[1]);
        const float db = std::fabs(p[2] * scale - cb[2]);
        // A NaN anywhere must fail the check, so no fmax here.
        const bool nan = std::isnan(dr) || std::isnan(dg) || std::isnan(db);
        const float deviation = nan ? NAN : std::max({dr, dg, db});
        if (nan || deviation > 1.0f / 255.0f) {
            char number[64];
            std::snprintf(number, sizeof number, "%f", double(deviation) * 255.0);
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault,
                                 content.typeID + ": isChannelSeparable = true, aber nicht kanalweise (Abweichung "
                                     + number + "/255) – 65³-LUT");
            return std::nullopt;
        }
    }
    return LUT3D{n, std::move(curves), true};
}

std::optional<LUT3D> store(const OpaqueContent& key, std::optional<LUT3D> result)
{
    if (!result) return std::nullopt;
    return state().tables.insert(key, *std::move(result), 1, CacheConflict::keepExisting);
}

} // namespace

std::optional<LUT3D> lut(const OpaqueContent& content, const Adjustment& type, const CanvasInfo&)
{
    State& s = state();
    std::shared_ptr<Flight> flight;
    for (;;) {
        std::shared_ptr<Flight> other;
        {
            const std::lock_guard guard(s.lock);
            if (auto table = s.tables.find(content)) return table;
            if (const auto found = s.baking.find(content); found != s.baking.end()) {
                other = found->second;
            } else {
                flight = std::make_shared<Flight>();
                s.baking.emplace(content, flight);
            }
        }
        if (!other) break;
        std::unique_lock wait(other->lock);
        other->condition.wait(wait, [&] { return other->done; });
    }

    // Ends the flight however this function is left, so no waiter is left
    // behind and no stale entry in `baking` makes later requests wait.
    struct FlightEnd {
        State& s;
        const OpaqueContent& key;
        const std::shared_ptr<Flight>& flight;
        ~FlightEnd()
        {
            {
                const std::lock_guard guard(s.lock);
                if (const auto found = s.baking.find(key); found != s.baking.end() && found->second == flight)
                    s.baking.erase(found);
            }
            {
                const std::lock_guard guard(flight->lock);
                flight->done = true;
            }
            flight->condition.notify_all();
        }
    } end{s, content, flight};

    std::optional<LUT3D> result;
    try {
        if (type.isChannelSeparable()) result = bakeChannelCurves(content, type, curveSamples);
        if (!result) result = bake(content, type, type.latticeSizeErased(content));
    } catch (...) {
        // A bake that fails in any way is simply no table.
        result = std::nullopt;
    }
    return store(content, std::move(result));
}

} // namespace AdjustmentLUTCache
} // namespace tavrin::core
