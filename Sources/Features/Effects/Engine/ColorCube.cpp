#include "Features/Effects/Engine/ColorCube.h"

#include "Core/Extensibility/AdjustmentLattice.h"

#include <oneapi/tbb/parallel_for.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace tavrin::effects::ColorCube {

namespace {

struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept
    {
        const std::size_t h = std::hash<std::string>{}(key.tag) * 1000003u ^ std::hash<std::string>{}(key.payload);
        return h * 31u ^ std::hash<std::int64_t>{}(key.dimension);
    }
};

struct Cache {
    // Guards the three fields below. Held for look-up, insertion and eviction
    // only, so renders on many threads never wait for a table being built.
    std::mutex lock;
    std::unordered_map<Key, Table, KeyHash> entries;
    std::deque<Key> order;  // insertion order; a hit does not move its key
    std::int64_t bytes = 0;
};

Cache& cache()
{
    static Cache shared;
    return shared;
}

std::int64_t byteCount(const Table& table) { return std::int64_t(table->size() * sizeof(float)); }

// NaN → 0, then limited to 0 … 1 (maximum first, so +∞ becomes 1).
float safe(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

Table cached(Key key, const std::function<Table()>& build)
{
    Cache& c = cache();
    {
        const std::lock_guard guard(c.lock);
        if (const auto found = c.entries.find(key); found != c.entries.end()) return found->second;
    }
    Table table = build();
    const std::lock_guard guard(c.lock);
    if (!c.entries.contains(key)) {
        c.bytes += byteCount(table);
        c.entries.emplace(key, table);
        c.order.push_back(std::move(key));
    }
    while (c.bytes > budget && c.order.size() >= 2) {
        if (const auto found = c.entries.find(c.order.front()); found != c.entries.end()) {
            c.bytes -= byteCount(found->second);
            c.entries.erase(found);
        }
        c.order.pop_front();
    }
    return table;
}

} // namespace

Table buildData(std::int64_t n, const Transfer& transfer)
{
    auto table = std::make_shared<std::vector<float>>(std::size_t(n * n * n * 4), 1.0f);
    float* const data = table->data();
    const float last = float(n - 1);
    // One blue slice per task: a live preview rebuilds a whole table on every
    // slider step, and the transfers are safe to call from any thread.
    tbb::parallel_for(std::int64_t(0), n, [&](std::int64_t b) {
        float* entry = data + b * n * n * 4;
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t r = 0; r < n; ++r, entry += 4) {
                const RGB out = transfer({float(r) / last, float(g) / last, float(b) / last});
                for (int k = 0; k < 3; ++k) entry[k] = safe(out[std::size_t(k)]);
            }
    });
    return table;
}

Table buildCurves(const Curve& red, const Curve& green, const Curve& blue)
{
    auto table = std::make_shared<std::vector<float>>(std::size_t(curveSamples * 3), 0.0f);
    float* sample = table->data();
    for (std::int64_t i = 0; i < curveSamples; ++i, sample += 3) {
        const float x = float(i) / float(curveSamples - 1);
        sample[0] = safe(red(x));
        sample[1] = safe(green(x));
        sample[2] = safe(blue(x));
    }
    return table;
}

Table data(const std::string& tag, const std::string& payload, std::int64_t dimension, const Transfer& transfer)
{
    return cached({tag, payload, dimension}, [&] { return buildData(dimension, transfer); });
}

Table curves(const std::string& tag, const std::string& payload, const Curve& red, const Curve& green,
             const Curve& blue)
{
    return cached({"curves:" + tag, payload, curveSamples}, [&] { return buildCurves(red, green, blue); });
}

core::Image apply(const core::Image& image, const Table& cube, std::int64_t dimension)
{
    const bool fits = dimension >= core::AdjustmentLattice::minimum && dimension <= core::AdjustmentLattice::maximum;
    return image.applyingColorCube(cube, fits ? dimension : core::AdjustmentLattice::standard);
}

core::Image applyCurves(const core::Image& image, const Table& curves) { return image.applyingColorCurves(curves); }

bool isCached(const Key& key)
{
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    return c.entries.contains(key);
}

std::int64_t cachedBytes()
{
    Cache& c = cache();
    const std::lock_guard guard(c.lock);
    return c.bytes;
}

} // namespace tavrin::effects::ColorCube
