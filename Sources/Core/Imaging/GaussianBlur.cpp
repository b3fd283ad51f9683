// oneTBB first: Qt's headers define `emit` as a macro, which TBB's headers
// use as a member name.
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include "Core/Imaging/GaussianBlur.h"
#include "Core/Support/Multiversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavrin::core::GaussianBlur {

namespace {

double clampedSigma(double sigma)
{
    if (!(sigma > 0)) return 0;
    return std::min(sigma, maxSigma);
}

// out[i] = k[0]·c[i] + Σ_j k[j]·(c[i − j·step] + c[i + j·step]) for i < n.
//
// The pixels of a row are worked on 32 floats (8 pixels) at a time with the
// sums held in registers across all taps: each tap costs two loads, one add
// and one multiply-add per vector. Summing the two mirrored taps first halves
// the multiplications. The remainder uses the same operations in the same
// order, so every output value is the same whichever path computed it, and a
// parallel blur equals a serial one bit for bit.
// The vector helpers are always inlined, so the warning about passing AVX
// vectors between functions compiled for different targets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using Vec8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Vec8 load8(const float* p)
{
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store8(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }

TAVRIN_TARGET_CLONES("fma", "default")
void convolve(const float* c, std::ptrdiff_t step, float* out, std::ptrdiff_t n, const float* k, int r)
{
    std::ptrdiff_t i = 0;
    const Vec8 k0 = Vec8{} + k[0];
    for (; i + 32 <= n; i += 32) {
        Vec8 a0 = k0 * load8(c + i), a1 = k0 * load8(c + i + 8), a2 = k0 * load8(c + i + 16),
             a3 = k0 * load8(c + i + 24);
        const float* lo = c + i;
        const float* hi = c + i;
        for (int j = 1; j <= r; ++j) {
            lo -= step;
            hi += step;
            const Vec8 kj = Vec8{} + k[j];
            a0 += kj * (load8(lo) + load8(hi));
            a1 += kj * (load8(lo + 8) + load8(hi + 8));
            a2 += kj * (load8(lo + 16) + load8(hi + 16));
            a3 += kj * (load8(lo + 24) + load8(hi + 24));
        }
        store8(out + i, a0);
        store8(out + i + 8, a1);
        store8(out + i + 16, a2);
        store8(out + i + 24, a3);
    }
    for (; i < n; ++i) {
        float acc = k[0] * c[i];
        for (int j = 1; j <= r; ++j) acc += k[j] * (c[i - j * step] + c[i + j * step]);
        out[i] = acc;
    }
}

void clearRows(float* output, const PixelRect& outputRect, std::int64_t stride, int channels)
{
    for (std::int64_t row = 0; row < outputRect.height; ++row)
        std::memset(output + row * stride, 0, std::size_t(outputRect.width * channels) * sizeof(float));
}

void copyRegion(const float* input, const PixelRect& inputRect, float* output, const PixelRect& outputRect,
                std::int64_t stride, int channels)
{
    clearRows(output, outputRect, stride, channels);
    auto overlap = inputRect.intersection(outputRect);
    if (!overlap) return;
    for (std::int64_t y = overlap->y; y < overlap->maxY(); ++y) {
        const float* from = input + ((y - inputRect.y) * inputRect.width + (overlap->x - inputRect.x)) * channels;
        float* to = output + (y - outputRect.y) * stride + (overlap->x - outputRect.x) * channels;
        std::memcpy(to, from, std::size_t(overlap->width * channels) * sizeof(float));
    }
}

} // namespace

int radius(double sigma)
{
    return int(std::ceil(3 * clampedSigma(sigma)));
}

std::vector<float> kernel(double sigma)
{
    const double s = clampedSigma(sigma);
    const int r = radius(s);
    if (r == 0) return {1.0f};
    std::vector<double> w(std::size_t(r) + 1);
    double sum = 0;
    for (int j = 0; j <= r; ++j) {
        w[std::size_t(j)] = std::exp(-double(j) * double(j) / (2 * s * s));
        sum += j == 0 ? w[0] : 2 * w[std::size_t(j)];
    }
    std::vector<float> k(w.size());
    for (std::size_t j = 0; j < w.size(); ++j) k[j] = float(w[j] / sum);
    return k;
}

void blur(const float* input, const PixelRect& inputRect, float* output, const PixelRect& outputRect, double sigma,
          Threading threading, std::int64_t outputStride, int channels)
{
    if (outputRect.isEmpty()) return;
    channels = std::max(channels, 1);
    const std::int64_t outRowFloats = outputStride > 0 ? outputStride : outputRect.width * channels;
    const int r = radius(sigma);
    if (r == 0 || inputRect.isEmpty()) {
        if (inputRect.isEmpty())
            clearRows(output, outputRect, outRowFloats, channels);
        else
            copyRegion(input, inputRect, output, outputRect, outRowFloats, channels);
        return;
    }
    const std::vector<float> k = kernel(sigma);

    // The output is cut into tiles; each tile runs the horizontal pass over its
    // own columns for its rows and r rows above and below into a scratch block
    // small enough to stay in the cache, then the vertical pass out of that
    // block. Neighbouring tiles repeat a little horizontal work instead of
    // sharing one image-sized intermediate buffer, which costs far more in
    // memory traffic and page faults.
    constexpr std::int64_t tileEdge = 256;
    const std::int64_t tilesX = (outputRect.width + tileEdge - 1) / tileEdge;
    const std::int64_t tilesY = (outputRect.height + tileEdge - 1) / tileEdge;

    auto runTile = [&](std::int64_t tileX, std::int64_t tileY, std::vector<float>& scratch, std::vector<float>& padded) {
        const std::int64_t x0 = outputRect.x + tileX * tileEdge, y0 = outputRect.y + tileY * tileEdge;
        const std::int64_t tw = std::min(tileEdge, outputRect.maxX() - x0);
        const std::int64_t th = std::min(tileEdge, outputRect.maxY() - y0);
        // Scratch rows are padded by one cache line so that the 2r + 1 rows the
        // vertical pass reads together do not all fall into the same cache set.
        const std::int64_t rowFloats = tw * channels, stride = rowFloats + 16, rows = th + 2 * std::int64_t(r);
        scratch.resize(std::size_t(rows * stride));
        const std::int64_t padX0 = x0 - r, padWidth = tw + 2 * std::int64_t(r);
        const std::int64_t copyX0 = std::max(padX0, inputRect.x);
        const std::int64_t copyX1 = std::min(padX0 + padWidth, inputRect.maxX());
        for (std::int64_t row = 0; row < rows; ++row) {
            float* to = scratch.data() + row * stride;
            const std::int64_t y = y0 - r + row;
            if (y < inputRect.y || y >= inputRect.maxY() || copyX1 <= copyX0) {
                std::memset(to, 0, std::size_t(rowFloats) * sizeof(float));
                continue;
            }
            const float* from = input + ((y - inputRect.y) * inputRect.width + (copyX0 - inputRect.x)) * channels;
            if (copyX0 == padX0 && copyX1 == padX0 + padWidth) {
                // The whole span lies inside the input: read it in place.
                convolve(from + std::int64_t(r) * channels, channels, to, rowFloats, k.data(), r);
                continue;
            }
            padded.assign(std::size_t(padWidth * channels), 0.0f);
            std::memcpy(padded.data() + (copyX0 - padX0) * channels, from,
                        std::size_t((copyX1 - copyX0) * channels) * sizeof(float));
            convolve(padded.data() + std::int64_t(r) * channels, channels, to, rowFloats, k.data(), r);
        }
        float* out = output + (y0 - outputRect.y) * outRowFloats + (x0 - outputRect.x) * channels;
        for (std::int64_t row = 0; row < th; ++row)
            convolve(scratch.data() + (row + r) * stride, stride, out + row * outRowFloats, rowFloats, k.data(), r);
    };

    if (threading == Threading::single) {
        std::vector<float> scratch, padded;
        for (std::int64_t ty = 0; ty < tilesY; ++ty)
            for (std::int64_t tx = 0; tx < tilesX; ++tx) runTile(tx, ty, scratch, padded);
        return;
    }
    tbb::parallel_for(tbb::blocked_range2d<std::int64_t>(0, tilesY, 1, 0, tilesX, 1),
                      [&](const tbb::blocked_range2d<std::int64_t>& range) {
                          std::vector<float> scratch, padded;
                          for (std::int64_t ty = range.rows().begin(); ty < range.rows().end(); ++ty)
                              for (std::int64_t tx = range.cols().begin(); tx < range.cols().end(); ++tx)
                                  runTile(tx, ty, scratch, padded);
                      });
}

} // namespace tavrin::core::GaussianBlur
