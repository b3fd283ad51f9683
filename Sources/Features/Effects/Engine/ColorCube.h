#pragma once
// Sampled colour tables of the effects and the one process-wide cache that
// keeps them, so every tile of a layer, every preview frame and every bake of
// an adjustment layer with the same parameters costs one table build.
//
// A colour table (`data`) samples a transfer at n³ lattice points: four
// floats (r, g, b, 1) per entry, red fastest, then green, then blue; entry
// (r, g, b) holds the clamped transfer of (r, g, b)/(n − 1). 4,394,000 bytes
// for n = 65. A curve table (`curves`) holds 4096 samples of three floats
// (r, g, b), sample i the clamped curve values at i/4095. Clamping takes NaN
// to 0 and limits to 0 … 1.
//
// The cache is keyed by (tag, payload, dimension): the tag is the caller's
// (an adjustment's descriptor id, or "curves:" + the caller's tag for curve
// tables, whose dimension is 4096), the payload the exact bytes the table
// depends on. It holds at most `budget` bytes; beyond that the oldest
// inserted tables go first, whether or not they were used since, but the
// newest is always kept. A hit shares the cached table; nothing is copied.
//
// Thread safety: any thread. The cache is guarded by one lock held only for
// look-up, insertion and eviction, never while a table is built: two threads
// that miss on one key both build, the first insertion is kept and the other
// thread uses its own equal table.
#include "Core/Imaging/Image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::effects::ColorCube {

using RGB = std::array<float, 3>;
/// Maps an RGB triple (components in 0 … 1) to an RGB triple (anywhere).
/// Colour tables call it from several threads at once.
using Transfer = std::function<RGB(const RGB&)>;
/// One channel's curve.
using Curve = std::function<float(float)>;
/// A sampled table, shared and never written once built.
using Table = std::shared_ptr<const std::vector<float>>;

/// Bytes the cache holds at most (48 MiB).
inline constexpr std::int64_t budget = 50'331'648;
/// Samples of a curve table, which is also its key's dimension.
inline constexpr std::int64_t curveSamples = 4096;

struct Key {
    std::string tag;
    std::string payload;
    std::int64_t dimension = 0;
    bool operator==(const Key&) const = default;
};

/// The colour table of `transfer` at `dimension` points per side (2 … 65),
/// cached under (tag, payload, dimension).
Table data(const std::string& tag, const std::string& payload, std::int64_t dimension, const Transfer& transfer);
/// The curve table of the three curves, cached under ("curves:" + tag,
/// payload, 4096).
Table curves(const std::string& tag, const std::string& payload, const Curve& red, const Curve& green,
             const Curve& blue);

/// The same tables built for one caller only, never looked up or cached.
Table buildData(std::int64_t dimension, const Transfer& transfer);
Table buildCurves(const Curve& red, const Curve& green, const Curve& blue);

/// `image` through the colour table; a dimension outside 2 … 65 is taken as 65.
core::Image apply(const core::Image& image, const Table& cube, std::int64_t dimension);
/// `image` through the curve table over the domain 0 … 1.
core::Image applyCurves(const core::Image& image, const Table& curves);

/// Whether the cache holds `key` now, and its bytes in all: for tests.
bool isCached(const Key& key);
std::int64_t cachedBytes();

} // namespace tavrin::effects::ColorCube
