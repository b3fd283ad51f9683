// oneTBB first: Qt's headers define `emit` as a macro, which TBB's headers
// use as a member name.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Core/Imaging/Image.h"

#include "Core/Imaging/ColorTables.h"
#include "Core/Imaging/ColorTableRows.h"
#include "Core/Storage/PixelBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace tavrin::core {

namespace engine_detail {

/// One step of an image's recipe.
struct Node {
    RectF extent = RectF::null();
    virtual ~Node() = default;
    /// Writes every pixel of `region` into `out` (top row first, `stride`
    /// floats a row); pixels outside the enclosing rectangle of the extent
    /// are transparent. Must give each pixel the same value whatever the region.
    virtual void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const = 0;
    /// Whether rendering a region in bands of rows costs no more than
    /// rendering it at once (no neighbourhood is read again per band).
    virtual bool rendersInBands() const { return false; }
    /// Where the node keeps the pixels of `region` exactly as rendering would
    /// write them: the region's top row, `stride` floats from one row to the
    /// next. Null when they are computed (or only partly kept), so a pixel
    /// operation can read them in place instead of copying them first.
    virtual const float* storedPixels(const PixelRect& /*region*/, std::int64_t& /*stride*/) const { return nullptr; }
};

} // namespace engine_detail

using engine_detail::Node;

namespace {

// Splits a rectangle in two along its longer side.
std::pair<PixelRect, PixelRect> halved(const PixelRect& part)
{
    PixelRect a = part, b = part;
    if (part.width >= part.height) {
        a.width = part.width / 2;
        b.x = part.x + a.width;
        b.width = part.width - a.width;
    } else {
        a.height = part.height / 2;
        b.y = part.y + a.height;
        b.height = part.height - a.height;
    }
    return {a, b};
}

// Requests larger than this are cut into tiles, which bounds the temporary
// buffers of every step and lets tiles render in parallel.
constexpr std::int64_t renderTile = 512;
// A resampling step that would need more input pixels than this for one
// request splits the request.
constexpr std::int64_t maxSourcePixels = std::int64_t(1) << 22;
// Shrinking widens the Lanczos kernel by 1 / scale; below this factor a single
// output pixel would need millions of taps.
constexpr double minLanczosScale = 1.0 / 65536;
constexpr double coordinateLimit = 281474976710656.0;  // 2^48, as PixelRect::enclosing
// Rows a pixel operation works on at a time when its input can be rendered in
// bands: 16 rows of a 512-pixel tile are 128 KiB.
constexpr std::int64_t operationBand = 16;

float* pixelAt(float* base, const PixelRect& rect, std::int64_t stride, std::int64_t x, std::int64_t y)
{
    return base + (rect.maxY() - 1 - y) * stride + (x - rect.x) * 4;
}

const float* pixelAt(const float* base, const PixelRect& rect, std::int64_t stride, std::int64_t x, std::int64_t y)
{
    return base + (rect.maxY() - 1 - y) * stride + (x - rect.x) * 4;
}

void clearRegion(const PixelRect& region, float* out, std::int64_t stride)
{
    for (std::int64_t row = 0; row < region.height; ++row)
        std::memset(out + row * stride, 0, std::size_t(region.width) * 4 * sizeof(float));
}

std::optional<PixelRect> overlap(const PixelRect& a, const PixelRect& b)
{
    if (a.isEmpty() || b.isEmpty()) return std::nullopt;
    return a.intersection(b);
}

PixelRect pixelBounds(const RectF& extent) { return PixelRect::enclosing(extent); }

std::int64_t area(const PixelRect& r) { return r.isEmpty() ? 0 : r.width * r.height; }

// True when the rectangle holds more than `limit` pixels (without overflowing).
bool exceeds(const PixelRect& r, std::int64_t limit) { return !r.isEmpty() && r.width > limit / r.height; }

// Renders `region` of `node` into a new contiguous buffer (stride width × 4).
// Every node writes each pixel of the region it renders, so the buffer is not
// cleared first.
PixelBuffer<float> renderToBuffer(const Node& node, const PixelRect& region, Threading threading)
{
    PixelBuffer<float> buffer = PixelBuffer<float>::uninitialized(std::size_t(area(region)) * 4);
    if (!buffer.empty()) node.render(region, buffer.data(), region.width * 4, threading);
    return buffer;
}

// Renders `inner` (inside `region`) of `node` in place into the buffer of
// `region`, leaving the rest of it transparent.
void renderInside(const Node& node, const PixelRect& region, const PixelRect& inner, float* out, std::int64_t stride,
                  Threading threading)
{
    clearRegion(region, out, stride);
    node.render(inner, pixelAt(out, region, stride, inner.x, inner.maxY() - 1), stride, threading);
}

// ------------------------------------------------------------ sources

struct EmptyNode final : Node {
    bool rendersInBands() const override { return true; }
    void render(const PixelRect& region, float* out, std::int64_t stride, Threading) const override
    {
        clearRegion(region, out, stride);
    }
};

struct PixelsNode final : Node {
    std::vector<float> pixels;
    PixelRect rect;

    bool rendersInBands() const override { return true; }

    const float* storedPixels(const PixelRect& region, std::int64_t& stride) const override
    {
        if (overlap(region, rect) != region) return nullptr;
        stride = rect.width * 4;
        return pixelAt(pixels.data(), rect, stride, region.x, region.maxY() - 1);
    }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading) const override
    {
        clearRegion(region, out, stride);
        auto inner = overlap(region, rect);
        if (!inner) return;
        for (std::int64_t y = inner->y; y < inner->maxY(); ++y)
            std::memcpy(pixelAt(out, region, stride, inner->x, y), pixelAt(pixels.data(), rect, rect.width * 4, inner->x, y),
                        std::size_t(inner->width) * 4 * sizeof(float));
    }
};

struct SolidNode final : Node {
    std::array<float, 4> color{};

    bool rendersInBands() const override { return true; }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading) const override
    {
        for (std::int64_t row = 0; row < region.height; ++row) {
            float* p = out + row * stride;
            for (std::int64_t i = 0; i < region.width; ++i)
                for (int c = 0; c < 4; ++c) p[i * 4 + c] = color[std::size_t(c)];
        }
    }
};

struct ProviderNode final : Node {
    PixelRect bounds;
    Image::Provider provider;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading) const override
    {
        clearRegion(region, out, stride);
        auto inner = overlap(region, bounds);
        if (inner) provider(*inner, pixelAt(out, region, stride, inner->x, inner->maxY() - 1), stride);
    }
};

// ------------------------------------------------------------ geometry

struct TransformNode final : Node {
    std::shared_ptr<const Node> input;
    AffineTransform inverse;
    Sampling sampling = Sampling::bilinear;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        clearRegion(region, out, stride);
        auto inner = overlap(region, pixelBounds(extent));
        if (inner) renderPart(region, *inner, out, stride, threading);
    }

    // The input pixels that the centres of `part` sample, one pixel of margin
    // included, within the input's bounds.
    std::optional<PixelRect> sourceFor(const PixelRect& part) const
    {
        RectF centres{double(part.x) + 0.5, double(part.y) + 0.5, double(part.width - 1), double(part.height - 1)};
        RectF mapped = inverse.apply(centres);
        double x0 = std::floor(mapped.minX() - 0.5) - 1, x1 = std::floor(mapped.maxX() - 0.5) + 3;
        double y0 = std::floor(mapped.minY() - 0.5) - 1, y1 = std::floor(mapped.maxY() - 0.5) + 3;
        if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
        auto clampEdge = [](double v) { return std::clamp(v, -coordinateLimit, coordinateLimit); };
        x0 = clampEdge(x0), x1 = clampEdge(x1), y0 = clampEdge(y0), y1 = clampEdge(y1);
        PixelRect source(std::int64_t(x0), std::int64_t(y0), std::int64_t(x1 - x0), std::int64_t(y1 - y0));
        return overlap(source, pixelBounds(input->extent));
    }

    void renderPart(const PixelRect& region, const PixelRect& part, float* out, std::int64_t stride,
                    Threading threading) const
    {
        auto source = sourceFor(part);
        if (!source) return;
        if (exceeds(*source, maxSourcePixels) && area(part) > 1) {
            // Strong reductions map a small part onto a large input area: halve
            // the part until its input fits.
            const auto [a, b] = halved(part);
            renderPart(region, a, out, stride, threading);
            renderPart(region, b, out, stride, threading);
            return;
        }
        const PixelBuffer<float> src = renderToBuffer(*input, *source, threading);
        const std::int64_t srcStride = source->width * 4;
        auto fetch = [&](std::int64_t x, std::int64_t y, float* acc, float w) {
            if (x < source->x || x >= source->maxX() || y < source->y || y >= source->maxY()) return;
            const float* p = pixelAt(src.data(), *source, srcStride, x, y);
            for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
        };
        for (std::int64_t y = part.y; y < part.maxY(); ++y) {
            for (std::int64_t x = part.x; x < part.maxX(); ++x) {
                // Computed from the pixel's own coordinates, never incrementally,
                // so the value does not depend on where the part starts.
                const PointF q = inverse.apply(PointF{double(x) + 0.5, double(y) + 0.5});
                float acc[4] = {0, 0, 0, 0};
                if (sampling == Sampling::nearest) {
                    fetch(std::int64_t(std::floor(q.x)), std::int64_t(std::floor(q.y)), acc, 1.0f);
                } else {
                    const double u = q.x - 0.5, v = q.y - 0.5;
                    const double fu = std::floor(u), fv = std::floor(v);
                    const auto sx = std::int64_t(fu), sy = std::int64_t(fv);
                    const auto tx = float(u - fu), ty = float(v - fv);
                    fetch(sx, sy, acc, (1 - tx) * (1 - ty));
                    fetch(sx + 1, sy, acc, tx * (1 - ty));
                    fetch(sx, sy + 1, acc, (1 - tx) * ty);
                    fetch(sx + 1, sy + 1, acc, tx * ty);
                }
                std::memcpy(pixelAt(out, region, stride, x, y), acc, sizeof acc);
            }
        }
    }
};

struct TranslateNode final : Node {
    std::shared_ptr<const Node> input;
    std::int64_t dx = 0, dy = 0;

    bool rendersInBands() const override { return input->rendersInBands(); }

    const float* storedPixels(const PixelRect& region, std::int64_t& stride) const override
    {
        return input->storedPixels(region.offsetBy(-dx, -dy), stride);
    }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        input->render(region.offsetBy(-dx, -dy), out, stride, threading);
    }
};

// The pixels whose centres lie inside `rect`.
PixelRect centreBounds(const RectF& rect)
{
    if (rect.isNull()) return {};
    auto edge = [](double v) { return std::clamp(std::ceil(v - 0.5), -coordinateLimit, coordinateLimit); };
    const double x0 = edge(rect.minX()), x1 = edge(rect.maxX()), y0 = edge(rect.minY()), y1 = edge(rect.maxY());
    if (!(x0 < x1) || !(y0 < y1)) return {};
    return PixelRect(std::int64_t(x0), std::int64_t(y0), std::int64_t(x1 - x0), std::int64_t(y1 - y0));
}

struct CropNode final : Node {
    std::shared_ptr<const Node> input;
    PixelRect keep;

    bool rendersInBands() const override { return input->rendersInBands(); }

    const float* storedPixels(const PixelRect& region, std::int64_t& stride) const override
    {
        return overlap(region, keep) == region ? input->storedPixels(region, stride) : nullptr;
    }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        auto inner = overlap(region, keep);
        if (!inner) return clearRegion(region, out, stride);
        if (*inner == region) return input->render(region, out, stride, threading);
        renderInside(*input, region, *inner, out, stride, threading);
    }
};

struct ClampNode final : Node {
    std::shared_ptr<const Node> input;
    PixelRect bounds;  // never empty

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        auto cx = [&](std::int64_t x) { return std::clamp(x, bounds.x, bounds.maxX() - 1); };
        auto cy = [&](std::int64_t y) { return std::clamp(y, bounds.y, bounds.maxY() - 1); };
        const std::int64_t x0 = cx(region.x), x1 = cx(region.maxX() - 1) + 1;
        const std::int64_t y0 = cy(region.y), y1 = cy(region.maxY() - 1) + 1;
        const PixelRect source(x0, y0, x1 - x0, y1 - y0);
        const PixelBuffer<float> src = renderToBuffer(*input, source, threading);
        const std::int64_t srcStride = source.width * 4;
        for (std::int64_t y = region.y; y < region.maxY(); ++y) {
            float* row = pixelAt(out, region, stride, region.x, y);
            const float* from = pixelAt(src.data(), source, srcStride, source.x, cy(y));
            for (std::int64_t x = region.x; x < region.maxX(); ++x)
                std::memcpy(row + (x - region.x) * 4, from + (cx(x) - source.x) * 4, 4 * sizeof(float));
        }
    }
};

// ------------------------------------------------------------ pixel operations

struct SourceOverNode final : Node {
    std::shared_ptr<const Node> foreground, background;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        background->render(region, out, stride, threading);
        const PixelBuffer<float> fg = renderToBuffer(*foreground, region, threading);
        for (std::int64_t row = 0; row < region.height; ++row) {
            const float* s = fg.data() + row * region.width * 4;
            float* d = out + row * stride;
            for (std::int64_t i = 0; i < region.width * 4; i += 4) {
                const float k = 1.0f - s[i + 3];
                for (int c = 0; c < 4; ++c) d[i + c] = s[i + c] + d[i + c] * k;
            }
        }
    }
};

struct ColorMatrixNode final : Node {
    std::shared_ptr<const Node> input;
    ColorMatrix matrix;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        input->render(region, out, stride, threading);
        auto inner = overlap(region, pixelBounds(extent));
        for (std::int64_t y = region.y; y < region.maxY(); ++y) {
            float* p = pixelAt(out, region, stride, region.x, y);
            if (!inner || y < inner->y || y >= inner->maxY()) continue;
            for (std::int64_t x = inner->x; x < inner->maxX(); ++x) {
                float* px = p + (x - region.x) * 4;
                const float a = px[3];
                const float inv = a > 0 ? 1.0f / a : 0.0f;
                const float c[4] = {px[0] * inv, px[1] * inv, px[2] * inv, a};
                auto dot = [&](const std::array<float, 4>& m, float bias) {
                    return m[0] * c[0] + m[1] * c[1] + m[2] * c[2] + m[3] * c[3] + bias;
                };
                const float r = dot(matrix.red, matrix.bias[0]), g = dot(matrix.green, matrix.bias[1]);
                const float b = dot(matrix.blue, matrix.bias[2]), na = dot(matrix.alpha, matrix.bias[3]);
                px[0] = r * na;
                px[1] = g * na;
                px[2] = b * na;
                px[3] = na;
            }
        }
    }
};

// A pixel operation done row by row on the input's own pixels (which share
// this node's extent): `operation(in, out, count)` reads `count` pixels at
// `in` and writes them at `out`, which may be the same pixels.
using RowOperation = std::function<void(const float* in, float* out, std::int64_t count)>;

struct RowOperationNode final : Node {
    std::shared_ptr<const Node> input;
    RowOperation operation;

    bool rendersInBands() const override { return input->rendersInBands(); }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        // Pixels the input keeps as they are are read where they lie: one
        // pass over memory instead of a copy and a pass over the copy.
        std::int64_t sourceStride = 0;
        if (const float* source = input->storedPixels(region, sourceStride)) {
            for (std::int64_t row = 0; row < region.height; ++row)
                operation(source + row * sourceStride, out + row * stride, region.width);
            return;
        }
        if (region.height <= operationBand || !input->rendersInBands()) return renderBand(region, out, stride, threading);
        // Band by band from the top row down, so each band is worked on while
        // it is still in the processor's cache.
        for (std::int64_t top = region.maxY(); top > region.y; top -= operationBand) {
            const std::int64_t h = std::min(operationBand, top - region.y);
            renderBand(PixelRect(region.x, top - h, region.width, h), pixelAt(out, region, stride, region.x, top - 1),
                       stride, threading);
        }
    }

    void renderBand(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const
    {
        input->render(region, out, stride, threading);
        auto inner = overlap(region, pixelBounds(extent));
        if (!inner) return;
        for (std::int64_t y = inner->y; y < inner->maxY(); ++y) {
            float* row = pixelAt(out, region, stride, inner->x, y);
            operation(row, row, inner->width);
        }
    }
};

struct AlphaOneNode final : Node {
    std::shared_ptr<const Node> input;
    PixelRect keep;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        auto inner = overlap(region, keep);
        if (!inner) return clearRegion(region, out, stride);
        if (*inner == region) input->render(region, out, stride, threading);
        else renderInside(*input, region, *inner, out, stride, threading);
        for (std::int64_t y = inner->y; y < inner->maxY(); ++y) {
            float* p = pixelAt(out, region, stride, inner->x, y);
            for (std::int64_t i = 0; i < inner->width; ++i) p[i * 4 + 3] = 1;
        }
    }
};

struct BlendWithMaskNode final : Node {
    std::shared_ptr<const Node> foreground, background, mask;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        background->render(region, out, stride, threading);
        const PixelBuffer<float> fg = renderToBuffer(*foreground, region, threading);
        const PixelBuffer<float> m = renderToBuffer(*mask, region, threading);
        for (std::int64_t row = 0; row < region.height; ++row) {
            const float* s = fg.data() + row * region.width * 4;
            const float* w = m.data() + row * region.width * 4;
            float* d = out + row * stride;
            for (std::int64_t i = 0; i < region.width * 4; i += 4)
                for (int c = 0; c < 4; ++c) d[i + c] = d[i + c] + (s[i + c] - d[i + c]) * w[i];
        }
    }
};

// Two images combined channel by channel on their premultiplied values.
struct ArithmeticNode final : Node {
    enum class Operation : std::uint8_t { multiply, add };
    std::shared_ptr<const Node> foreground, background;
    Operation operation = Operation::multiply;

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        background->render(region, out, stride, threading);
        const PixelBuffer<float> fg = renderToBuffer(*foreground, region, threading);
        for (std::int64_t row = 0; row < region.height; ++row) {
            const float* s = fg.data() + row * region.width * 4;
            float* d = out + row * stride;
            const std::int64_t count = region.width * 4;
            if (operation == Operation::multiply)
                for (std::int64_t i = 0; i < count; ++i) d[i] *= s[i];
            else
                for (std::int64_t i = 0; i < count; ++i) d[i] += s[i];
        }
    }
};

struct BlurNode final : Node {
    std::shared_ptr<const Node> input;
    double sigma = 0;
    int radius = 0;

    // Buffers are stored top row first; the blur takes rows in the order of
    // growing rect y, so hand it rectangles with y mirrored (row i of an engine
    // rect R sits at mirrored y −R.maxY() + i). Both rects mirror alike, so
    // their relative placement is kept.
    static PixelRect rowSpace(const PixelRect& r) { return PixelRect(r.x, -r.maxY(), r.width, r.height); }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        auto inner = overlap(region, pixelBounds(extent));
        if (!inner) return clearRegion(region, out, stride);
        auto source = overlap(inner->insetBy(-radius, -radius), pixelBounds(input->extent));
        if (!source) return clearRegion(region, out, stride);
        const PixelBuffer<float> src = renderToBuffer(*input, *source, threading);
        if (*inner == region) {
            GaussianBlur::blur(src.data(), rowSpace(*source), out, rowSpace(region), sigma, threading, stride);
            return;
        }
        PixelBuffer<float> blurred = PixelBuffer<float>::uninitialized(std::size_t(area(*inner)) * 4);
        GaussianBlur::blur(src.data(), rowSpace(*source), blurred.data(), rowSpace(*inner), sigma, threading);
        clearRegion(region, out, stride);
        for (std::int64_t y = inner->y; y < inner->maxY(); ++y)
            std::memcpy(pixelAt(out, region, stride, inner->x, y),
                        pixelAt(blurred.data(), *inner, inner->width * 4, inner->x, y),
                        std::size_t(inner->width) * 4 * sizeof(float));
    }
};

// A per-pixel computation over several inputs, each read at the output's own pixels.
struct KernelNode final : Node {
    std::vector<std::shared_ptr<const Node>> inputs;
    Image::PixelKernel kernel;

    bool rendersInBands() const override
    {
        return std::all_of(inputs.begin(), inputs.end(), [](const auto& n) { return n->rendersInBands(); });
    }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        auto inner = overlap(region, pixelBounds(extent));
        if (!inner) return clearRegion(region, out, stride);
        if (*inner != region) clearRegion(region, out, stride);
        // Inputs that render in bands are worked on band by band, so the
        // bands stay in the processor's cache.
        const std::int64_t band = rendersInBands() ? operationBand : inner->height;
        // One buffer per input for all bands, so every band but the first
        // writes into memory that is already in the processor's cache.
        std::vector<PixelBuffer<float>> buffers(inputs.size());
        for (PixelBuffer<float>& buffer : buffers)
            buffer = PixelBuffer<float>::uninitialized(std::size_t(std::min(band, inner->height) * inner->width * 4));
        std::vector<const float*> rows(inputs.size());
        for (std::int64_t top = inner->maxY(); top > inner->y; top -= band) {
            const std::int64_t h = std::min(band, top - inner->y);
            const PixelRect part(inner->x, top - h, inner->width, h);
            for (std::size_t k = 0; k < inputs.size(); ++k)
                inputs[k]->render(part, buffers[k].data(), part.width * 4, threading);
            for (std::int64_t y = part.y; y < part.maxY(); ++y) {
                for (std::size_t k = 0; k < inputs.size(); ++k)
                    rows[k] = pixelAt(buffers[k].data(), part, part.width * 4, part.x, y);
                kernel(rows.data(), pixelAt(out, region, stride, part.x, y), part.width);
            }
        }
    }
};

// ------------------------------------------------------------ Lanczos resampling

double lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-12) return 1;
    if (x >= 3) return 0;
    const double px = M_PI * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

/// The weights of one output position along one axis.
struct Taps {
    std::int64_t first = 0;  // first input index
    std::vector<float> weights;
};

/// Output index `o` of an axis scaled by `scale` samples input at
/// (o + 0.5) / scale − 0.5; when shrinking, the kernel is widened by 1 / scale.
Taps tapsFor(std::int64_t o, double scale)
{
    const double centre = (double(o) + 0.5) / scale - 0.5;
    const double f = std::min(1.0, scale), support = 3 / f;
    const auto first = std::int64_t(std::floor(centre - support)) + 1;
    const auto last = std::int64_t(std::ceil(centre + support)) - 1;
    Taps taps;
    taps.first = first;
    double sum = 0;
    std::vector<double> w;
    for (std::int64_t i = first; i <= last; ++i) {
        w.push_back(lanczos3((double(i) - centre) * f));
        sum += w.back();
    }
    for (double v : w) taps.weights.push_back(float(sum != 0 ? v / sum : 0));
    return taps;
}

struct LanczosNode final : Node {
    std::shared_ptr<const Node> input;
    double sx = 1, sy = 1;

    void renderPart(const PixelRect& region, const PixelRect& part, float* out, std::int64_t stride,
                    Threading threading) const
    {
        std::vector<Taps> columns, rows;
        for (std::int64_t x = part.x; x < part.maxX(); ++x) columns.push_back(tapsFor(x, sx));
        for (std::int64_t y = part.y; y < part.maxY(); ++y) rows.push_back(tapsFor(y, sy));
        const std::int64_t x0 = columns.front().first;
        const std::int64_t x1 = columns.back().first + std::int64_t(columns.back().weights.size());
        const std::int64_t y0 = rows.front().first;
        const std::int64_t y1 = rows.back().first + std::int64_t(rows.back().weights.size());
        const PixelRect need(x0, y0, x1 - x0, y1 - y0);
        if (exceeds(need, maxSourcePixels) && area(part) > 1) {
            const auto [a, b] = halved(part);
            renderPart(region, a, out, stride, threading);
            renderPart(region, b, out, stride, threading);
            return;
        }
        // The input is rendered over the whole span the taps reach (outside its
        // extent it is transparent), so every output pixel sums the same taps
        // in the same order whatever the part.
        const PixelBuffer<float> src = renderToBuffer(*input, need, threading);
        const std::int64_t srcStride = need.width * 4;
        // Horizontal pass: every needed input row, the part's columns.
        std::vector<float> horizontal(std::size_t(need.height * part.width * 4));
        for (std::int64_t y = need.y; y < need.maxY(); ++y) {
            const float* from = pixelAt(src.data(), need, srcStride, need.x, y);
            float* to = horizontal.data() + (y - need.y) * part.width * 4;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                float acc[4] = {0, 0, 0, 0};
                const Taps& t = columns[i];
                for (std::size_t j = 0; j < t.weights.size(); ++j) {
                    const float* p = from + (t.first + std::int64_t(j) - need.x) * 4;
                    for (int c = 0; c < 4; ++c) acc[c] += t.weights[j] * p[c];
                }
                std::memcpy(to + i * 4, acc, sizeof acc);
            }
        }
        // Vertical pass (rows of `horizontal` are in growing y).
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::int64_t y = part.y + std::int64_t(r);
            float* to = pixelAt(out, region, stride, part.x, y);
            const Taps& t = rows[r];
            for (std::int64_t i = 0; i < part.width * 4; ++i) {
                float acc = 0;
                for (std::size_t j = 0; j < t.weights.size(); ++j)
                    acc += t.weights[j] * horizontal[std::size_t((t.first + std::int64_t(j) - need.y) * part.width * 4 + i)];
                to[i] = acc;
            }
        }
    }

    void render(const PixelRect& region, float* out, std::int64_t stride, Threading threading) const override
    {
        clearRegion(region, out, stride);
        auto inner = overlap(region, pixelBounds(extent));
        if (inner) renderPart(region, *inner, out, stride, threading);
    }
};

template <typename T>
std::shared_ptr<T> makeNode(const RectF& extent)
{
    auto node = std::make_shared<T>();
    node->extent = extent;
    return node;
}

const std::shared_ptr<const Node>& emptyNode()
{
    static const std::shared_ptr<const Node> node = makeNode<EmptyNode>(RectF::null());
    return node;
}

bool isWholeNumber(double v) { return std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= coordinateLimit; }

} // namespace

// ------------------------------------------------------------ Image

Image::Image() : node_(emptyNode()) {}
Image::Image(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

Image Image::fromPixels(std::vector<float> pixels, const PixelRect& rect)
{
    if (rect.isEmpty()) return {};
    if (rect.width > std::numeric_limits<std::int64_t>::max() / 4 / rect.height
        || pixels.size() != std::size_t(rect.width * rect.height * 4))
        throw std::invalid_argument("image pixels do not match the rectangle's size");
    auto node = makeNode<PixelsNode>(rect.rectF());
    node->pixels = std::move(pixels);
    node->rect = rect;
    return Image(std::move(node));
}

Image Image::solid(const std::array<float, 4>& premultiplied)
{
    auto node = makeNode<SolidNode>(RectF::infinite());
    node->color = premultiplied;
    return Image(std::move(node));
}

Image Image::fromProvider(const PixelRect& extent, Provider provider)
{
    if (extent.isEmpty() || !provider) return {};
    auto node = makeNode<ProviderNode>(extent.rectF());
    node->bounds = extent;
    node->provider = std::move(provider);
    return Image(std::move(node));
}

Image Image::processing(const RectF& extent, std::vector<Image> inputs, PixelKernel kernel)
{
    if (inputs.empty()) throw std::invalid_argument("a pixel kernel needs at least one input");
    if (!kernel) throw std::invalid_argument("a pixel kernel needs a computation");
    if (extent.isEmpty() || extent.isInfinite()) throw std::invalid_argument("a pixel kernel needs a finite extent");
    auto node = makeNode<KernelNode>(extent);
    for (const Image& input : inputs) node->inputs.push_back(input.node_);
    node->kernel = std::move(kernel);
    return Image(std::move(node));
}

const RectF& Image::extent() const { return node_->extent; }

bool Image::isEmpty() const { return node_->extent.isEmpty(); }

Image Image::transformed(const AffineTransform& t, Sampling sampling) const
{
    if (isEmpty()) return {};
    if (t.isIdentity()) return *this;
    const double det = t.determinant();
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        if (!std::isfinite(v)) return {};
    if (det == 0 || !std::isfinite(det)) return {};
    const RectF mapped = extent().isInfinite() ? RectF::infinite() : t.apply(extent());
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && isWholeNumber(t.tx) && isWholeNumber(t.ty)) {
        auto node = makeNode<TranslateNode>(mapped);
        node->input = node_;
        node->dx = std::int64_t(t.tx);
        node->dy = std::int64_t(t.ty);
        return Image(std::move(node));
    }
    auto node = makeNode<TransformNode>(mapped);
    node->input = node_;
    node->inverse = t.inverted();
    node->sampling = sampling;
    return Image(std::move(node));
}

Image Image::cropped(const RectF& rect) const
{
    const RectF kept = extent().intersected(rect);
    if (kept.isEmpty()) return {};
    auto node = makeNode<CropNode>(kept);
    node->input = node_;
    node->keep = centreBounds(rect);
    return Image(std::move(node));
}

Image Image::clampedToExtent() const
{
    if (isEmpty() || extent().isInfinite()) return *this;
    const PixelRect bounds = pixelBounds(extent());
    if (bounds.isEmpty()) return {};
    auto node = makeNode<ClampNode>(RectF::infinite());
    node->input = node_;
    node->bounds = bounds;
    return Image(std::move(node));
}

Image Image::composited(const Image& background) const
{
    if (isEmpty()) return background;
    if (background.isEmpty()) return *this;
    auto node = makeNode<SourceOverNode>(extent().united(background.extent()));
    node->foreground = node_;
    node->background = background.node_;
    return Image(std::move(node));
}

Image Image::applyingColorMatrix(const ColorMatrix& matrix) const
{
    if (isEmpty()) return {};
    auto node = makeNode<ColorMatrixNode>(extent());
    node->input = node_;
    node->matrix = matrix;
    return Image(std::move(node));
}

Image Image::blendedWithMask(const Image& background, const Image& mask) const
{
    const RectF shown = extent().intersected(mask.extent());
    const RectF united = shown.isEmpty() ? background.extent() : shown.united(background.extent());
    if (united.isEmpty()) return {};
    auto node = makeNode<BlendWithMaskNode>(united);
    node->foreground = node_;
    node->background = background.node_;
    node->mask = mask.node_;
    return Image(std::move(node));
}

Image Image::multiplyCompositing(const Image& background) const
{
    // A product with nothing is nothing.
    if (isEmpty() || background.isEmpty()) return {};
    auto node = makeNode<ArithmeticNode>(extent().united(background.extent()));
    node->foreground = node_;
    node->background = background.node_;
    node->operation = ArithmeticNode::Operation::multiply;
    return Image(std::move(node));
}

Image Image::additionCompositing(const Image& background) const
{
    if (isEmpty()) return background;
    if (background.isEmpty()) return *this;
    auto node = makeNode<ArithmeticNode>(extent().united(background.extent()));
    node->foreground = node_;
    node->background = background.node_;
    node->operation = ArithmeticNode::Operation::add;
    return Image(std::move(node));
}

Image Image::colorInverted() const
{
    ColorMatrix invert;
    invert.red = {-1, 0, 0, 0};
    invert.green = {0, -1, 0, 0};
    invert.blue = {0, 0, -1, 0};
    invert.bias = {1, 1, 1, 0};
    return applyingColorMatrix(invert);
}

namespace {

std::shared_ptr<const Node> rowOperation(const std::shared_ptr<const Node>& input, RowOperation operation)
{
    auto node = makeNode<RowOperationNode>(input->extent);
    node->input = input;
    node->operation = std::move(operation);
    return node;
}

// A row operation written for pixels in place, given its input copied to
// its output first where the two differ (a row is small enough to stay in
// the nearest cache between the copy and the operation).
template <typename InPlace>
RowOperation inPlaceRows(InPlace inPlace)
{
    return [inPlace = std::move(inPlace)](const float* in, float* out, std::int64_t count) {
        if (in != out) std::memcpy(out, in, std::size_t(count) * 4 * sizeof(float));
        inPlace(out, count);
    };
}

} // namespace

Image Image::applyingColorCube(std::shared_ptr<const std::vector<float>> cube, std::int64_t dimension) const
{
    if (dimension < ColorTables::minimumCubeDimension || dimension > ColorTables::maximumCubeDimension)
        throw std::invalid_argument("a colour cube needs 2 to 65 points per side");
    if (!cube || cube->size() != std::size_t(dimension * dimension * dimension * 4))
        throw std::invalid_argument("the colour cube's data does not match its dimension");
    if (isEmpty()) return {};
    return Image(rowOperation(node_, [cube = std::move(cube), dimension](const float* in, float* out,
                                                                        std::int64_t count) {
        ColorTables::applyCube(cube->data(), dimension, in, out, count);
    }));
}

namespace {

// The working form of a curve table, made once per table while the table
// lives: every preview frame and tile of one adjustment shares it, as they
// share the table itself, which is only read.
std::shared_ptr<const std::vector<float>> curvePairsOf(const std::shared_ptr<const std::vector<float>>& curves,
                                                      std::int64_t samples)
{
    struct Recent {
        std::weak_ptr<const std::vector<float>> table;
        std::shared_ptr<const std::vector<float>> pairs;
    };
    static std::mutex lock;
    static std::array<Recent, 8> recent;
    static std::size_t next = 0;
    {
        const std::lock_guard guard(lock);
        for (const Recent& r : recent)
            if (r.table.lock() == curves) return r.pairs;
    }
    auto pairs = std::make_shared<const std::vector<float>>(ColorTables::curvePairs(curves->data(), samples));
    const std::lock_guard guard(lock);
    recent[next++ % recent.size()] = Recent{curves, pairs};
    return pairs;
}

} // namespace

Image Image::applyingColorCurves(std::shared_ptr<const std::vector<float>> curves) const
{
    if (!curves || curves->size() % 3 != 0 || curves->size() < 6)
        throw std::invalid_argument("colour curves need at least two samples of three values");
    if (isEmpty()) return {};
    const auto samples = std::int64_t(curves->size() / 3);
    auto pairs = curvePairsOf(curves, samples);
    return Image(rowOperation(node_, [pairs = std::move(pairs), samples](const float* in, float* out,
                                                                        std::int64_t count) {
        ColorTables::applyCurvePairs(pairs->data(), samples, in, out, count);
    }));
}

Image Image::clampingColor(const std::array<float, 4>& minimum, const std::array<float, 4>& maximum) const
{
    if (isEmpty()) return {};
    return Image(rowOperation(node_, inPlaceRows([minimum, maximum](float* pixels, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            float* p = pixels + i * 4;
            const float a = p[3];
            const float inverse = a > 0 ? 1.0f / a : 0.0f;
            // fmax first, so a NaN becomes the minimum.
            const float na = std::fmin(std::fmax(a, minimum[3]), maximum[3]);
            for (std::size_t c = 0; c < 3; ++c) p[c] = std::fmin(std::fmax(p[c] * inverse, minimum[c]), maximum[c]) * na;
            p[3] = na;
        }
    })));
}

Image Image::gammaAdjusted(double power) const
{
    if (isEmpty()) return {};
    const auto p = float(power);
    return Image(rowOperation(node_, inPlaceRows([p](float* pixels, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            float* px = pixels + i * 4;
            const float a = px[3];
            if (!(a > 0)) continue;
            for (int c = 0; c < 3; ++c) {
                const float v = px[c] / a;
                px[c] = std::copysign(std::pow(std::fabs(v), p), v) * a;
            }
        }
    })));
}

Image Image::unpremultiplyingAlpha() const
{
    if (isEmpty()) return {};
    return Image(rowOperation(node_, inPlaceRows([](float* pixels, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) {
            float* p = pixels + i * 4;
            if (!(p[3] > 0)) {
                // Nothing is left to divide: the colour of a transparent pixel is 0, never infinite.
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            const float inverse = 1.0f / p[3];
            for (int c = 0; c < 3; ++c) p[c] *= inverse;
        }
    })));
}

Image Image::settingAlphaOne(const RectF& rect) const
{
    const PixelRect keep = centreBounds(rect);
    if (rect.isEmpty() || keep.isEmpty()) return {};
    auto node = makeNode<AlphaOneNode>(rect);
    node->input = node_;
    node->keep = keep;
    return Image(std::move(node));
}

Image Image::gaussianBlurred(double sigma) const
{
    const int r = GaussianBlur::radius(sigma);
    if (r == 0 || isEmpty()) return *this;
    const RectF grown = extent().isInfinite() ? extent() : extent().insetBy(-r, -r);
    auto node = makeNode<BlurNode>(grown);
    node->input = node_;
    node->sigma = sigma;
    node->radius = r;
    return Image(std::move(node));
}

Image Image::lanczosScaled(double scale, double aspectRatio) const
{
    const double sx = scale * aspectRatio, sy = scale;
    if (!(std::isfinite(sx) && sx >= minLanczosScale && std::isfinite(sy) && sy >= minLanczosScale)) return {};
    if (isEmpty()) return {};
    if (sx == 1 && sy == 1) return *this;
    const RectF scaled = extent().isInfinite() ? extent() : AffineTransform::scale(sx, sy).apply(extent());
    auto node = makeNode<LanczosNode>(scaled);
    node->input = node_;
    node->sx = sx;
    node->sy = sy;
    return Image(std::move(node));
}

void Image::render(const PixelRect& region, float* out, std::int64_t rowStride, Threading threading) const
{
    if (region.isEmpty()) return;
    const std::int64_t tilesX = (region.width + renderTile - 1) / renderTile;
    const std::int64_t tilesY = (region.height + renderTile - 1) / renderTile;
    auto renderTileAt = [&](std::int64_t index) {
        const std::int64_t tx = index % tilesX, ty = index / tilesX;
        const std::int64_t x = region.x + tx * renderTile;
        // Tiles are counted from the top row down, in buffer order.
        const std::int64_t top = region.maxY() - ty * renderTile;
        const std::int64_t w = std::min(renderTile, region.maxX() - x);
        const std::int64_t h = std::min(renderTile, top - region.y);
        const PixelRect tile(x, top - h, w, h);
        node_->render(tile, pixelAt(out, region, rowStride, x, top - 1), rowStride, threading);
    };
    const std::int64_t count = tilesX * tilesY;
    if (threading == Threading::single || count == 1) {
        for (std::int64_t i = 0; i < count; ++i) renderTileAt(i);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1), [&](const tbb::blocked_range<std::int64_t>& range) {
        for (std::int64_t i = range.begin(); i < range.end(); ++i) renderTileAt(i);
    });
}

std::vector<float> Image::render(const PixelRect& region, Threading threading) const
{
    if (region.isEmpty()) return {};
    std::vector<float> buffer(std::size_t(region.width) * std::size_t(region.height) * 4);
    render(region, buffer.data(), region.width * 4, threading);
    return buffer;
}

} // namespace tavrin::core
