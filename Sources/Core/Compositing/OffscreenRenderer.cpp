#include <oneapi/tbb/parallel_for.h>

#include "Core/Support/Parallel.h"

#include "Core/Compositing/OffscreenRenderer.h"

#include "Core/Compositing/Internal/GridImageProvider.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core {

namespace {

int processors() { return std::max(1, SystemInfo::activeProcessorCount()); }
std::size_t batchSize() { return std::size_t(std::max(8, 2 * processors())); }

RGBABuffer compositeTile(const CompositeInputs& inputs, const CompositeSource& source, const PixelRect& region,
                         const TileCoord& c)
{
    return Compositor::composite(inputs, source, *c.rect().intersection(region), Threading::single);
}

bool isMaskSource(const CompositeSource& source)
{
    return source.kind() == CompositeSource::Kind::layerMask || source.kind() == CompositeSource::Kind::selection;
}

std::vector<std::int32_t> spanMap(std::int64_t length, std::int64_t count)
{
    std::vector<std::int32_t> map(std::size_t(std::max<std::int64_t>(length, 0)), -1);
    const double step = double(length) / double(count);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t start = std::int64_t(step * double(i));
        std::int64_t end = std::int64_t(step * double(i + 1));
        end = std::min(std::max(end, start + 1), length);
        for (std::int64_t k = start; k < end; ++k)
            if (map[std::size_t(k)] == -1) map[std::size_t(k)] = std::int32_t(i);
    }
    return map;
}

QImage exportBuffer(const RGBABuffer& buffer, const ColorSpace& from, const ColorSpace& to, int bits)
{
    if (auto e = PixelExport::make(buffer.rect.width, buffer.rect.height, from, to, bits)) {
        e->write(buffer, buffer.rect);
        return e->finish({});
    }
    return PixelExport::legacyImage(buffer, from, to, bits);
}

} // namespace

OffscreenRenderer::OffscreenRenderer(AdjustmentResolver resolver, LayerEffectResolver effects)
    : resolver_(std::move(resolver)), effects_(std::move(effects))
{
}

CompositeInputs OffscreenRenderer::inputs(DocumentState state) const
{
    CompositeInputs in(std::move(state));
    in.resolver = resolver_;
    in.effectResolver = effects_;
    in.skipsEmptyLayers = true;
    return in;
}

// ------------------------------------------------------------ accumulator

std::int64_t OffscreenRenderer::outputSide(std::int64_t side, double scale)
{
    const double v = std::round(scale * double(side));
    if (!(v >= 2)) return 1;
    return std::int64_t(std::min(v, 1e15));
}

OffscreenRenderer::ScaledAccumulator::ScaledAccumulator(const PixelRect& region, double scale)
    : region_(region), outputWidth_(outputSide(region.width, scale)), outputHeight_(outputSide(region.height, scale))
{
    sums_.assign(std::size_t(outputWidth_ * outputHeight_) * 4, 0.0);
    counts_.assign(std::size_t(outputWidth_ * outputHeight_), 0);
    columnMap_ = spanMap(region.width, outputWidth_);
    rowMap_ = spanMap(region.height, outputHeight_);
}

void OffscreenRenderer::ScaledAccumulator::add(const RGBABuffer& buffer) { addRows(buffer, 0, outputHeight_); }

void OffscreenRenderer::ScaledAccumulator::add(const std::vector<RGBABuffer>& buffers)
{
    // Each output row belongs to one thread, which adds to it from every
    // buffer in turn: every sum takes its terms in the order of a serial add.
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, outputHeight_, 4), [&](const auto& rows) {
        for (const RGBABuffer& buffer : buffers) addRows(buffer, rows.begin(), rows.end());
    });
}

void OffscreenRenderer::ScaledAccumulator::addRows(const RGBABuffer& buffer, std::int64_t fromRow, std::int64_t toRow)
{
    const PixelRect& r = buffer.rect;
    const std::optional<PixelRect> inside = r.intersection(region_);
    if (!inside) return;
    // The buffer's columns as runs that share an output column, found once
    // for all its rows.
    struct Run {
        std::int64_t from, to;
        std::int32_t column;
    };
    std::vector<Run> runs;
    for (std::int64_t x = inside->x; x < inside->maxX();) {
        const std::int32_t column = columnMap_[std::size_t(x - region_.x)];
        std::int64_t end = x + 1;
        while (end < inside->maxX() && columnMap_[std::size_t(end - region_.x)] == column) ++end;
        if (column >= 0) runs.push_back({x - r.x, end - r.x, column});
        x = end;
    }
    for (std::int64_t y = inside->y; y < inside->maxY(); ++y) {
        const std::int32_t outRow = rowMap_[std::size_t(y - region_.y)];
        if (outRow < fromRow || outRow >= toRow) continue;
        const Float4* row = buffer.pixels.data() + (y - r.y) * r.width;
        const std::size_t first = std::size_t(outRow) * std::size_t(outputWidth_);
        for (const Run& run : runs) {
            // Term by term into the running sums, as pixel by pixel.
            double* sum = &sums_[(first + std::size_t(run.column)) * 4];
            double s0 = sum[0], s1 = sum[1], s2 = sum[2], s3 = sum[3];
            for (std::int64_t x = run.from; x < run.to; ++x) {
                const Float4& p = row[x];
                s0 += p[0];
                s1 += p[1];
                s2 += p[2];
                s3 += p[3];
            }
            sum[0] = s0;
            sum[1] = s1;
            sum[2] = s2;
            sum[3] = s3;
            counts_[first + std::size_t(run.column)] += run.to - run.from;
        }
    }
}

RGBABuffer OffscreenRenderer::ScaledAccumulator::result() const
{
    RGBABuffer out{PixelRect(0, 0, outputWidth_, outputHeight_), PixelBuffer<Float4>(counts_.size())};
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        if (counts_[i] <= 0) continue;
        const double n = double(counts_[i]);
        out.pixels[i] = {float(sums_[i * 4] / n), float(sums_[i * 4 + 1] / n), float(sums_[i * 4 + 2] / n),
                         float(sums_[i * 4 + 3] / n)};
    }
    return out;
}

// ------------------------------------------------------------ rendering

RGBABuffer OffscreenRenderer::renderScaled(const CompositeInputs& inputs, const CompositeSource& source,
                                           const PixelRect& region, double scale)
{
    if (!(scale < 1)) return Compositor::composite(inputs, source, region);
    ScaledAccumulator accumulator(region, scale);
    const std::vector<TileCoord> tiles = region.tileCoords();
    auto one = [&](const TileCoord& c) { return compositeTile(inputs, source, region, c); };
    for (std::size_t start = 0; start < tiles.size(); start += batchSize()) {
        const std::vector<TileCoord> batch(tiles.begin() + std::ptrdiff_t(start),
                                           tiles.begin() + std::ptrdiff_t(std::min(tiles.size(), start + batchSize())));
        // Added in tile order whatever order they finished in.
        accumulator.add(parallelMapBlocking(batch, processors(), one));
    }
    return accumulator.result();
}

QImage OffscreenRenderer::renderExport(const CompositeInputs& inputs, const CompositeSource& source,
                                       const PixelRect& region, PixelExport& into)
{
    auto one = [&](const TileCoord& c) {
        into.write(compositeTile(inputs, source, region, c), region);
        return 0;
    };
    (void)parallelMapBlocking(region.tileCoords(), processors(), one);
    return into.finish({});
}

RGBABuffer OffscreenRenderer::downscale(const RGBABuffer& buffer, double scale)
{
    const std::int64_t w = buffer.rect.width, h = buffer.rect.height;
    const std::int64_t ow = outputSide(w, scale), oh = outputSide(h, scale);
    RGBABuffer out{PixelRect(0, 0, ow, oh), PixelBuffer<Float4>(std::size_t(ow * oh))};
    if (w <= 0 || h <= 0) return out;
    auto span = [](std::int64_t length, std::int64_t count, std::int64_t i) {
        const std::int64_t a = std::int64_t(double(length) / double(count) * double(i));
        std::int64_t b = std::int64_t(double(length) / double(count) * double(i + 1));
        b = std::max(std::min(b, length), a + 1);
        return std::pair{std::min(a, length - 1), std::min(b, length)};
    };
    for (std::int64_t i = 0; i < oh; ++i) {
        const auto [y0, y1] = span(h, oh, i);
        for (std::int64_t j = 0; j < ow; ++j) {
            const auto [x0, x1] = span(w, ow, j);
            double sum[4] = {0, 0, 0, 0};
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = x0; x < x1; ++x)
                    for (std::size_t k = 0; k < 4; ++k) sum[k] += buffer.pixels[std::size_t(y * w + x)][k];
            const double n = double((y1 - y0) * (x1 - x0));
            out.pixels[std::size_t(i * ow + j)] = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
        }
    }
    return out;
}

MaskBuffer OffscreenRenderer::downscale(const MaskBuffer& buffer, double scale)
{
    RGBABuffer spread{buffer.rect, PixelBuffer<Float4>(buffer.values.size())};
    for (std::size_t i = 0; i < buffer.values.size(); ++i) {
        const float v = buffer.values[i];
        spread.pixels[i] = {v, v, v, v};
    }
    const RGBABuffer reduced = downscale(spread, scale);
    MaskBuffer out{reduced.rect, std::vector<float>(reduced.pixels.size())};
    for (std::size_t i = 0; i < out.values.size(); ++i) out.values[i] = reduced.pixels[i][0];
    return out;
}

// ------------------------------------------------------------ images

QImage OffscreenRenderer::compositeSynchronously(const DocumentState& state, const CompositeSource& source,
                                                 const PixelRect& region, double scale, const ColorSpace& colorSpace,
                                                 int bitsPerComponent) const
{
    const CompositeInputs in = inputs(state);
    const ColorSpace working = state.canvas.profile.colorSpace();
    if (!(scale < 1))
        if (auto e = PixelExport::make(region.width, region.height, working, colorSpace, bitsPerComponent))
            return renderExport(in, source, region, *e);
    return exportBuffer(renderScaled(in, source, region, scale), working, colorSpace, bitsPerComponent);
}

Task<QImage> OffscreenRenderer::composite(DocumentState state, CompositeSource source, PixelRect region, double scale,
                                          ColorSpace colorSpace, int bitsPerComponent) const
{
    auto body = [this, state = std::move(state), source, region, scale, colorSpace, bitsPerComponent] {
        if (isMaskSource(source)) return PixelExport::grayImage(renderScaled(inputs(state), source, region, scale));
        return compositeSynchronously(state, source, region, scale, colorSpace, bitsPerComponent);
    };
    co_return co_await runOffMain(std::move(body));
}

Task<Image> OffscreenRenderer::compositeImage(DocumentState state, CompositeSource source, PixelRect region,
                                              double scale) const
{
    auto body = [this, state = std::move(state), source, region, scale] {
        const CompositeInputs in = inputs(state);
        auto one = [&](const TileCoord& c) { return compositeTile(in, source, region, c); };
        TileGrid grid(TileFormat::rgba16Float);
        for (const RGBABuffer& part : parallelMapBlocking(region.tileCoords(), processors(), one))
            grid = grid.writing(part);
        Image image = GridImageProvider::image(grid, region, state.canvas.size.height);
        if (scale != 1) image = image.transformed(AffineTransform::scale(scale, scale));
        return image;
    };
    co_return co_await runOffMain(std::move(body));
}

Task<QImage> OffscreenRenderer::maskImage(TileGrid grid, PixelRect region, double scale) const
{
    auto body = [grid = std::move(grid), region, scale] {
        MaskBuffer values = grid.readMask(region);
        if (scale != 1) values = downscale(values, scale);
        RGBABuffer red{values.rect, PixelBuffer<Float4>(values.values.size())};
        for (std::size_t i = 0; i < values.values.size(); ++i) red.pixels[i][0] = values.values[i];
        return PixelExport::grayImage(red);
    };
    co_return co_await runOffMain(std::move(body));
}

Task<QImage> OffscreenRenderer::thumbnail(DocumentState state, LayerID layer, std::int64_t maxPixelSize, bool mask) const
{
    auto body = [this, state = std::move(state), layer, maxPixelSize, mask] {
        const PixelSize size = state.canvas.size;
        const double longest = double(std::max<std::int64_t>({size.width, size.height, 1}));
        const double wanted = double(std::max<std::int64_t>(maxPixelSize, 1));
        const double scale = std::min(wanted / longest, 1.0);
        const CompositeSource source = mask ? CompositeSource::layerMask(layer) : CompositeSource::layer(layer);
        const PixelRect region(size);
        const ColorSpace working = state.canvas.profile.colorSpace();
        const ColorSpace srgb = ColorSpace::named(ColorSpace::Name::sRGB);
        const CompositeInputs in = inputs(state);
        if (!mask && scale == 1)
            if (auto e = PixelExport::make(region.width, region.height, working, srgb, 8))
                return renderExport(in, source, region, *e);
        const RGBABuffer buffer = renderScaled(in, source, region, scale);
        if (mask) return PixelExport::grayImage(buffer);
        return exportBuffer(buffer, working, srgb, 8);
    };
    co_return co_await runOffMain(std::move(body));
}

Task<Histogram> OffscreenRenderer::histogram(DocumentState state, CompositeSource source,
                                             std::optional<PixelRect> region, double scale) const
{
    auto body = [this, state = std::move(state), source, region, scale] {
        const PixelRect rect = region.value_or(PixelRect(state.canvas.size));
        return Histogram::of(renderScaled(inputs(state), source, rect, scale), scale < 1);
    };
    co_return co_await runOffMain(std::move(body));
}

} // namespace tavrin::core
