#include "Features/Paint/Engine/PatternTiler.h"

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

namespace {

std::int64_t wrapped(std::int64_t value, std::int64_t size)
{
    const std::int64_t r = value % size;
    return r < 0 ? r + size : r;
}

std::int64_t scaledSide(double scale, std::int64_t side)
{
    // std::round rounds halves away from zero.
    return std::max<std::int64_t>(1, std::int64_t(std::round(scale * double(side))));
}

/// Bilinear with wrap-around at (sx, sy) of a w × h source, all four channels.
struct TilerBilinearColumn {
    std::int64_t left, right;  ///< byte offsets of the two columns
    float fx;
};

TilerBilinearColumn tilerColumn(double sx, std::int64_t w)
{
    const double x0 = std::floor(sx);
    const auto xi = std::int64_t(x0);
    return {wrapped(xi, w) * 4, wrapped(xi + 1, w) * 4, float(sx - x0)};
}

} // namespace

std::optional<PatternTiler> PatternTiler::make(std::shared_ptr<const core::PatternImage> image, double scale)
{
    if (!image || image->width <= 0 || image->height <= 0 || image->byteCount() != image->width * image->height * 4)
        return std::nullopt;
    if (!std::isfinite(scale)) scale = 1;
    scale = std::clamp(scale, 0.01, 10.0);

    PatternTiler tiler;
    tiler.width_ = scaledSide(scale, image->width);
    tiler.height_ = scaledSide(scale, image->height);
    const bool same = tiler.width_ == image->width && tiler.height_ == image->height;
    const bool enlarged = tiler.width_ > image->width || tiler.height_ > image->height;
    if (same || (enlarged && tiler.width_ * tiler.height_ > materializeLimit)) {
        tiler.dataWidth_ = image->width;
        tiler.dataHeight_ = image->height;
        tiler.isMaterialized_ = same;
        tiler.data_ = image->rgba.data();
        tiler.owner_ = std::move(image);
        return tiler;
    }
    auto scaled = std::make_shared<const std::vector<std::uint8_t>>(resampled(*image, tiler.width_, tiler.height_));
    tiler.dataWidth_ = tiler.width_;
    tiler.dataHeight_ = tiler.height_;
    tiler.isMaterialized_ = true;
    tiler.data_ = scaled->data();
    tiler.owner_ = std::move(scaled);
    return tiler;
}

std::optional<PatternTiler> PatternTiler::make(const core::PatternImage& image, double scale)
{
    return make(std::make_shared<const core::PatternImage>(image), scale);
}

std::vector<std::uint8_t> PatternTiler::resampled(const core::PatternImage& image, std::int64_t w, std::int64_t h)
{
    const std::int64_t W = image.width, H = image.height;
    if (W < 1 || H < 1 || w < 1 || h < 1 || image.byteCount() != W * H * 4) return {};
    std::vector<std::uint8_t> out(std::size_t(w * h * 4));
    const std::uint8_t* src = image.rgba.data();
    if (W < w || H < h) {
        for (std::int64_t y = 0; y < h; ++y) {
            const double sy = (double(y) + 0.5) * double(H) / double(h) - 0.5;
            const double y0 = std::floor(sy);
            const auto fy = float(sy - y0);
            const std::uint8_t* top = src + wrapped(std::int64_t(y0), H) * W * 4;
            const std::uint8_t* bottom = src + wrapped(std::int64_t(y0) + 1, H) * W * 4;
            std::uint8_t* row = out.data() + y * w * 4;
            for (std::int64_t x = 0; x < w; ++x) {
                const TilerBilinearColumn c = tilerColumn((double(x) + 0.5) * double(W) / double(w) - 0.5, W);
                for (int k = 0; k < 4; ++k) {
                    const float p00 = float(top[c.left + k]) / 255.0f, p01 = float(top[c.right + k]) / 255.0f;
                    const float p10 = float(bottom[c.left + k]) / 255.0f, p11 = float(bottom[c.right + k]) / 255.0f;
                    const float t = p00 + (p01 - p00) * c.fx;
                    const float b = p10 + (p11 - p10) * c.fx;
                    const float v = t + (b - t) * fy;
                    row[x * 4 + k] = std::uint8_t(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
                }
            }
        }
        return out;
    }
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t y0 = H * y / h;
        const std::int64_t y1 = std::min(H, std::max(y0 + 1, (H * (y + 1) + h - 1) / h));
        for (std::int64_t x = 0; x < w; ++x) {
            const std::int64_t x0 = W * x / w;
            const std::int64_t x1 = std::min(W, std::max(x0 + 1, (W * (x + 1) + w - 1) / w));
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (std::int64_t sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = src + (sy * W + x0) * 4;
                for (std::int64_t sx = x0; sx < x1; ++sx, p += 4)
                    for (int k = 0; k < 4; ++k) sum[k] += p[k];
            }
            const auto n = std::uint32_t(std::max<std::int64_t>(1, (y1 - y0) * (x1 - x0)));
            for (int k = 0; k < 4; ++k)
                out[std::size_t((y * w + x) * 4 + k)] = std::uint8_t(std::min<std::uint32_t>(255, (sum[k] + n / 2) / n));
        }
    }
    return out;
}

void PatternTiler::writeRow(float* destination, std::int64_t count, std::int64_t x0, std::int64_t y) const
{
    if (count <= 0) return;
    const std::int64_t r = wrapped(y, height_);
    std::int64_t c = wrapped(x0, width_);
    if (isMaterialized_) {
        // Runs up to the pattern's right edge, each a plain conversion loop.
        const std::uint8_t* row = data_ + r * dataWidth_ * 4;
        while (count > 0) {
            const std::int64_t run = std::min(count, width_ - c);
            const std::uint8_t* in = row + c * 4;
            for (std::int64_t i = 0; i < run * 4; ++i) destination[i] = float(in[i]) / 255.0f;
            destination += run * 4;
            count -= run;
            c = 0;
        }
        return;
    }
    const double sy = (double(r) + 0.5) * double(dataHeight_) / double(height_) - 0.5;
    const double sy0 = std::floor(sy);
    const auto fy = float(sy - sy0);
    const std::uint8_t* top = data_ + wrapped(std::int64_t(sy0), dataHeight_) * dataWidth_ * 4;
    const std::uint8_t* bottom = data_ + wrapped(std::int64_t(sy0) + 1, dataHeight_) * dataWidth_ * 4;
    const double dw = double(dataWidth_), w = double(width_);
    // The four source pixels change only every few output pixels when
    // enlarging; they are converted once per change.
    std::int64_t cached = -1;
    float p00[4] = {}, d0[4] = {}, p10[4] = {}, d1[4] = {};
    for (std::int64_t i = 0; i < count; ++i) {
        const double sx = (double(c) + 0.5) * dw / w - 0.5;
        const double sx0 = std::floor(sx);
        const auto fx = float(sx - sx0);
        const auto column = std::int64_t(sx0);
        if (column != cached) {
            cached = column;
            const std::int64_t left = wrapped(column, dataWidth_) * 4, right = wrapped(column + 1, dataWidth_) * 4;
            for (int k = 0; k < 4; ++k) {
                p00[k] = float(top[left + k]) / 255.0f;
                d0[k] = float(top[right + k]) / 255.0f - p00[k];
                p10[k] = float(bottom[left + k]) / 255.0f;
                d1[k] = float(bottom[right + k]) / 255.0f - p10[k];
            }
        }
        float* out = destination + i * 4;
        for (int k = 0; k < 4; ++k) {
            const float t = p00[k] + d0[k] * fx;
            const float b = p10[k] + d1[k] * fx;
            out[k] = t + (b - t) * fy;
        }
        if (++c == width_) c = 0;
    }
}

core::Image PatternTiler::image(const core::PixelRect& region, std::int64_t canvasHeight) const
{
    if (region.width <= 0 || region.height <= 0) return core::Image::empty();
    const core::PixelRect extent(region.x, canvasHeight - (region.y + region.height), region.width, region.height);
    return core::Image::fromProvider(extent, PatternImageProvider(*this, region, canvasHeight));
}

void PatternImageProvider::operator()(const core::PixelRect& part, float* out, std::int64_t rowStride) const
{
    // Buffer row i holds engine row part.maxY() − 1 − i, which is document
    // row canvasHeight − part.maxY() + i.
    const std::int64_t firstRow = canvasHeight_ - part.maxY();
    for (std::int64_t i = 0; i < part.height; ++i) tiler_.writeRow(out + i * rowStride, part.width, part.x, firstRow + i);
}

} // namespace tavrin::paint
