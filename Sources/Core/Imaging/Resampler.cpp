#include "Core/Imaging/Resampler.h"

#include "Core/Storage/LevelGeometry.h"
#include "Core/Storage/TilePyramid.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Parallel.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tavrin::core::Resampler {

// ------------------------------------------------------------ probe

BufferProbe::Counts BufferProbe::counts() const
{
    std::lock_guard guard(lock_);
    return counts_;
}

void BufferProbe::begin()
{
    std::lock_guard guard(lock_);
    ++counts_.live;
    counts_.peak = std::max(counts_.peak, counts_.live);
    ++counts_.total;
}

void BufferProbe::end()
{
    std::lock_guard guard(lock_);
    --counts_.live;
}

const TaskLocal<std::shared_ptr<BufferProbe>> bufferProbe;

// ------------------------------------------------------------ kernels

float bilinearKernel(float t) { return t < 1.0f ? 1.0f - t : 0.0f; }

float bicubicKernel(float t)
{
    if (t <= 1.0f) return 1.5f * t * t * t - 2.5f * t * t + 1.0f;
    if (t < 2.0f) return -0.5f * t * t * t + 2.5f * t * t - 4.0f * t + 2.0f;
    return 0.0f;
}

float lanczosKernel(float t)
{
    if (t < 0.000001f) return 1.0f;
    if (t >= 3.0f) return 0.0f;
    // One unit in the last place below the float nearest to π.
    const float p = 3.1415925f * t;
    return 3.0f * std::sin(p) * std::sin(p / 3.0f) / (p * p);
}

namespace {

constexpr std::int64_t kTile = Tile::size;
// The most source pixels one piece of output reads at once (16 MiB of floats).
constexpr std::int64_t kReadBudget = std::int64_t(1) << 20;

inline Float4 splat(float v) { return {v, v, v, v}; }

struct Setup {
    Interpolation kind = Interpolation::nearest;
    AffineTransform inverse;      // level pixels → source pixels, in double
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0; // the same in float, for sampling
    float scale = 1;              // A: how far the kernel is widened
    float support = 0.5f;         // B
    float reach = 0.5f;           // A · B
    bool filtered = false;        // a normalised window rather than nearest or plain bilinear
    bool clamps = false;
    bool separable = false;       // the window of a pixel depends on x for columns, on y for rows only
    Float4 outside{};
    int level = 0;

    float kernel(float t) const
    {
        switch (kind) {
        case Interpolation::bilinear: return bilinearKernel(t);
        case Interpolation::bicubic: return bicubicKernel(t);
        case Interpolation::lanczos: return lanczosKernel(t);
        case Interpolation::nearest: break;
        }
        return t < 0.5f ? 1.0f : 0.0f;
    }
};

Setup makeSetup(const TileGrid& grid, const AffineTransform& transform, Interpolation kind, int level)
{
    Setup s;
    s.kind = kind;
    s.level = std::max(level, 0);
    const AffineTransform L = LevelGeometry::levelTransform(transform, s.level);
    s.inverse = L.inverted();
    s.a = float(s.inverse.a);
    s.b = float(s.inverse.b);
    s.c = float(s.inverse.c);
    s.d = float(s.inverse.d);
    s.tx = float(s.inverse.tx);
    s.ty = float(s.inverse.ty);
    if (kind == Interpolation::nearest) {
        s.scale = 1;
        s.support = 0.5f;
    } else {
        const float lx = float(std::hypot(L.a, L.b)), ly = float(std::hypot(L.c, L.d));
        const float shrink = std::min(lx, ly);
        float A = shrink <= 0.000001f ? 1000000.0f : std::max(1.0f / shrink, 1.0f);
        if (!(A == A)) A = 1000000.0f;
        s.scale = std::min(A, 4.0f);
        s.support = kind == Interpolation::bilinear ? 1.0f : kind == Interpolation::bicubic ? 2.0f : 3.0f;
    }
    s.reach = s.scale * s.support;
    s.filtered = kind != Interpolation::nearest && !(kind == Interpolation::bilinear && s.scale <= 1);
    s.clamps = kind == Interpolation::bicubic || kind == Interpolation::lanczos;
    s.separable = s.filtered && s.b == 0 && s.c == 0;
    s.outside = grid.format() == TileFormat::r16Float ? splat(grid.fill()[0]) : grid.fill();
    return s;
}

// The source pixels (level pixels of the grid) that the output pixels of
// `block` can reach, or nothing for a transform that maps them nowhere finite.
std::optional<PixelRect> sourceRegion(const Setup& s, const PixelRect& block)
{
    // The windows are centred on the pixel centres, so the centres' box grown
    // by the reach holds every source pixel a window can touch.
    const RectF centres{double(block.x) + 0.5, double(block.y) + 0.5, double(block.width - 1), double(block.height - 1)};
    const RectF box = s.inverse.apply(centres);
    const double grow = 1.0 + double(s.reach);
    if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return std::nullopt;
    const PixelRect r = PixelRect::enclosing(box.insetBy(-grow, -grow));
    if (r.isEmpty()) return std::nullopt;
    return r;
}

// A finite float that can be turned into a 64-bit integer.
inline bool usable(float v) { return std::fabs(v) < 1e15f; }

class Source {
public:
    Source(const RGBABuffer& buffer, const Float4& outside) : b_(buffer), o_(outside) {}
    const PixelRect& rect() const { return b_.rect; }
    const Float4* data() const { return b_.pixels.data(); }
    const Float4& at(std::int64_t i, std::int64_t j) const
    {
        const PixelRect& r = b_.rect;
        if (i < r.x || j < r.y || i >= r.maxX() || j >= r.maxY()) return o_;
        return b_.pixels[std::size_t((j - r.y) * r.width + (i - r.x))];
    }

private:
    const RGBABuffer& b_;
    const Float4& o_;
};

inline void limit(Float4& p)
{
    for (int k = 0; k < 3; ++k) p[std::size_t(k)] = p[std::size_t(k)] < 0 ? 0 : p[std::size_t(k)];
    p[3] = std::clamp(p[3], 0.0f, 1.0f);
}

// One output pixel at (x, y), sampled from `src` by the general rule.
Float4 samplePixel(const Setup& s, const Source& src, std::int64_t x, std::int64_t y)
{
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const float u = s.tx + (s.c * fy + s.a * fx) - 0.5f;
    const float v = s.ty + (s.d * fy + s.b * fx) - 0.5f;
    if (!usable(u) || !usable(v)) return s.outside;
    if (s.kind == Interpolation::nearest)
        return src.at(std::int64_t(std::floor(u + 0.5f)), std::int64_t(std::floor(v + 0.5f)));
    if (!s.filtered) {
        const float x0 = std::floor(u), y0 = std::floor(v);
        const float ax = u - x0, ay = v - y0;
        const std::int64_t i = std::int64_t(x0), j = std::int64_t(y0);
        const Float4 &p00 = src.at(i, j), &p10 = src.at(i + 1, j), &p01 = src.at(i, j + 1), &p11 = src.at(i + 1, j + 1);
        Float4 out;
        for (std::size_t k = 0; k < 4; ++k)
            out[k] = (1 - ay) * ((1 - ax) * p00[k] + ax * p10[k]) + ay * ((1 - ax) * p01[k] + ax * p11[k]);
        return out;
    }
    const float r = s.reach;
    const std::int64_t i0 = std::int64_t(std::ceil(u - r)), i1 = std::int64_t(std::floor(u + r));
    const std::int64_t j0 = std::int64_t(std::ceil(v - r)), j1 = std::int64_t(std::floor(v + r));
    if (i0 > i1 || j0 > j1) return s.outside;
    float wx[64];
    const std::int64_t columns = std::min<std::int64_t>(i1 - i0 + 1, 64);
    for (std::int64_t i = 0; i < columns; ++i) wx[i] = s.kernel(std::fabs(float(i0 + i) - u) / s.scale);
    Float4 sum{};
    float total = 0;
    for (std::int64_t j = j0; j <= j1; ++j) {
        const float wy = s.kernel(std::fabs(float(j) - v) / s.scale);
        if (wy == 0) continue;
        for (std::int64_t i = 0; i < columns; ++i) {
            const float w = wy * wx[i];
            if (w == 0) continue;
            const Float4& p = src.at(i0 + i, j);
            for (std::size_t k = 0; k < 4; ++k) sum[k] += w * p[k];
            total += w;
        }
    }
    if (total == 0) return s.outside;
    Float4 out{sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
    if (s.clamps) limit(out);
    return out;
}

// Four floats in one register: one pixel's channels, summed together.
typedef float V4 __attribute__((vector_size(16)));

inline V4 load4(const Float4& p)
{
    V4 v;
    std::memcpy(&v, p.data(), sizeof v);
    return v;
}

inline void store4(Float4& p, V4 v) { std::memcpy(p.data(), &v, sizeof v); }

// The window of one output column (or row) of an axis-aligned transform.
struct Window {
    std::int64_t first = 0;
    int count = 0;     // 0: nothing to sample
    float total = 0;
    float weights[64];
};

Window window(const Setup& s, float position)
{
    Window w;
    if (!usable(position)) return w;
    const std::int64_t lo = std::int64_t(std::ceil(position - s.reach)), hi = std::int64_t(std::floor(position + s.reach));
    if (lo > hi) return w;
    w.first = lo;
    w.count = int(std::min<std::int64_t>(hi - lo + 1, 64));
    for (int i = 0; i < w.count; ++i) {
        w.weights[i] = s.kernel(std::fabs(float(lo + i) - position) / s.scale);
        w.total += w.weights[i];
    }
    return w;
}

// An axis-aligned transform samples rows first, then columns: the same
// weights as the general rule, with far fewer multiplications.
void sampleSeparable(const Setup& s, const Source& src, const PixelRect& block, Float4* out, std::int64_t stride)
{
    std::vector<Window> columns(std::size_t(block.width)), rows(std::size_t(block.height));
    for (std::int64_t x = 0; x < block.width; ++x)
        columns[std::size_t(x)] = window(s, s.tx + (0.0f + s.a * (float(block.x + x) + 0.5f)) - 0.5f);
    std::int64_t rowLo = std::numeric_limits<std::int64_t>::max(), rowHi = std::numeric_limits<std::int64_t>::min();
    for (std::int64_t y = 0; y < block.height; ++y) {
        Window& w = rows[std::size_t(y)];
        w = window(s, s.ty + (s.d * (float(block.y + y) + 0.5f) + 0.0f) - 0.5f);
        if (w.count) {
            rowLo = std::min(rowLo, w.first);
            rowHi = std::max(rowHi, w.first + w.count - 1);
        }
    }
    // Each source row the block needs, filtered along x once.
    const std::int64_t needed = rowLo <= rowHi ? rowHi - rowLo + 1 : 0;
    // Every element is written below before it is read.
    PixelBuffer<Float4> horizontal = PixelBuffer<Float4>::uninitialized(std::size_t(needed * block.width));
    const PixelRect& r = src.rect();
    // Several output pixels are summed side by side, each tap by tap in the
    // order one pixel alone gets, so that the chains of additions overlap.
    auto fast = [&](const Window& w, bool rowInside) {
        return rowInside && w.first >= r.x && w.first + w.count <= r.maxX();
    };
    for (std::int64_t j = 0; j < needed; ++j) {
        Float4* h = horizontal.data() + j * block.width;
        const std::int64_t y = rowLo + j;
        const bool rowInside = y >= r.y && y < r.maxY();
        const Float4* row = rowInside ? src.data() + (y - r.y) * r.width : nullptr;
        auto one = [&](std::int64_t x) {
            const Window& w = columns[std::size_t(x)];
            Float4 sum{};
            if (fast(w, rowInside)) {
                // The whole window lies in the source read: no per-tap bounds checks.
                const Float4* p = row + (w.first - r.x);
                for (int i = 0; i < w.count; ++i)
                    for (std::size_t k = 0; k < 4; ++k) sum[k] += w.weights[i] * p[i][k];
            } else {
                for (int i = 0; i < w.count; ++i) {
                    const Float4& p = src.at(w.first + i, y);
                    for (std::size_t k = 0; k < 4; ++k) sum[k] += w.weights[i] * p[k];
                }
            }
            h[x] = sum;
        };
        std::int64_t x = 0;
        for (; x + 4 <= block.width; x += 4) {
            const Window &w0 = columns[std::size_t(x)], &w1 = columns[std::size_t(x + 1)],
                         &w2 = columns[std::size_t(x + 2)], &w3 = columns[std::size_t(x + 3)];
            if (!(fast(w0, rowInside) && fast(w1, rowInside) && fast(w2, rowInside) && fast(w3, rowInside)
                  && w0.count == w1.count && w0.count == w2.count && w0.count == w3.count)) {
                for (std::int64_t i = 0; i < 4; ++i) one(x + i);
                continue;
            }
            const Float4 *p0 = row + (w0.first - r.x), *p1 = row + (w1.first - r.x), *p2 = row + (w2.first - r.x),
                         *p3 = row + (w3.first - r.x);
            V4 s0{}, s1{}, s2{}, s3{};
            for (int i = 0; i < w0.count; ++i) {
                s0 += w0.weights[i] * load4(p0[i]);
                s1 += w1.weights[i] * load4(p1[i]);
                s2 += w2.weights[i] * load4(p2[i]);
                s3 += w3.weights[i] * load4(p3[i]);
            }
            store4(h[x], s0);
            store4(h[x + 1], s1);
            store4(h[x + 2], s2);
            store4(h[x + 3], s3);
        }
        for (; x < block.width; ++x) one(x);
    }
    // Down the columns: four output pixels of a row at a time, each sum
    // taking its taps in the order a single pixel would.
    for (std::int64_t y = 0; y < block.height; ++y) {
        const Window& wy = rows[std::size_t(y)];
        Float4* o = out + y * stride;
        const Float4* top = wy.count ? horizontal.data() + (wy.first - rowLo) * block.width : nullptr;
        auto finish = [&](std::int64_t x, V4 sum) {
            const Window& wx = columns[std::size_t(x)];
            const float total = wx.total * wy.total;
            if (!wx.count || !wy.count || total == 0) {
                o[x] = s.outside;
                return;
            }
            Float4 p{sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
            if (s.clamps) limit(p);
            o[x] = p;
        };
        std::int64_t x = 0;
        for (; x + 4 <= block.width; x += 4) {
            V4 s0{}, s1{}, s2{}, s3{};
            for (int j = 0; j < wy.count; ++j) {
                const Float4* h = top + j * block.width + x;
                const float w = wy.weights[j];
                s0 += w * load4(h[0]);
                s1 += w * load4(h[1]);
                s2 += w * load4(h[2]);
                s3 += w * load4(h[3]);
            }
            finish(x, s0);
            finish(x + 1, s1);
            finish(x + 2, s2);
            finish(x + 3, s3);
        }
        for (; x < block.width; ++x) {
            V4 sum{};
            for (int j = 0; j < wy.count; ++j) sum += wy.weights[j] * load4(top[j * block.width + x]);
            finish(x, sum);
        }
    }
}

RGBABuffer readSource(const TileGrid& grid, const PixelRect& region, int level)
{
    if (level <= 0) return grid.readRGBA(region);
    return readRGBA(grid, region, level, TilePyramidCache::shared());
}

// Samples `block` into `out` (row stride `stride`), reading the source in
// pieces of bounded size: a block whose source is large, or much larger than
// the windows of its pixels together, is split in two.
void sampleBlock(const TileGrid& grid, const Setup& s, const PixelRect& block, Float4* out, std::int64_t stride)
{
    const std::optional<PixelRect> region = sourceRegion(s, block);
    if (!region) {
        for (std::int64_t y = 0; y < block.height; ++y) std::fill_n(out + y * stride, block.width, s.outside);
        return;
    }
    const double area = double(region->width) * double(region->height);
    const double windowSide = 2.0 * double(s.reach) + 2.0;
    const double windows = double(block.width) * double(block.height) * windowSide * windowSide;
    if ((block.width > 1 || block.height > 1) && (area > double(kReadBudget) || area > 4 * windows)) {
        if (block.width >= block.height) {
            const std::int64_t half = block.width / 2;
            sampleBlock(grid, s, PixelRect(block.x, block.y, half, block.height), out, stride);
            sampleBlock(grid, s, PixelRect(block.x + half, block.y, block.width - half, block.height), out + half, stride);
        } else {
            const std::int64_t half = block.height / 2;
            sampleBlock(grid, s, PixelRect(block.x, block.y, block.width, half), out, stride);
            sampleBlock(grid, s, PixelRect(block.x, block.y + half, block.width, block.height - half),
                        out + half * stride, stride);
        }
        return;
    }
    const RGBABuffer buffer = readSource(grid, *region, s.level);
    const Source src(buffer, s.outside);
    if (s.separable) {
        sampleSeparable(s, src, block, out, stride);
        return;
    }
    for (std::int64_t y = 0; y < block.height; ++y)
        for (std::int64_t x = 0; x < block.width; ++x)
            out[y * stride + x] = samplePixel(s, src, block.x + x, block.y + y);
}

bool isWhole(double v) { return std::isfinite(v) && v == std::floor(v); }
bool isUnitStep(double v) { return v == -1 || v == 0 || v == 1; }

} // namespace

RGBABuffer sampleTransformed(const TileGrid& grid, const AffineTransform& transform, Interpolation interpolation,
                             const PixelRect& rect, int level)
{
    if (rect.isEmpty()) return RGBABuffer{rect, {}};
    RGBABuffer out = RGBABuffer::uninitialized(rect);
    const Setup s = makeSetup(grid, transform, interpolation, level);
    // Output tiles are sampled one after another, each reading its own source.
    for (const TileCoord& c : LevelGeometry::tileCoords(rect, kTile)) {
        const PixelRect piece = *PixelRect(std::int64_t(c.x) * kTile, std::int64_t(c.y) * kTile, kTile, kTile)
                                     .intersection(rect);
        sampleBlock(grid, s, piece, out.pixels.data() + (piece.y - rect.y) * rect.width + (piece.x - rect.x),
                    rect.width);
    }
    return out;
}

Task<TileGrid> transformed(TileGrid grid, AffineTransform t, Interpolation interpolation)
{
    if (t.isIdentity()) co_return grid;
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) throw EditError::tooLarge();
    // A transform that flattens the plane has no inverse: every result pixel
    // would sample garbage.
    if (!(std::fabs(t.determinant()) >= 1e-10)) throw EditError::tooLarge();
    const std::optional<PixelRect> occupied = grid.occupiedBounds();
    RectF mapped;
    if (occupied) {
        mapped = t.apply(occupied->rectF());
        if (!DocumentLimits::isWithinLimits(mapped)) throw EditError::tooLarge();
    } else if (std::fabs(t.tx) > double(DocumentLimits::maxCoordinate)
               || std::fabs(t.ty) > double(DocumentLimits::maxCoordinate)) {
        throw EditError::tooLarge();
    }
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && isWhole(t.tx) && isWhole(t.ty))
        co_return grid.translated(std::int64_t(t.tx), std::int64_t(t.ty));
    if (!occupied) co_return TileGrid(grid.format(), grid.fill());

    Interpolation effective = interpolation;
    if (isUnitStep(t.a) && isUnitStep(t.b) && isUnitStep(t.c) && isUnitStep(t.d) && isWhole(t.tx) && isWhole(t.ty)
        && std::fabs(t.a * t.d - t.b * t.c) == 1)
        effective = Interpolation::nearest;

    const PixelRect destination = PixelRect::enclosing(mapped).insetBy(-1, -1);
    if (destination.width > 2400000 || destination.height > 2400000
        || double(destination.width) * double(destination.height) > double(DocumentLimits::maxTransformPixels()))
        throw EditError::tooLarge();
    std::vector<TileCoord> coords = destination.tileCoords();
    if (coords.empty()) co_return TileGrid(grid.format(), grid.fill());

    auto body = [grid = std::move(grid), t, effective, coords = std::move(coords)]() {
        const std::shared_ptr<BufferProbe> probe = bufferProbe.get();
        const int processors = std::max(1, SystemInfo::activeProcessorCount());
        const std::size_t batch = std::size_t(std::max(8, 2 * processors));
        const TileGrid empty(grid.format(), grid.fill());
        auto job = [&](const TileCoord& c) -> std::optional<TileRef> {
            if (probe) probe->begin();
            struct End {
                BufferProbe* p;
                ~End()
                {
                    if (p) p->end();
                }
            } end{probe.get()};
            const RGBABuffer pixels = sampleTransformed(grid, t, effective, c.rect(), 0);
            return empty.tileRef(pixels, c);
        };
        TileMap tiles;
        for (std::size_t start = 0; start < coords.size(); start += batch) {
            checkCancellation();
            const std::vector<TileCoord> part(coords.begin() + std::ptrdiff_t(start),
                                              coords.begin() + std::ptrdiff_t(std::min(coords.size(), start + batch)));
            std::vector<std::optional<TileRef>> refs = parallelMapBlocking(part, processors, job);
            for (std::size_t i = 0; i < part.size(); ++i)
                if (refs[i]) tiles.insert_or_assign(part[i], std::move(*refs[i]));
        }
        TileGrid result(grid.format(), grid.fill());
        result.setTiles(std::move(tiles));
        return result;
    };
    co_return co_await runOffMain(std::move(body));
}

} // namespace tavrin::core::Resampler
