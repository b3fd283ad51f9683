#include "Core/Support/Parallel.h"

#include "Core/IO/TileFactory.h"

#include "Core/IO/ImportErrors.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Half.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <future>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace tavrin::core {

namespace {

constexpr std::int64_t kTile = Tile::size;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/// Throws unless the rectangle lies within the document's coordinate limits.
void checkWithinLimits(const PixelRect& rect)
{
    constexpr std::int64_t limit = DocumentLimits::maxCoordinate;
    if (rect.x < -limit || rect.y < -limit || rect.maxX() > limit || rect.maxY() > limit)
        throw Error("The pixel rectangle at (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") of "
                    + std::to_string(rect.width) + " × " + std::to_string(rect.height)
                    + " pixels leaves the document's coordinate limits.");
}

/// Builds a new entry for every tile coordinate `rect` touches: a fresh tile
/// that starts as the old content (only where `rect` leaves part of the tile
/// untouched), receives `write(data, hit, tileRect)` for the part inside
/// `rect`, and is stored as simplified against the grid's fill. Tiles are built
/// in parallel; the result shares every other coordinate with `base`.
template <class Write>
TileGrid writeTiles(const TileGrid& base, const PixelRect& rect, Write&& write)
{
    if (rect.isEmpty())
        return base;
    checkWithinLimits(rect);
    const TileFormat format = base.format();
    const std::int64_t c0 = floorDiv(rect.x, kTile), c1 = floorDiv(rect.maxX() - 1, kTile);
    const std::int64_t r0 = floorDiv(rect.y, kTile), r1 = floorDiv(rect.maxY() - 1, kTile);
    const std::int64_t columns = c1 - c0 + 1, count = columns * (r1 - r0 + 1);
    auto coordAt = [&](std::int64_t i) {
        return TileCoord(std::int32_t(c0 + i % columns), std::int32_t(r0 + i / columns));
    };

    std::vector<std::optional<TileRef>> entries(static_cast<std::size_t>(count));
    auto build = [&](std::int64_t i) {
        const TileCoord coord = coordAt(i);
        const PixelRect tileRect = coord.rect();
        const PixelRect hit = *tileRect.intersection(rect);
        auto tile = std::make_shared<Tile>(TileID::make(), format);
        std::uint16_t* data = tile->mutableData();
        if (hit != tileRect) {
            const std::optional<TileRef> old = base[coord];
            if (old && old->isTile())
                std::memcpy(data, old->sharedTile()->data(), tileByteCount(format));
            else if (old)
                TileGrid::fillRaw(data, old->solidValue(), format);
            else if (base.fill() != Float4{})
                TileGrid::fillRaw(data, base.fill(), format);
        }
        write(data, hit, tileRect);
        entries[std::size_t(i)] = TileGrid::simplified(std::move(tile), base.fill());
    };
    if (count > 1)
        tbb::parallel_for(std::int64_t(0), count, build);
    else
        build(0);

    TileGrid result = base;
    for (std::int64_t i = 0; i < count; ++i)
        result.setEntry(coordAt(i), std::move(entries[std::size_t(i)]));
    return result;
}

/// Where output pixel (x, y) of an oriented picture is found in the stored
/// rows: pixel index origin + x · stepX + y · stepY.
struct Orientation {
    std::int64_t width = 0, height = 0; ///< output size
    std::int64_t origin = 0, stepX = 1, stepY = 0;
};

Orientation orientation(int value, std::int64_t w, std::int64_t h)
{
    Orientation o{w, h, 0, 1, w};
    switch (value) {
    case 2: o = {w, h, w - 1, -1, w}; break;
    case 3: o = {w, h, w * h - 1, -1, -w}; break;
    case 4: o = {w, h, (h - 1) * w, 1, -w}; break;
    case 5: o = {h, w, 0, w, 1}; break;
    case 6: o = {h, w, (h - 1) * w, -w, 1}; break;
    case 7: o = {h, w, w * h - 1, -w, -1}; break;
    case 8: o = {h, w, w - 1, w, -1}; break;
    default: break;
    }
    return o;
}

/// Whether the picture's buffer holds exactly width × height pixels.
bool hasConsistentBuffer(const TileFactory::SourceImage& image)
{
    std::int64_t count = 0;
    return image.width > 0 && image.height > 0 && !__builtin_mul_overflow(image.width, image.height, &count)
        && !__builtin_mul_overflow(count, std::int64_t(4), &count) && std::uint64_t(count) == image.pixels.size();
}

/// Produces rows of the oriented, colour-converted, premultiplied picture as halves.
class RowSource {
public:
    RowSource(const TileFactory::SourceImage& image, const ColorProfile& target, int orientationValue)
        : RowSource(image.pixels.data(), image.width, image.height, image.profile, target, orientationValue,
                    image.floatingPoint || image.bitsPerComponent > 16)
    {
    }

    RowSource(const float* pixels, std::int64_t width, std::int64_t height, const ColorProfile& source,
              const ColorProfile& target, int orientationValue, bool scan)
        : pixels_(pixels), orientation_(orientation(orientationValue, width, height)), scan_(scan)
    {
        if (!(source == target)) {
            transform_ = ColorTransform::make(source.colorSpace(), target.colorSpace());
            if (!transform_)
                throw ImportError::unsupportedFormat("bitmap");
        }
    }

    std::int64_t width() const { return orientation_.width; }
    std::int64_t height() const { return orientation_.height; }

    /// Writes output pixels x0 … x0 + count − 1 of row y (count ≤ 256) as halves.
    // GCC cannot see that the gather loop fills the `count` pixels the colour
    // conversion reads, and zeroing 4 KiB per row only to quiet it would cost time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    void row(std::int64_t y, std::int64_t x0, std::int64_t count, std::uint16_t* out)
    {
        const Orientation& o = orientation_;
        const float* first = pixels_ + 4 * (o.origin + y * o.stepY + x0 * o.stepX);
        float scratch[kTile * 4];
        const float* in = first;
        if (o.stepX != 1 || transform_) {
            // Gather the row into the scratch buffer, where the colour
            // conversion may then work in place.
            for (std::int64_t i = 0; i < count; ++i)
                std::memcpy(scratch + 4 * i, first + 4 * i * o.stepX, 4 * sizeof(float));
            if (transform_)
                transform_->apply(scratch, scratch, std::size_t(count), false);
            in = scratch;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            const float a = in[4 * i + 3];
            scratch[4 * i] = in[4 * i] * a;
            scratch[4 * i + 1] = in[4 * i + 1] * a;
            scratch[4 * i + 2] = in[4 * i + 2] * a;
            scratch[4 * i + 3] = a;
        }
        Half::fromFloat(scratch, out, std::size_t(count) * 4);
        // Integer sources of up to 16 bits cannot hold values beyond a half's range.
        if (scan_)
            replaced_.fetch_add(PixelValue::sanitizeHalf(out, std::size_t(count) * 4), std::memory_order_relaxed);
    }
#pragma GCC diagnostic pop

    /// Logs how many non-finite values were repaired, if any.
    void report() const { reportReplaced(replaced_.load()); }
    std::size_t replaced() const { return replaced_.load(); }

    static void reportReplaced(std::size_t count)
    {
        if (count)
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::notice,
                                 "Import: " + std::to_string(count) + " NaN-/∞-Werte ersetzt");
    }

private:
    const float* pixels_;
    Orientation orientation_;
    bool scan_;
    std::optional<ColorTransform> transform_;
    std::atomic<std::size_t> replaced_{0};
};

/// Premultiplied halves of 8-bit samples: entry 256 · alpha + value is the
/// half of (value / 255) · (alpha / 255), computed as the float path computes
/// it, so both give the same halves. Row 255 holds the plain values, used for
/// alpha itself.
const std::uint16_t* premultipliedHalfTable()
{
    static const std::vector<std::uint16_t> table = [] {
        std::vector<float> products(256 * 256);
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
                products[std::size_t(a * 256 + v)] = float(v) / 255.0f * (float(a) / 255.0f);
        std::vector<std::uint16_t> halves(products.size());
        Half::fromFloat(products.data(), halves.data(), halves.size());
        return halves;
    }();
    return table.data();
}

/// Rows of an oriented picture of straight 8-bit RGBA as premultiplied halves.
class ByteRowSource {
public:
    ByteRowSource(const std::uint8_t* pixels, std::int64_t width, std::int64_t height, int orientationValue)
        : pixels_(pixels), orientation_(orientation(orientationValue, width, height)), table_(premultipliedHalfTable())
    {
    }

    /// Writes output pixels x0 … x0 + count − 1 of row y as halves.
    void row(std::int64_t y, std::int64_t x0, std::int64_t count, std::uint16_t* out) const
    {
        const Orientation& o = orientation_;
        const std::uint8_t* p = pixels_ + 4 * (o.origin + y * o.stepY + x0 * o.stepX);
        const std::ptrdiff_t step = std::ptrdiff_t(4 * o.stepX);
        const std::uint16_t* plain = table_ + 255 * 256;
        for (std::int64_t i = 0; i < count; ++i, p += step, out += 4) {
            // One load and one store a pixel: the bytes may alias the output
            // as far as the compiler knows, which would reload them after each
            // half written. Little-endian order of the bytes and halves.
            static_assert(std::endian::native == std::endian::little);
            std::uint32_t px;
            std::memcpy(&px, p, 4);
            const std::uint32_t a = px >> 24;
            const std::uint16_t* scaled = table_ + 256 * a;
            const std::uint64_t halves = std::uint64_t(scaled[px & 0xff]) | std::uint64_t(scaled[(px >> 8) & 0xff]) << 16
                                         | std::uint64_t(scaled[(px >> 16) & 0xff]) << 32 | std::uint64_t(plain[a]) << 48;
            std::memcpy(out, &halves, 8);
        }
    }

private:
    const std::uint8_t* pixels_;
    Orientation orientation_;
    const std::uint16_t* table_;
};

} // namespace

// ---------------------------------------------------------------- banded building

BandedTileBuilder::BandedTileBuilder() = default;

BandedTileBuilder::~BandedTileBuilder()
{
    if (pending_.valid()) {
        try {
            pending_.get();
        } catch (...) {
            // The build is being abandoned; its error has no one to go to.
        }
    }
}

void BandedTileBuilder::begin(const ImageInfo& info, std::span<const std::uint8_t> icc)
{
    info_ = info;
    profile_ = describesDecodedPixels(info, icc) ? TileFactory::profile(icc) : ColorProfile::sRGB();
    orientation_ = info.metadata.orientation >= 1 && info.metadata.orientation <= 8 ? info.metadata.orientation : 1;
    scan_ = info.floatingPoint || info.bitsPerComponent > 16;
    const std::int64_t h = info.height;
    // Bands end where tile rows (or, turned, tile columns) of the upright
    // picture end; for turns that reverse the rows, counted from the bottom.
    const bool reversed = orientation_ == 3 || orientation_ == 4 || orientation_ == 6 || orientation_ == 7;
    bandEnd_ = reversed && h % kTile != 0 ? h % kTile : std::min(h, kTile);
    bandStart_ = 0;
    nextRow_ = 0;
    grid_ = TileGrid(TileFormat::rgba16Float);
    samples_ = Samples::unknown;
}

std::byte* BandedTileBuilder::bandRow(std::int64_t y)
{
    const std::size_t rowBytes = std::size_t(info_.width) * 4 * (samples_ == Samples::bytes ? 1 : sizeof(float));
    if (!filling_) {
        // Not zero-filled: pages are only taken as rows are written.
        filling_.reset(new std::byte[rowBytes * std::size_t(std::min(info_.height, kTile))]);
    }
    return filling_.get() + std::size_t(y - bandStart_) * rowBytes;
}

void BandedTileBuilder::takeRows(std::int64_t y, std::int64_t count, const void* rows, Samples samples)
{
    if (y != nextRow_ || count < 0 || y + count > info_.height || (samples_ != Samples::unknown && samples_ != samples))
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "rows out of order");
    // Set once, before the first band is handed to its converting thread,
    // which reads it: later rows only confirm it.
    if (samples_ == Samples::unknown) samples_ = samples;
    const std::size_t rowBytes = std::size_t(info_.width) * 4 * (samples == Samples::bytes ? 1 : sizeof(float));
    const auto* in = static_cast<const std::byte*>(rows);
    for (std::int64_t i = 0; i < count; ++i) {
        std::memcpy(bandRow(y + i), in + std::size_t(i) * rowBytes, rowBytes);
        if (++nextRow_ == bandEnd_) finishBand();
    }
}

void BandedTileBuilder::rows(std::int64_t y, std::int64_t count, const float* rgba)
{
    takeRows(y, count, rgba, Samples::floats);
}

void BandedTileBuilder::rows8(std::int64_t y, std::int64_t count, std::int64_t width, const std::uint8_t* rgba)
{
    if (width != info_.width) throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "rows out of order");
    takeRows(y, count, rgba, Samples::bytes);
}

void BandedTileBuilder::finishBand()
{
    // The previous band must be in its tiles before its buffer is filled again.
    if (pending_.valid()) pending_.get();
    std::swap(filling_, converting_);
    const std::int64_t start = bandStart_, end = bandEnd_;
    bandStart_ = bandEnd_;
    bandEnd_ = std::min(info_.height, bandEnd_ + kTile);
    // Converted beside the decoder, which goes on with the next band.
    pending_ = std::async(std::launch::async, [this, start, end] { convertBand(start, end); });
}

void BandedTileBuilder::convertBand(std::int64_t start, std::int64_t end)
{
    const std::int64_t w = info_.width, h = info_.height, rows = end - start;
    const bool reversed = orientation_ == 3 || orientation_ == 4 || orientation_ == 6 || orientation_ == 7;
    const std::int64_t offset = reversed ? h - end : start;
    const PixelRect rect = orientation_ >= 5 ? PixelRect(offset, 0, rows, w) : PixelRect(0, offset, w, rows);
    const auto build = [&](auto& source) {
        grid_ = writeTiles(grid_, rect, [&](std::uint16_t* data, const PixelRect& hit, const PixelRect& tileRect) {
            for (std::int64_t y = hit.y; y < hit.maxY(); ++y)
                source.row(y - rect.y, hit.x - rect.x, hit.width,
                           data + 4 * ((y - tileRect.y) * kTile + (hit.x - tileRect.x)));
        });
    };
    if (samples_ == Samples::bytes) {
        ByteRowSource source(reinterpret_cast<const std::uint8_t*>(converting_.get()), w, rows, orientation_);
        build(source);
    } else {
        RowSource source(reinterpret_cast<const float*>(converting_.get()), w, rows, profile_, profile_, orientation_,
                         scan_);
        build(source);
        replaced_ += source.replaced();
    }
}

TileGrid BandedTileBuilder::finish()
{
    if (pending_.valid()) pending_.get();
    if (nextRow_ != info_.height || info_.height < 1)
        throw ImageDecodingError(ImageDecodingError::Kind::unreadable, "rows missing");
    filling_.reset();
    converting_.reset();
    RowSource::reportReplaced(replaced_);
    return std::move(grid_);
}

PixelSize BandedTileBuilder::uprightSize() const { return info_.uprightSize(); }

TileFactory::HalfImage TileFactory::rasterize(const SourceImage& image, const ColorProfile& profile, int orientation)
{
    if (!hasConsistentBuffer(image))
        throw ImportError::unsupportedFormat("bitmap");
    RowSource rows(image, profile, orientation);
    HalfImage result{rows.width(), rows.height(), {}};
    try {
        result.pixels.resize(image.pixels.size());
    } catch (const std::bad_alloc&) {
        throw ImportError::unsupportedFormat("bitmap");
    }
    const std::int64_t width = rows.width();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows.height()), [&](const auto& range) {
        for (std::int64_t y = range.begin(); y < range.end(); ++y)
            for (std::int64_t x = 0; x < width; x += kTile)
                rows.row(y, x, std::min(kTile, width - x), result.pixels.data() + 4 * (y * width + x));
    });
    rows.report();
    return result;
}

TileGrid TileFactory::makeGrid(const SourceImage& image, TileCoord at, const ColorProfile& profile, int orientation)
{
    if (!hasConsistentBuffer(image))
        throw ImportError::unsupportedFormat("bitmap");
    RowSource rows(image, profile, orientation);
    const PixelRect rect(std::int64_t(at.x) * kTile, std::int64_t(at.y) * kTile, rows.width(), rows.height());
    TileGrid grid = writeTiles(TileGrid(TileFormat::rgba16Float), rect,
                               [&](std::uint16_t* data, const PixelRect& hit, const PixelRect& tileRect) {
                                   for (std::int64_t y = hit.y; y < hit.maxY(); ++y)
                                       rows.row(y - rect.y, hit.x - rect.x, hit.width,
                                                data + 4 * ((y - tileRect.y) * kTile + (hit.x - tileRect.x)));
                               });
    rows.report();
    return grid;
}

Task<TileGrid> TileFactory::grid(SourceImage image, TileCoord at, ColorProfile profile) const
{
    // A named body: GCC 12 destroys a lambda temporary inside a co_await
    // expression twice, freeing its captures twice.
    auto body = [image = std::move(image), at, profile = std::move(profile)] { return makeGrid(image, at, profile); };
    co_return co_await runOffMain(std::move(body));
}

TileGrid TileFactory::makeMaskGrid(const SourceImage& image, TileCoord at)
{
    if (!hasConsistentBuffer(image))
        throw ImportError::unsupportedFormat("mask");
    const PixelRect rect(std::int64_t(at.x) * kTile, std::int64_t(at.y) * kTile, image.width, image.height);
    const float* pixels = image.pixels.data();
    return writeTiles(TileGrid::mask(0), rect, [&](std::uint16_t* data, const PixelRect& hit, const PixelRect& tileRect) {
        float grey[kTile];
        for (std::int64_t y = hit.y; y < hit.maxY(); ++y) {
            const float* in = pixels + 4 * ((y - rect.y) * image.width + (hit.x - rect.x));
            for (std::int64_t i = 0; i < hit.width; ++i) {
                const float* p = in + 4 * i;
                const float v = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) * p[3];
                // Written so that NaN, failing both comparisons, becomes 0.
                grey[i] = v > 0 ? (v < 1 ? v : 1.0f) : 0.0f;
            }
            Half::fromFloat(grey, data + (y - tileRect.y) * kTile + (hit.x - tileRect.x), std::size_t(hit.width));
        }
    });
}

Task<TileGrid> TileFactory::maskGrid(SourceImage image, TileCoord at) const
{
    auto body = [image = std::move(image), at] { return makeMaskGrid(image, at); };
    co_return co_await runOffMain(std::move(body));
}

ColorProfile TileFactory::profile(std::span<const std::uint8_t> icc)
{
    if (icc.empty())
        return ColorProfile::sRGB();
    // The standard sRGB and Display P3 profiles import as the built-in ones:
    // their pixels then take the fast conversions and no profile file is stored.
    if (auto builtin = ColorProfile::builtinEquivalent(ColorProfile::Bytes(icc.begin(), icc.end())))
        return *builtin;
    const ColorSpace space = ColorSpace::fromICC(ColorProfile::Bytes(icc.begin(), icc.end()));
    if (!space || space.model() != ColorModel::rgb)
        return ColorProfile::sRGB();
    return ColorProfile::from(space);
}

TileGrid writingHalf(const TileGrid& grid, std::span<const std::uint16_t> pixels, const PixelRect& rect)
{
    std::int64_t expected = 0;
    if (!rect.isEmpty()
        && (__builtin_mul_overflow(rect.width, rect.height, &expected)
            || __builtin_mul_overflow(expected, std::int64_t(4), &expected)))
        expected = -1;
    if (expected < 0 || std::uint64_t(expected) != pixels.size())
        throw Error("A buffer of " + std::to_string(pixels.size()) + " halves does not match its rectangle of "
                    + std::to_string(std::max<std::int64_t>(rect.width, 0)) + " × "
                    + std::to_string(std::max<std::int64_t>(rect.height, 0)) + " pixels.");
    // Colour tiles cannot be stored in a grid of another format.
    if (grid.format() != TileFormat::rgba16Float)
        return grid;
    return writeTiles(grid, rect, [&](std::uint16_t* data, const PixelRect& hit, const PixelRect& tileRect) {
        for (std::int64_t y = hit.y; y < hit.maxY(); ++y)
            std::memcpy(data + 4 * ((y - tileRect.y) * kTile + (hit.x - tileRect.x)),
                        pixels.data() + 4 * ((y - rect.y) * rect.width + (hit.x - rect.x)),
                        std::size_t(hit.width) * 4 * sizeof(std::uint16_t));
    });
}

} // namespace tavrin::core
