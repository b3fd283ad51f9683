// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/parallel_for.h>

#include "Core/Imaging/MaskOps.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Multiversion.h"
#include "Core/Support/Parallel.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace tavrin::core::MaskOps {

namespace {

constexpr std::int64_t kTile = Tile::size;

float maskLane(const TileGrid& grid, const Float4& v)
{
    return grid.format() == TileFormat::r16Float ? v[0] : v[3];
}

// Runs `make(coord)` for every coordinate on the worker threads and stores
// what it answers into `into` (nothing removes the entry).
template <typename Make>
TileGrid storeTiles(TileGrid into, const std::vector<TileCoord>& coords, Make&& make)
{
    std::vector<std::optional<TileRef>> refs(coords.size());
    tbb::parallel_for(std::size_t(0), coords.size(), [&](std::size_t i) { refs[i] = make(coords[i]); });
    for (std::size_t i = 0; i < coords.size(); ++i) into.setEntry(coords[i], std::move(refs[i]));
    return into;
}

std::vector<TileCoord> storedCoords(const TileGrid& grid)
{
    std::vector<TileCoord> coords;
    coords.reserve(grid.tiles().size());
    for (const auto& [coord, ref] : grid.tiles()) coords.push_back(coord);
    return coords;
}

// Maps every value through `g`: solid tiles through their value, the rest pixel by pixel.
template <typename G>
TileGrid mapValues(const TileGrid& grid, G&& g)
{
    const TileGrid empty = TileGrid::mask(g(grid.fill()[0]));
    return storeTiles(empty, storedCoords(grid), [&](TileCoord c) -> std::optional<TileRef> {
        const TileRef ref = *grid[c];
        if (ref.isSolid()) return TileRef::solid({g(ref.solidValue()[0]), 0, 0, 0});
        MaskBuffer values = grid.readMask(c.rect());
        for (float& v : values.values) v = g(v);
        return empty.tileRef(values, c);
    });
}

// ------------------------------------------------------------ windows along rows

#pragma GCC diagnostic ignored "-Wpsabi"
using Vec8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Vec8 load8(const float* p)
{
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store8(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }

// out[i] = Σ_m w[m] · in[i + m · step], m = 0 … taps − 1, summed from m = 0 up.
TAVRIN_TARGET_CLONES("avx2", "default")
void convolve(const float* in, std::ptrdiff_t step, float* out, std::int64_t n, const float* w, int taps)
{
    std::int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Vec8 a0{}, a1{};
        for (int m = 0; m < taps; ++m) {
            const float* p = in + i + m * step;
            const Vec8 wm = Vec8{} + w[m];
            a0 += wm * load8(p);
            a1 += wm * load8(p + 8);
        }
        store8(out + i, a0);
        store8(out + i + 8, a1);
    }
    for (; i < n; ++i) {
        float acc = 0;
        for (int m = 0; m < taps; ++m) acc += w[m] * in[i + m * step];
        out[i] = acc;
    }
}

// out[i] = max (or min) of in[i + m · step], m = 0 … taps − 1.
TAVRIN_TARGET_CLONES("avx2", "default")
void extreme(const float* in, std::ptrdiff_t step, float* out, std::int64_t n, int taps, bool isMax)
{
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Vec8 a = load8(in + i);
        for (int m = 1; m < taps; ++m) {
            const Vec8 v = load8(in + i + m * step);
            a = isMax ? (v > a ? v : a) : (v < a ? v : a);
        }
        store8(out + i, a);
    }
    for (; i < n; ++i) {
        float a = in[i];
        for (int m = 1; m < taps; ++m) {
            const float v = in[i + m * step];
            a = isMax ? (v > a ? v : a) : (v < a ? v : a);
        }
        out[i] = a;
    }
}

// The frame shared by feather and grow: every tile of the occupied bounds
// grown by `reach` reads its own piece grown by `reach` again and runs a
// horizontal pass, then a vertical one, written back into the grid.
// Only the part of that inside `within`, when given.
template <typename Pass>
TileGrid windowed(const TileGrid& grid, std::int64_t reach, Pass&& pass,
                  const std::optional<PixelRect>& within = std::nullopt)
{
    const std::optional<PixelRect> occupied = grid.occupiedBounds();
    if (!occupied) return grid;
    const std::optional<PixelRect> kept =
        within ? within->intersection(occupied->insetBy(-reach, -reach)) : occupied->insetBy(-reach, -reach);
    if (!kept) return grid;
    const PixelRect output = *kept;
    const int taps = int(2 * reach + 1);
    return storeTiles(grid, output.tileCoords(), [&](TileCoord c) -> std::optional<TileRef> {
        const PixelRect piece = *c.rect().intersection(output);
        const PixelRect source = piece.insetBy(-reach, -reach);
        const MaskBuffer src = grid.readMask(source);
        // Horizontal: every source row, the piece's columns.
        std::vector<float> horizontal(std::size_t(source.height * piece.width));
        for (std::int64_t row = 0; row < source.height; ++row)
            pass(src.values.data() + row * source.width, 1, horizontal.data() + row * piece.width, piece.width, taps);
        MaskBuffer out{piece, std::vector<float>(std::size_t(piece.width * piece.height))};
        for (std::int64_t row = 0; row < piece.height; ++row)
            pass(horizontal.data() + row * piece.width, piece.width, out.values.data() + row * piece.width,
                 piece.width, taps);
        return grid.tileRef(out, c);
    });
}

// ------------------------------------------------------------ contours

struct Lattice {
    std::int32_t x = 0, y = 0;
    bool operator==(const Lattice&) const = default;
};
struct LatticeHash {
    std::size_t operator()(const Lattice& p) const noexcept
    {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(p.y)) << 32) | std::uint32_t(p.x));
    }
};

} // namespace

// ------------------------------------------------------------ synchronous forms

TileGrid combineSync(const TileGrid& a, const TileGrid& b, SelectionMode mode)
{
    TileGrid result = TileGrid::mask(combined(mode, a.fill()[0], b.fill()[0]));
    TileCoordSet coords;
    for (const auto& [c, ref] : a.tiles()) coords.insert(c);
    for (const auto& [c, ref] : b.tiles()) coords.insert(c);
    const std::vector<TileCoord> list(coords.begin(), coords.end());
    const TileGrid empty = result;
    return storeTiles(std::move(result), list, [&](TileCoord c) -> std::optional<TileRef> {
        MaskBuffer va = a.readMask(c.rect());
        const MaskBuffer vb = b.readMask(c.rect());
        for (std::size_t i = 0; i < va.values.size(); ++i) va.values[i] = combined(mode, va.values[i], vb.values[i]);
        return empty.tileRef(va, c);
    });
}

std::optional<PixelRect> boundsOfNonZero(const MaskBuffer& buffer)
{
    const PixelRect& r = buffer.rect;
    if (r.isEmpty() || buffer.values.size() < std::size_t(r.width * r.height)) return std::nullopt;
    std::int64_t x0 = r.width, x1 = -1, y0 = r.height, y1 = -1;
    for (std::int64_t y = 0; y < r.height; ++y) {
        const float* row = buffer.values.data() + y * r.width;
        for (std::int64_t x = 0; x < r.width; ++x) {
            if (!(row[x] > 0)) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = y;
        }
    }
    if (x1 < 0) return std::nullopt;
    return PixelRect(r.x + x0, r.y + y0, x1 - x0 + 1, y1 - y0 + 1);
}

std::optional<PixelRect> exactBoundsSync(const TileGrid& grid, const PixelRect& clip)
{
    if (clip.isEmpty()) return std::nullopt;
    if (maskLane(grid, grid.fill()) > 0) return boundsOfNonZero(grid.readMask(clip));
    // Each tile is measured on its own (in parallel: a feathered edge leaves
    // many stored tiles to scan), then the parts are united.
    std::vector<std::pair<TileCoord, const TileRef*>> tiles;
    tiles.reserve(grid.tiles().size());
    for (const auto& [coord, ref] : grid.tiles()) tiles.emplace_back(coord, &ref);
    std::vector<std::optional<PixelRect>> parts(tiles.size());
    tbb::parallel_for(std::size_t(0), tiles.size(), [&](std::size_t i) {
        const auto& [coord, ref] = tiles[i];
        const std::optional<PixelRect> overlap = clip.intersection(coord.rect());
        if (!overlap) return;
        if (ref->isSolid())
            parts[i] = maskLane(grid, ref->solidValue()) > 0 ? overlap : std::nullopt;
        else
            parts[i] = boundsOfNonZero(grid.readMask(*overlap));
    });
    std::optional<PixelRect> bounds;
    for (const std::optional<PixelRect>& part : parts)
        if (part) bounds = bounds ? bounds->united(*part) : *part;
    return bounds;
}

TileGrid invertSync(const TileGrid& grid)
{
    return mapValues(grid, [](float v) { return 1 - v; });
}

TileGrid thresholdSync(const TileGrid& grid, float level)
{
    return mapValues(grid, [level](float v) { return v >= level ? 1.0f : 0.0f; });
}

TileGrid fromAlphaSync(const TileGrid& grid)
{
    const TileGrid empty = TileGrid::mask(maskLane(grid, grid.fill()));
    return storeTiles(empty, storedCoords(grid),
                      [&](TileCoord c) { return empty.tileRef(grid.readMask(c.rect()), c); });
}

TileGrid featherSync(const TileGrid& grid, double radius, const std::optional<PixelRect>& within)
{
    if (!(radius > 0)) return grid;
    const float sigma = float(radius / 2.56);
    const std::int64_t reach = std::max<std::int64_t>(1, std::int64_t(std::ceil(3 * sigma)));
    if (reach > DocumentLimits::maxCanvasEdge) throw EditError::tooLarge();
    std::vector<float> w(std::size_t(2 * reach + 1));
    float sum = 0;
    for (std::int64_t i = -reach; i <= reach; ++i) {
        const float fi = float(i);
        w[std::size_t(i + reach)] = std::exp(-(fi * fi) / (2 * sigma * sigma));
    }
    for (float v : w) sum += v;
    for (float& v : w) v /= sum;
    return windowed(
        grid, reach,
        [&](const float* in, std::ptrdiff_t step, float* out, std::int64_t n, int taps) {
            convolve(in, step, out, n, w.data(), taps);
        },
        within);
}

TileGrid growSync(const TileGrid& grid, std::int64_t by)
{
    if (by == 0) return grid;
    const std::int64_t reach = by > 0 ? by : (by == INT64_MIN ? INT64_MAX : -by);
    if (reach > DocumentLimits::maxCanvasEdge) throw EditError::tooLarge();
    return windowed(grid, reach, [by](const float* in, std::ptrdiff_t step, float* out, std::int64_t n, int taps) {
        extreme(in, step, out, n, taps, by > 0);
    });
}

namespace {

std::optional<PixelRect> fillRegion(const QPainterPath& path, PixelSize canvas)
{
    if (path.elementCount() == 0) return std::nullopt;
    const QRectF box = path.boundingRect();
    const PixelRect region = PixelRect::enclosing(RectF{box.x(), box.y(), box.width(), box.height()}).insetBy(-1, -1);
    return region.intersection(PixelRect(canvas));
}

} // namespace

namespace {

struct MaskPathEdge {
    double x0, y0, x1, y1;
};

// Adds one line's signed area to the accumulation buffer of a `width` × `height`
// piece (row stride width + 2), both ends already inside 0 … width. Each
// cell receives the part of the line's coverage that begins at its column; a
// running sum along a row then gives the signed area left of each pixel's
// right edge, the integral of the winding number over the pixel.
void accumulateMaskLine(std::vector<double>& a, std::int64_t width, std::int64_t height, MaskPathEdge e)
{
    if (e.y0 == e.y1) return;
    double dir = 1;
    if (e.y0 > e.y1) {
        std::swap(e.x0, e.x1);
        std::swap(e.y0, e.y1);
        dir = -1;
    }
    const std::int64_t stride = width + 2;
    const double dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    double x = e.x0;
    double top = e.y0;
    if (top < 0) {
        x -= top * dxdy;
        top = 0;
    }
    const std::int64_t yEnd = std::min<std::int64_t>(height, std::int64_t(std::ceil(e.y1)));
    for (std::int64_t y = std::int64_t(std::floor(top)); y < yEnd; ++y) {
        double* row = a.data() + y * stride;
        const double dy = std::min(double(y + 1), e.y1) - std::max(double(y), top);
        const double xNext = x + dxdy * dy;
        const double d = dy * dir;
        const double left = std::clamp(std::min(x, xNext), 0.0, double(width));
        const double right = std::clamp(std::max(x, xNext), 0.0, double(width));
        const double leftFloor = std::floor(left);
        const std::int64_t li = std::int64_t(leftFloor);
        const std::int64_t ri = std::int64_t(std::ceil(right));
        if (ri <= li + 1) {
            // Within one pixel column: split by the line's mean position.
            const double mid = 0.5 * (left + right) - leftFloor;
            row[li] += d * (1 - mid);
            row[li + 1] += d * mid;
        } else {
            const double s = 1 / (right - left);
            const double lf = left - leftFloor;
            const double a0 = 0.5 * s * (1 - lf) * (1 - lf);
            const double rf = right - double(ri) + 1;
            const double am = 0.5 * s * rf * rf;
            row[li] += d * a0;
            if (ri == li + 2) {
                row[li + 1] += d * (1 - a0 - am);
            } else {
                const double a1 = s * (1.5 - lf);
                row[li + 1] += d * (a1 - a0);
                for (std::int64_t xi = li + 2; xi < ri - 1; ++xi) row[xi] += d * s;
                const double a2 = a1 + double(ri - li - 3) * s;
                row[ri - 1] += d * (1 - a2 - am);
            }
            row[ri] += d * am;
        }
        x = xNext;
    }
}

// Clips a line of piece coordinates to the columns 0 … width: the parts left
// of the piece run along its left border (they cover every pixel to their
// right), the parts right of it are dropped (they cover no pixel).
void addClippedMaskLine(std::vector<double>& a, std::int64_t width, std::int64_t height, const MaskPathEdge& e)
{
    const double w = double(width);
    if (std::max(e.y0, e.y1) <= 0 || std::min(e.y0, e.y1) >= double(height)) return;
    if (e.x0 >= w && e.x1 >= w) return;
    if (e.x0 <= 0 && e.x1 <= 0) {
        accumulateMaskLine(a, width, height, {0, e.y0, 0, e.y1});
        return;
    }
    // Split at x = 0 and x = width where the line crosses them.
    std::vector<double> cuts{0, 1};
    for (const double border : {0.0, w}) {
        if ((e.x0 - border) * (e.x1 - border) < 0) cuts.push_back((border - e.x0) / (e.x1 - e.x0));
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        MaskPathEdge part{e.x0 + (e.x1 - e.x0) * t0, e.y0 + (e.y1 - e.y0) * t0, e.x0 + (e.x1 - e.x0) * t1,
                  e.y0 + (e.y1 - e.y0) * t1};
        const double mid = 0.5 * (part.x0 + part.x1);
        if (mid >= w) continue;
        if (mid <= 0) {
            part.x0 = 0;
            part.x1 = 0;
        }
        part.x0 = std::clamp(part.x0, 0.0, w);
        part.x1 = std::clamp(part.x1, 0.0, w);
        accumulateMaskLine(a, width, height, part);
    }
}

// Anti-aliased coverage of the path (non-zero winding) over one piece, as the
// exact area of each pixel it covers, kept as a float: a pixel half covered
// reads 0.5, not an 8-bit step.
MaskBuffer maskPathCoverage(const std::vector<MaskPathEdge>& edges, const PixelRect& piece)
{
    const std::int64_t w = piece.width, h = piece.height;
    std::vector<double> a(std::size_t((w + 2) * h), 0.0);
    const double ox = double(piece.x), oy = double(piece.y);
    for (const MaskPathEdge& e : edges) {
        if (std::max(e.y0, e.y1) <= oy || std::min(e.y0, e.y1) >= oy + double(h)) continue;
        if (std::min(e.x0, e.x1) >= ox + double(w)) continue;
        addClippedMaskLine(a, w, h, {e.x0 - ox, e.y0 - oy, e.x1 - ox, e.y1 - oy});
    }
    MaskBuffer values{piece, std::vector<float>(std::size_t(w * h))};
    for (std::int64_t y = 0; y < h; ++y) {
        double sum = 0;
        const double* row = a.data() + y * (w + 2);
        float* out = values.values.data() + y * w;
        for (std::int64_t x = 0; x < w; ++x) {
            sum += row[x];
            // Rounding noise of the running sum is not coverage.
            const double v = std::min(std::abs(sum), 1.0);
            out[x] = v < 1e-9 ? 0.0f : v > 1 - 1e-9 ? 1.0f : float(v);
        }
    }
    return values;
}

std::vector<MaskPathEdge> flattenedMaskEdges(const QPainterPath& path)
{
    std::vector<MaskPathEdge> edges;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        const qsizetype n = polygon.size();
        // Every subpath is filled as if closed.
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF& p = polygon[i];
            const QPointF& q = polygon[(i + 1) % n];
            if (p.y() != q.y()) edges.push_back({p.x(), p.y(), q.x(), q.y()});
        }
    }
    return edges;
}

} // namespace

TileGrid fillSync(const QPainterPath& path, bool antiAlias, PixelSize canvas)
{
    const std::optional<PixelRect> region = fillRegion(path, canvas);
    const TileGrid empty = TileGrid::mask(0);
    if (!region) return empty;
    if (antiAlias) {
        const std::vector<MaskPathEdge> edges = flattenedMaskEdges(path);
        return storeTiles(empty, region->tileCoords(), [&](TileCoord c) -> std::optional<TileRef> {
            return empty.tileRef(maskPathCoverage(edges, *c.rect().intersection(*region)), c);
        });
    }
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    // One small image per tile: a path over a huge canvas never needs one
    // buffer of the whole region. Without anti-aliasing a pixel is in or out.
    return storeTiles(empty, region->tileCoords(), [&](TileCoord c) -> std::optional<TileRef> {
        const PixelRect piece = *c.rect().intersection(*region);
        QImage image(int(piece.width), int(piece.height), QImage::Format_Alpha8);
        if (image.isNull()) throw EditError::outOfMemory();
        image.fill(0);
        {
            QPainter painter;
            if (!painter.begin(&image)) throw EditError::outOfMemory();
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.translate(-double(piece.x), -double(piece.y));
            painter.fillPath(winding, QColor(0, 0, 0, 255));
            painter.end();
        }
        MaskBuffer values{piece, std::vector<float>(std::size_t(piece.width * piece.height))};
        for (std::int64_t y = 0; y < piece.height; ++y) {
            const uchar* row = image.constScanLine(int(y));
            for (std::int64_t x = 0; x < piece.width; ++x)
                values.values[std::size_t(y * piece.width + x)] = row[x] ? 1.0f : 0.0f;
        }
        return empty.tileRef(values, c);
    });
}

std::vector<Polyline> contourLines(const TileGrid& grid, double scale, const PixelRect& rect, bool zeroOutside)
{
    if (rect.isEmpty()) return {};
    const MaskBuffer source = grid.readMask(rect);
    const std::int64_t W = rect.width, H = rect.height;
    scale = std::isnan(scale) ? 0.01 : std::clamp(scale, 0.01, 1.0);
    const std::int64_t C = std::max<std::int64_t>(1, std::int64_t(std::ceil(scale * double(W))));
    const std::int64_t R = std::max<std::int64_t>(1, std::int64_t(std::ceil(scale * double(H))));
    const double cw = double(W) / double(C), ch = double(H) / double(R);
    const std::int64_t stride = C + 2;
    std::vector<float> samples(std::size_t(stride * (R + 2)), zeroOutside ? 0.0f : grid.fill()[0]);
    auto span = [](double cell, std::int64_t i, std::int64_t limit) {
        const std::int64_t a = std::int64_t(std::floor(cell * double(i)));
        const std::int64_t b = std::max(a + 1, std::min(limit, std::int64_t(std::floor(cell * double(i + 1)))));
        return std::pair{a, b};
    };
    for (std::int64_t i = 0; i < R; ++i) {
        const auto [r0, r1] = span(ch, i, H);
        for (std::int64_t j = 0; j < C; ++j) {
            const auto [c0, c1] = span(cw, j, W);
            double sum = 0;
            for (std::int64_t y = r0; y < r1; ++y)
                for (std::int64_t x = c0; x < c1; ++x) sum += source.values[std::size_t(y * W + x)];
            samples[std::size_t((i + 1) * stride + j + 1)] = float(sum / double((r1 - r0) * (c1 - c0)));
        }
    }
    auto inside = [&](std::int64_t row, std::int64_t col) { return samples[std::size_t(row * stride + col)] >= 0.5f ? 1 : 0; };

    std::unordered_map<Lattice, Lattice, LatticeHash> segments;
    for (std::int64_t j = 0; j <= R; ++j) {
        for (std::int64_t k = 0; k <= C; ++k) {
            const int code = inside(j, k) * 8 + inside(j, k + 1) * 4 + inside(j + 1, k + 1) * 2 + inside(j + 1, k);
            if (code == 0 || code == 15) continue;
            const std::int32_t x = std::int32_t(2 * k), y = std::int32_t(2 * j);
            const Lattice T{x + 1, y}, B{x + 1, y + 2}, L{x, y + 1}, Rt{x + 2, y + 1};
            auto add = [&](Lattice from, Lattice to) { segments.insert_or_assign(from, to); };
            switch (code) {
            case 1: add(L, B); break;
            case 2: add(B, Rt); break;
            case 3: add(L, Rt); break;
            case 4: add(Rt, T); break;
            case 5: add(L, T); add(Rt, B); break;
            case 6: add(B, T); break;
            case 7: add(L, T); break;
            case 8: add(T, L); break;
            case 9: add(T, B); break;
            case 10: add(T, Rt); add(B, L); break;
            case 11: add(T, Rt); break;
            case 12: add(Rt, L); break;
            case 13: add(Rt, B); break;
            case 14: add(B, L); break;
            default: break;
            }
        }
    }
    auto point = [&](const Lattice& p) {
        return PointF{cw * (double(p.x) / 2 - 0.5) + double(rect.x), ch * (double(p.y) / 2 - 0.5) + double(rect.y)};
    };
    std::vector<Polyline> lines;
    while (!segments.empty()) {
        const Lattice start = segments.begin()->first;
        Polyline line{point(start)};
        Lattice current = start;
        while (true) {
            const auto it = segments.find(current);
            if (it == segments.end()) break;
            const Lattice next = it->second;
            segments.erase(it);
            line.push_back(point(next));
            if (next == start) break;
            current = next;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

QPainterPath path(const std::vector<Polyline>& lines)
{
    QPainterPath p;
    for (const Polyline& line : lines) {
        if (line.empty()) continue;
        p.moveTo(line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i) p.lineTo(line[i].x, line[i].y);
        if (line.size() > 1 && line.back() == line.front()) p.closeSubpath();
    }
    return p;
}

// ------------------------------------------------------------ asynchronous forms

Task<TileGrid> combine(TileGrid a, TileGrid b, SelectionMode mode)
{
    if (mode == SelectionMode::replace) co_return b;
    auto body = [a = std::move(a), b = std::move(b), mode] { return combineSync(a, b, mode); };
    co_return co_await runOffMain(std::move(body));
}

Task<std::optional<PixelRect>> exactBounds(TileGrid grid, PixelRect clip)
{
    auto body = [grid = std::move(grid), clip] { return exactBoundsSync(grid, clip); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> invert(TileGrid grid)
{
    auto body = [grid = std::move(grid)] { return invertSync(grid); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> threshold(TileGrid grid, float level)
{
    auto body = [grid = std::move(grid), level] { return thresholdSync(grid, level); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> fromAlpha(TileGrid grid)
{
    auto body = [grid = std::move(grid)] { return fromAlphaSync(grid); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> feather(TileGrid grid, double radius, std::optional<PixelRect> within)
{
    if (!(radius > 0)) co_return grid;
    auto body = [grid = std::move(grid), radius, within] { return featherSync(grid, radius, within); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> grow(TileGrid grid, std::int64_t by)
{
    if (by == 0) co_return grid;
    auto body = [grid = std::move(grid), by] { return growSync(grid, by); };
    co_return co_await runOffMain(std::move(body));
}

Task<TileGrid> fill(QPainterPath path, bool antiAlias, PixelSize canvas)
{
    if (!fillRegion(path, canvas)) co_return TileGrid::mask(0);
    auto body = [path = std::move(path), antiAlias, canvas] { return fillSync(path, antiAlias, canvas); };
    co_return co_await runOffMain(std::move(body));
}

Task<QPainterPath> contour(TileGrid grid, double scale)
{
    const std::optional<PixelRect> occupied = grid.occupiedBounds();
    if (!occupied) co_return QPainterPath();
    const PixelRect rect = occupied->insetBy(-2, -2);
    auto body = [grid = std::move(grid), scale, rect] { return contourLines(grid, scale, rect, false); };
    const std::vector<Polyline> lines
        = co_await runOffMain(std::move(body));
    co_return path(lines);
}

Task<QPainterPath> contour(TileGrid grid, double scale, PixelRect clip)
{
    auto body = [grid = std::move(grid), scale, clip] { return contourLines(grid, scale, clip, true); };
    const std::vector<Polyline> lines
        = co_await runOffMain(std::move(body));
    co_return path(lines);
}

} // namespace tavrin::core::MaskOps
