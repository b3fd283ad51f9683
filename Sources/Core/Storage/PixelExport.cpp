// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "Core/Storage/PixelExport.h"

#include "Core/Support/CoreErrors.h"
#include "Core/Support/Half.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_HISTOGRAM_X86 1
#endif

namespace tavrin::core {

// ------------------------------------------------------------ histogram

std::uint64_t Histogram::pixelCount() const
{
    std::uint64_t n = 0;
    for (std::uint64_t c : luminance) n += c;
    return n;
}

int Histogram::level(float v)
{
    if (!(v > 0)) return 0;
    // Halves away from zero without a library call: the difference to the
    // whole part is exact.
    const float x = std::min(v, 1.0f) * 255.0f;
    const int whole = int(x);
    return whole + (x - float(whole) >= 0.5f ? 1 : 0);
}

namespace {

// Counts of one stretch of pixels, 32-bit: a stretch holds at most
// kStretch pixels, then its counts go into the 64-bit totals.
struct StretchCounts {
    std::array<std::uint32_t, 256> red{}, green{}, blue{}, luminance{};
};
constexpr std::size_t kStretch = std::size_t(1) << 20;

void countRows(const Float4* pixels, std::size_t n, StretchCounts& h)
{
    for (std::size_t i = 0; i < n; ++i) {
        const Float4& p = pixels[i];
        const float a = p[3];
        if (!(a > 0)) continue;
        const float R = p[0] / a, G = p[1] / a, B = p[2] / a;
        ++h.red[std::size_t(Histogram::level(R))];
        ++h.green[std::size_t(Histogram::level(G))];
        ++h.blue[std::size_t(Histogram::level(B))];
        ++h.luminance[std::size_t(Histogram::level(0.3f * R + 0.59f * G + 0.11f * B))];
    }
}

#if TAVRIN_HISTOGRAM_X86
// `Histogram::level` on eight values: the same operations, so the same levels.
__attribute__((target("avx2"))) inline __m256i levels(__m256 v)
{
    const __m256 positive = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ);
    const __m256 x = _mm256_mul_ps(_mm256_min_ps(v, _mm256_set1_ps(1.0f)), _mm256_set1_ps(255.0f));
    const __m256i whole = _mm256_cvttps_epi32(_mm256_and_ps(positive, x));
    const __m256 rest = _mm256_sub_ps(_mm256_and_ps(positive, x), _mm256_cvtepi32_ps(whole));
    const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(rest, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
    return _mm256_sub_epi32(whole, up); // a true comparison is -1
}

/// Counts whole groups of eight pixels; returns how many pixels it counted.
__attribute__((target("avx2"))) std::size_t countRowsAVX2(const Float4* pixels, std::size_t n, StretchCounts& h)
{
    std::size_t i = 0;
    alignas(32) std::int32_t lr[8], lg[8], lb[8], ll[8];
    for (; i + 8 <= n; i += 8) {
        const float* src = pixels[i].data();
        const __m256 p0 = _mm256_loadu_ps(src), p1 = _mm256_loadu_ps(src + 8), p2 = _mm256_loadu_ps(src + 16),
                     p3 = _mm256_loadu_ps(src + 24);
        const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
        const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
        const __m256 a = _mm256_shuffle_ps(t1, t3, 0xEE);
        int counted = _mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ));
        if (!counted) continue;
        const __m256 R = _mm256_div_ps(_mm256_shuffle_ps(t0, t2, 0x44), a);
        const __m256 G = _mm256_div_ps(_mm256_shuffle_ps(t0, t2, 0xEE), a);
        const __m256 B = _mm256_div_ps(_mm256_shuffle_ps(t1, t3, 0x44), a);
        const __m256 L = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), R),
                                                     _mm256_mul_ps(_mm256_set1_ps(0.59f), G)),
                                       _mm256_mul_ps(_mm256_set1_ps(0.11f), B));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lr), levels(R));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lg), levels(G));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lb), levels(B));
        _mm256_store_si256(reinterpret_cast<__m256i*>(ll), levels(L));
        while (counted) {
            const int lane = __builtin_ctz(unsigned(counted));
            counted &= counted - 1;
            ++h.red[std::size_t(lr[lane])];
            ++h.green[std::size_t(lg[lane])];
            ++h.blue[std::size_t(lb[lane])];
            ++h.luminance[std::size_t(ll[lane])];
        }
    }
    return i;
}

bool hasAVX2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

void countStretch(const Float4* pixels, std::size_t n, StretchCounts& h)
{
    std::size_t done = 0;
#if TAVRIN_HISTOGRAM_X86
    if (hasAVX2()) done = countRowsAVX2(pixels, n, h);
#endif
    countRows(pixels + done, n - done, h);
}

} // namespace

Histogram Histogram::of(const RGBABuffer& buffer, bool isFromPreview)
{
    Histogram total;
    total.isFromPreview = isFromPreview;
    const std::size_t count = buffer.pixels.size();
    tbb::enumerable_thread_specific<Histogram> parts;
    auto measure = [&](const tbb::blocked_range<std::size_t>& range) {
        Histogram& h = parts.local();
        for (std::size_t start = range.begin(); start < range.end(); start += kStretch) {
            const std::size_t n = std::min(kStretch, range.end() - start);
            StretchCounts stretch;
            countStretch(buffer.pixels.data() + start, n, stretch);
            for (std::size_t i = 0; i < 256; ++i) {
                h.red[i] += stretch.red[i];
                h.green[i] += stretch.green[i];
                h.blue[i] += stretch.blue[i];
                h.luminance[i] += stretch.luminance[i];
            }
        }
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, std::size_t(1) << 16), measure);
    for (const Histogram& h : parts)
        for (std::size_t i = 0; i < 256; ++i) {
            total.red[i] += h.red[i];
            total.green[i] += h.green[i];
            total.blue[i] += h.blue[i];
            total.luminance[i] += h.luminance[i];
        }
    return total;
}

// ------------------------------------------------------------ export

namespace {

constexpr std::int64_t kBatchRows = 64;

QImage::Format formatFor(int bits)
{
    switch (bits) {
    case 16: return QImage::Format_RGBA64_Premultiplied;
    case 32: return QImage::Format_RGBA32FPx4_Premultiplied;
    default: return QImage::Format_RGBA8888_Premultiplied;
    }
}

void attachSpace(QImage& image, const ColorSpace& space)
{
    if (const auto icc = space.iccData(); icc && !icc->empty()) {
        const QColorSpace qs = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(icc->data()), qsizetype(icc->size())));
        if (qs.isValid()) image.setColorSpace(qs);
    }
}

Float4 halfRounded(const Float4& p)
{
    return {Half::toFloat(Half::fromFloat(p[0])), Half::toFloat(Half::fromFloat(p[1])),
            Half::toFloat(Half::fromFloat(p[2])), Half::toFloat(Half::fromFloat(p[3]))};
}

bool finite4(const Float4& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]);
}

// The careful conversion of one premultiplied pixel: values made valid
// first (NaN → 0, infinities → the largest half), alpha into 0 … 1, the
// straight colour converted and, for a standard-range destination, clamped.
Float4 carefully(const ColorTransform& t, Float4 p, bool destinationExtended)
{
    for (float& v : p) v = std::isnan(v) ? 0.0f : std::clamp(v, -65504.0f, 65504.0f);
    const float a = std::clamp(p[3], 0.0f, 1.0f);
    if (a <= 0) return {0, 0, 0, 0};
    Float4 straight{p[0] / a, p[1] / a, p[2] / a, 1}, out;
    t.apply(straight.data(), out.data(), 1, false);
    for (int k = 0; k < 3; ++k) {
        float v = out[std::size_t(k)];
        if (!destinationExtended) v = std::clamp(v, 0.0f, 1.0f);
        out[std::size_t(k)] = (std::isnan(v) ? 0.0f : v) * a;
    }
    out[3] = a;
    return out;
}

void storePixel(unsigned char* at, int bits, const Float4& v, bool clamps)
{
    if (bits == 8 || bits == 16) {
        const float scale = bits == 8 ? 255.0f : 65535.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            const float c = std::isnan(v[k]) ? 0.0f : std::clamp(v[k], 0.0f, 1.0f);
            const auto q = std::uint32_t(std::lround(c * scale));
            if (bits == 8)
                at[k] = std::uint8_t(q);
            else {
                const auto w = std::uint16_t(q);
                std::memcpy(at + k * 2, &w, 2);
            }
        }
        return;
    }
    Float4 f = v;
    if (clamps) {
        f[3] = f[3] <= 0 ? 0.0f : std::min(f[3], 1.0f);
        for (std::size_t k = 0; k < 3; ++k) f[k] = f[k] <= 0 ? 0.0f : std::min(f[k], f[3]);
    }
    std::memcpy(at, f.data(), 16);
}

} // namespace

std::optional<PixelExport::Mode> PixelExport::mode(const ColorSpace& source, const ColorSpace& destination,
                                                   int bitsPerComponent)
{
    if (bitsPerComponent != 8 && bitsPerComponent != 16 && bitsPerComponent != 32) return std::nullopt;
    if (!source || !destination || source.model() != ColorModel::rgb || destination.model() != ColorModel::rgb)
        return std::nullopt;
    if (bitsPerComponent != 32 && destination.isExtendedRange()) return std::nullopt;
    const auto a = source.iccData(), b = destination.iccData();
    if (a && b) {
        const bool equal = *a == *b;
        if (!source.isExtendedRange()) return equal ? Mode::exact : Mode::validOnly;
        if (bitsPerComponent != 32 && equal && !destination.isExtendedRange()) return Mode::quirk;
        return Mode::exact;
    }
    return source.isExtendedRange() ? Mode::exact : Mode::validOnly;
}

std::unique_ptr<PixelExport> PixelExport::make(std::int64_t width, std::int64_t height, const ColorSpace& source,
                                               const ColorSpace& destination, int bitsPerComponent)
{
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    const std::optional<Mode> m = mode(source, destination, bitsPerComponent);
    if (!m) return nullptr;
    std::optional<ColorTransform> t = ColorTransform::make(source, destination);
    if (!t) return nullptr;
    std::unique_ptr<PixelExport> e(new PixelExport);
    e->width_ = width;
    e->height_ = height;
    e->bits_ = bitsPerComponent;
    e->bytesPerPixel_ = std::size_t(bitsPerComponent) * 4 / 8;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(std::size_t(width), e->bytesPerPixel_, &e->bytesPerRow_)
        || __builtin_mul_overflow(e->bytesPerRow_, std::size_t(height), &bytes))
        return nullptr;
    e->source_ = source;
    e->destination_ = destination;
    e->mode_ = *m;
    e->destinationExtended_ = destination.isExtendedRange();
    e->clampsFloat_ = bitsPerComponent == 32 && !destination.isExtendedRange()
                      && (*m != Mode::exact || source.isExtendedRange());
    e->transform_ = std::move(t);
    e->base_ = static_cast<unsigned char*>(std::malloc(bytes));
    if (!e->base_) return nullptr;
    return e;
}

PixelExport::~PixelExport()
{
    std::lock_guard guard(ownsLock_);
    if (ownsBuffer_) std::free(base_);
}

void PixelExport::store(std::size_t index, const Float4& converted)
{
    storePixel(base_ + index * bytesPerPixel_, bits_, converted, clampsFloat_);
}

std::vector<PixelExport::Pending> PixelExport::write(const RGBABuffer& buffer, const PixelRect& region,
                                                     std::size_t* pendingSeen)
{
    const PixelRect& r = buffer.rect;
    if (r.isEmpty()) return {};
    const std::int64_t dx = r.x - region.x, dy = r.y - region.y;
    // A buffer outside the export would write outside its memory: refused.
    if (dx < 0 || dy < 0 || dx + r.width > width_ || dy + r.height > height_
        || buffer.pixels.size() != std::size_t(r.width * r.height))
        throw Error("A pixel buffer of " + std::to_string(r.width) + " × " + std::to_string(r.height)
                    + " does not lie inside the exported image.");
    std::vector<Pending> pending;
    std::vector<Float4> rounded(std::size_t(r.width)), converted(std::size_t(r.width));
    for (std::int64_t batch = 0; batch < r.height; batch += kBatchRows) {
        const std::int64_t rows = std::min(kBatchRows, r.height - batch);
        for (std::int64_t row = batch; row < batch + rows; ++row) {
            const Float4* src = buffer.pixels.data() + row * r.width;
            for (std::int64_t x = 0; x < r.width; ++x) rounded[std::size_t(x)] = halfRounded(src[x]);
            transform_->apply(rounded.data()->data(), converted.data()->data(), rounded.size(), true);
            const std::size_t rowIndex = std::size_t((dy + row) * width_ + dx);
            for (std::int64_t x = 0; x < r.width; ++x) {
                const Float4& h = rounded[std::size_t(x)];
                const std::size_t index = rowIndex + std::size_t(x);
                bool keep = finite4(h);
                if (keep && mode_ == Mode::quirk) {
                    if (h[3] == 0) {
                        std::memset(base_ + index * bytesPerPixel_, 0, bytesPerPixel_);
                        continue;
                    }
                    keep = h[3] == 1;
                } else if (keep && mode_ == Mode::validOnly) {
                    keep = h[0] >= 0 && h[1] >= 0 && h[2] >= 0 && h[3] >= 0 && h[0] <= h[3] && h[1] <= h[3]
                           && h[2] <= h[3] && h[3] <= 1;
                }
                if (keep)
                    store(index, converted[std::size_t(x)]);
                else
                    pending.push_back({index, h});
            }
        }
        if (pendingSeen) *pendingSeen += pending.size();
        drawRest(pending);
        pending.clear();
    }
    return pending;
}

void PixelExport::drawRest(const std::vector<Pending>& pending)
{
    for (const Pending& p : pending) store(p.index, carefully(*transform_, p.pixel, destinationExtended_));
}

QImage PixelExport::finish(const std::vector<Pending>& pending)
{
    drawRest(pending);
    unsigned char* memory = nullptr;
    {
        std::lock_guard guard(ownsLock_);
        if (!ownsBuffer_) throw EditError::unsupported("image");
        ownsBuffer_ = false;
        memory = base_;
    }
    QImage image(memory, int(width_), int(height_), qsizetype(bytesPerRow_), formatFor(bits_),
                 [](void* p) { std::free(p); }, memory);
    if (image.isNull()) {
        std::free(memory);
        throw EditError::unsupported("image");
    }
    attachSpace(image, destination_);
    return image;
}

QImage PixelExport::legacyImage(const RGBABuffer& buffer, const ColorSpace& from, const ColorSpace& to,
                                int bitsPerComponent)
{
    const PixelRect& r = buffer.rect;
    if (r.isEmpty() || r.width > INT32_MAX || r.height > INT32_MAX) throw EditError::unsupported("image");
    const std::optional<ColorTransform> t = ColorTransform::make(from, to);
    if (!t) throw EditError::unsupported("bitmap " + std::to_string(bitsPerComponent));
    const bool grey = to.model() == ColorModel::monochrome;
    const int bits = bitsPerComponent == 16 || bitsPerComponent == 32 ? bitsPerComponent : 8;
    const QImage::Format format = grey ? (bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_Grayscale16)
                                       : formatFor(bits);
    QImage image(int(r.width), int(r.height), format);
    if (image.isNull()) throw EditError::unsupported("bitmap " + std::to_string(bitsPerComponent));
    for (std::int64_t y = 0; y < r.height; ++y) {
        unsigned char* line = image.scanLine(int(y));
        for (std::int64_t x = 0; x < r.width; ++x) {
            const Float4 v = carefully(*t, halfRounded(buffer.pixels[std::size_t(y * r.width + x)]), to.isExtendedRange());
            if (!grey) {
                storePixel(line + x * bits / 2, bits, v, false);
                continue;
            }
            const float g = std::clamp(0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2], 0.0f, 1.0f);
            if (bits == 8)
                line[x] = std::uint8_t(std::lround(g * 255));
            else {
                const auto w = std::uint16_t(std::lround(g * 65535));
                std::memcpy(line + x * 2, &w, 2);
            }
        }
    }
    if (!grey) attachSpace(image, to);
    return image;
}

QImage PixelExport::grayImage(const RGBABuffer& buffer)
{
    const PixelRect& r = buffer.rect;
    if (r.isEmpty() || r.width > INT32_MAX || r.height > INT32_MAX || buffer.pixels.size() != std::size_t(r.width * r.height))
        throw EditError::unsupported("gray");
    QImage image(int(r.width), int(r.height), QImage::Format_Grayscale8);
    if (image.isNull()) throw EditError::unsupported("gray");
    for (std::int64_t y = 0; y < r.height; ++y) {
        uchar* line = image.scanLine(int(y));
        for (std::int64_t x = 0; x < r.width; ++x)
            line[x] = std::uint8_t(Histogram::level(buffer.pixels[std::size_t(y * r.width + x)][0]));
    }
    return image;
}

} // namespace tavrin::core
