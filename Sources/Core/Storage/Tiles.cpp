// oneTBB first: Qt's `emit` macro breaks its headers.
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "Core/Storage/Tiles.h"

#include "Core/Color/Color.h"
#include "Core/Storage/Internal/TileGridDetail.h"
#include "Core/Support/Error.h"
#include "Core/Support/Half.h"
#include "Core/Support/Json.h"
#include "Core/Support/SystemInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include <sys/mman.h>

namespace tavrin::core {

using namespace tiledetail;

// ------------------------------------------------------------------ TileFormat

void to_json(nlohmann::json& j, const TileFormat& v) { j = std::uint8_t(v); }

void from_json(const nlohmann::json& j, TileFormat& v)
{
    const std::int64_t raw = json::toInt64(j);
    if (raw != 0 && raw != 1)
        throw DecodingError::dataCorrupted("Cannot initialize TileFormat from invalid UInt8 value " + std::to_string(raw) + ".");
    v = TileFormat(raw);
}

// ------------------------------------------------------------------ TileAllocator

namespace {
// Guards the pair so that a reader never sees the bytes of one tile without its count.
std::mutex allocatorLock;
std::int64_t allocatedBytes = 0;
std::int64_t allocatedCount = 0;

void countTile(std::int64_t bytes, std::int64_t count)
{
    std::lock_guard lock(allocatorLock);
    allocatedBytes += bytes;
    allocatedCount += count;
}

constexpr std::align_val_t kTileAlignment{64};

// Freed tile blocks are kept for the next tiles instead of going back to the
// system: a fresh block costs a page fault for every 4 KiB the first time it
// is written, which makes a write many times slower than the copy itself when
// grids are rebuilt over and over (strokes, previews, pyramid levels). The
// cache is bounded and emptied by TileAllocator::releaseCachedBlocks().
struct BlockCache {
    // Guards both free lists and their byte total; held only to push or pop.
    std::mutex lock;
    std::vector<void*> blocks[2];
    std::size_t bytes = 0;
};

BlockCache& blockCache()
{
    static BlockCache* cache = new BlockCache; // never destroyed: tiles may die during exit
    return *cache;
}

std::size_t blockCacheLimit()
{
    static const std::size_t limit = [] {
        const std::uint64_t memory = SystemInfo::physicalMemory();
        const std::uint64_t cap = std::uint64_t(256) << 20;
        return std::size_t(memory == 0 ? cap / 4 : std::min(cap, memory / 16));
    }();
    return limit;
}

std::uint16_t* allocateBlock(TileFormat format)
{
    BlockCache& cache = blockCache();
    {
        std::lock_guard lock(cache.lock);
        auto& list = cache.blocks[std::size_t(format)];
        if (!list.empty()) {
            void* block = list.back();
            list.pop_back();
            cache.bytes -= tileByteCount(format);
            return static_cast<std::uint16_t*>(block);
        }
    }
    return static_cast<std::uint16_t*>(::operator new(tileByteCount(format), kTileAlignment));
}

void freeBlock(std::uint16_t* block, TileFormat format)
{
    BlockCache& cache = blockCache();
    {
        std::lock_guard lock(cache.lock);
        if (cache.bytes + tileByteCount(format) <= blockCacheLimit()) {
            cache.blocks[std::size_t(format)].push_back(block);
            cache.bytes += tileByteCount(format);
            return;
        }
    }
    ::operator delete(block, kTileAlignment);
}

} // namespace

std::int64_t TileAllocator::residentBytes()
{
    std::lock_guard lock(allocatorLock);
    return allocatedBytes;
}

std::int64_t TileAllocator::liveTileCount()
{
    std::lock_guard lock(allocatorLock);
    return allocatedCount;
}

std::int64_t TileAllocator::releaseCachedBlocks()
{
    std::vector<void*> blocks[2];
    std::size_t bytes = 0;
    {
        BlockCache& cache = blockCache();
        std::lock_guard lock(cache.lock);
        std::swap(blocks, cache.blocks);
        std::swap(bytes, cache.bytes);
    }
    for (auto& list : blocks)
        for (void* block : list) ::operator delete(block, kTileAlignment);
    return std::int64_t(bytes) + PixelMemory::releaseCachedBlocks();
}

// ------------------------------------------------------------------ Tile

Tile::Tile(TileID id, TileFormat format, Uninitialized)
    : id_(std::move(id)), format_(format),
      data_(allocateBlock(format))
{
    countTile(std::int64_t(tileByteCount(format)), 1);
}

Tile::Tile(TileID id, TileFormat format) : Tile(std::move(id), format, Uninitialized{})
{
    std::memset(data_, 0, tileByteCount(format_));
}

Tile::~Tile()
{
    freeBlock(data_, format_);
    countTile(-std::int64_t(tileByteCount(format_)), -1);
}

std::shared_ptr<Tile> Tile::from(std::span<const std::byte> raw, TileFormat format, TileID id)
{
    if (raw.size() != tileByteCount(format)) return nullptr;
    std::shared_ptr<Tile> tile(new Tile(std::move(id), format, Uninitialized{}));
    std::memcpy(tile->data_, raw.data(), raw.size());
    tile->sanitize();
    return tile;
}

std::shared_ptr<Tile> Tile::written(TileFormat format, TileID id,
                                    const std::function<bool(std::span<std::byte>)>& write)
{
    std::shared_ptr<Tile> tile(new Tile(std::move(id), format, Uninitialized{}));
    if (!write(std::span(reinterpret_cast<std::byte*>(tile->data_), tileByteCount(format)))) return nullptr;
    tile->sanitize();
    return tile;
}

void Tile::sanitize()
{
    PixelValue::sanitizeHalf(data_, halfCount());
    if (format_ != TileFormat::r16Float) return;
    // After the repair above no NaN is left; on the half bit patterns, anything
    // above 0x8000 is negative (minus zero is not below zero) and anything in
    // (0x3C00, 0x8000) is above one.
    std::uint16_t* d = data_;
    for (std::size_t i = 0, n = halfCount(); i < n; ++i) {
        const std::uint16_t h = d[i];
        const std::uint16_t above = (h > 0x3C00u && h < 0x8000u) ? std::uint16_t(0x3C00u) : h;
        d[i] = h > 0x8000u ? std::uint16_t(0) : above;
    }
}

// ------------------------------------------------------------------ TileRef

TileRef TileRef::tile(std::shared_ptr<const Tile> tile)
{
    TileRef r;
    r.kind_ = Kind::tile;
    r.tile_ = std::move(tile);
    return r;
}

TileRef TileRef::solid(const Float4& value)
{
    TileRef r;
    r.kind_ = Kind::solid;
    r.value_ = value;
    return r;
}

bool TileRef::sameRef(const TileRef& other) const
{
    if (kind_ != other.kind_) return false;
    if (kind_ == Kind::tile) return tile_ == other.tile_;
    return value_[0] == other.value_[0] && value_[1] == other.value_[1] && value_[2] == other.value_[2]
        && value_[3] == other.value_[3];
}

// ------------------------------------------------------------------ helpers

namespace tiledetail {

std::size_t checkedPixelCount(const PixelRect& rect, std::size_t bytesPerPixel)
{
    if (rect.isEmpty()) return 0;
    std::int64_t count = 0;
    bool tooLarge = __builtin_mul_overflow(rect.width, rect.height, &count)
        || std::uint64_t(count) > std::numeric_limits<std::size_t>::max() / bytesPerPixel;
    // Small buffers need no look at the machine; a large one must fit in its memory,
    // so that a damaged rectangle cannot drive the process into the out-of-memory killer.
    constexpr std::uint64_t kAlwaysFine = std::uint64_t(1) << 30;
    if (!tooLarge && std::uint64_t(count) * bytesPerPixel > kAlwaysFine) {
        const std::uint64_t memory = SystemInfo::physicalMemory();
        tooLarge = memory != 0 && std::uint64_t(count) * bytesPerPixel > memory;
    }
    if (tooLarge)
        throw Error("A pixel rectangle of " + std::to_string(rect.width) + " × " + std::to_string(rect.height)
                    + " pixels is too large to hold in memory.");
    return std::size_t(count);
}

void checkBufferLength(const PixelRect& rect, std::size_t length, std::size_t bytesPerPixel)
{
    const std::size_t expected = checkedPixelCount(rect, bytesPerPixel);
    if (length != expected)
        throw Error("A pixel buffer of " + std::to_string(length) + " values does not match its rectangle of "
                    + std::to_string(std::max<std::int64_t>(rect.width, 0)) + " × "
                    + std::to_string(std::max<std::int64_t>(rect.height, 0)) + " pixels.");
}

TileRange tileRange(const PixelRect& rect)
{
    TileRange r;
    if (rect.isEmpty()) return r;
    auto clamp32 = [](std::int64_t v) {
        return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    };
    r.c0 = clamp32(floorDiv(rect.x, Tile::size));
    r.c1 = clamp32(floorDiv(rect.maxX() - 1, Tile::size));
    r.r0 = clamp32(floorDiv(rect.y, Tile::size));
    r.r1 = clamp32(floorDiv(rect.maxY() - 1, Tile::size));
    r.empty = false;
    return r;
}

void adviseHugePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    if (bytes < 4 * kHuge) return;
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

std::uint64_t halfWord(const Float4& v, TileFormat format)
{
    if (format == TileFormat::r16Float) return 0x0001000100010001ull * Half::fromFloat(v[0]);
    std::uint64_t w = 0;
    for (int c = 3; c >= 0; --c) w = (w << 16) | Half::fromFloat(v[std::size_t(c)]);
    return w;
}

} // namespace tiledetail

namespace {


// Grids larger than this many pixels are read and written on several threads.
constexpr std::int64_t kParallelPixels = std::int64_t(1) << 20;

} // namespace

// ------------------------------------------------------------------ TileGrid entries

TileGrid::TileGrid(TileFormat format, const Float4& fill) : format_(format), fill_(fill) {}

TileGrid TileGrid::mask(float filledWith) { return TileGrid(TileFormat::r16Float, {filledWith, 0, 0, 0}); }

void TileGrid::setTiles(TileMap tiles)
{
    std::vector<TileCoord> foreign;
    for (const auto& [coord, r] : tiles)
        if (r.isTile() && (!r.sharedTile() || r.sharedTile()->format() != format_)) foreign.push_back(coord);
    for (const TileCoord& coord : foreign) tiles.erase(coord);
    tiles_ = std::move(tiles);
}

const TileRef* TileGrid::find(TileCoord coord) const
{
    return tiles_.get(coord);
}

std::optional<TileRef> TileGrid::operator[](TileCoord coord) const
{
    if (const TileRef* r = find(coord)) return *r;
    return std::nullopt;
}

void TileGrid::setEntry(TileCoord coord, std::optional<TileRef> ref)
{
    if (!ref) {
        tiles_.erase(coord);
        return;
    }
    if (ref->isTile() && (!ref->sharedTile() || ref->sharedTile()->format() != format_)) return;
    tiles_.insert_or_assign(coord, std::move(*ref));
}

std::int64_t TileGrid::textureTileCount() const
{
    return std::count_if(tiles_.begin(), tiles_.end(), [](const auto& e) { return e.second.isTile(); });
}

// ------------------------------------------------------------------ reading

Float4 TileGrid::pixel(std::int64_t x, std::int64_t y) const
{
    const TileCoord coord = TileCoord::clamped(floorDiv(x, Tile::size), floorDiv(y, Tile::size));
    const TileRef* r = find(coord);
    const bool isMask = format_ == TileFormat::r16Float;
    if (!r) return isMask ? splat(fill_[0]) : fill_;
    if (r->isSolid()) return isMask ? splat(r->solidValue()[0]) : r->solidValue();
    // Beyond the 32-bit tile lattice the edge tile stands for everything further out.
    const std::int64_t ix = std::clamp<std::int64_t>(x - std::int64_t(coord.x) * Tile::size, 0, Tile::size - 1);
    const std::int64_t iy = std::clamp<std::int64_t>(y - std::int64_t(coord.y) * Tile::size, 0, Tile::size - 1);
    const std::uint16_t* d = r->sharedTile()->data();
    if (isMask) return splat(Half::toFloat(d[iy * Tile::size + ix]));
    const std::uint16_t* p = d + (iy * Tile::size + ix) * 4;
    return {Half::toFloat(p[0]), Half::toFloat(p[1]), Half::toFloat(p[2]), Half::toFloat(p[3])};
}

float TileGrid::value(std::int64_t x, std::int64_t y) const
{
    const Float4 p = pixel(x, y);
    return format_ == TileFormat::r16Float ? p[0] : p[3];
}

namespace {

// Looks up the entries of one tile row at a time for a reader that walks a
// rectangle row by row, and calls run(entry, tileX, tileY, y, x0, x1) for the
// pieces of one pixel row, left to right.
class RowWalker {
public:
    RowWalker(const TileMap& tiles, const PixelRect& rect) : tiles_(tiles), rect_(rect), range_(tileRange(rect))
    {
        entries_.resize(std::size_t(range_.c1 - range_.c0 + 1));
    }

    template <typename Run>
    void walk(std::int64_t y, Run&& run)
    {
        const std::int64_t tileRow = std::clamp<std::int64_t>(floorDiv(y, Tile::size), range_.r0, range_.r1);
        if (tileRow != cachedRow_) {
            cachedRow_ = tileRow;
            for (std::size_t c = 0; c < entries_.size(); ++c) {
                entries_[c] = tiles_.get(TileCoord(std::int32_t(range_.c0 + std::int64_t(c)), std::int32_t(tileRow)));
            }
        }
        const std::int64_t tileY = tileRow * Tile::size;
        for (std::size_t c = 0; c < entries_.size(); ++c) {
            const std::int64_t tileX = (range_.c0 + std::int64_t(c)) * Tile::size;
            const std::int64_t x0 = std::max(rect_.x, tileX), x1 = std::min(rect_.maxX(), tileX + Tile::size);
            if (x0 < x1) run(entries_[c], tileX, tileY, y, x0, x1);
        }
    }

private:
    const TileMap& tiles_;
    PixelRect rect_;
    TileRange range_;
    std::vector<const TileRef*> entries_;
    std::int64_t cachedRow_ = std::numeric_limits<std::int64_t>::min();
};

// Fills a fresh buffer with the rectangle's rows, on several threads when the
// read is large and threads are allowed.
template <typename T>
void makeFresh(std::vector<T>& out, std::size_t count) { resizeFresh(out, count); }
// Every element is written by the reader, so the buffer need not be cleared.
template <typename T>
void makeFresh(PixelBuffer<T>& out, std::size_t count)
{
    out.clear();
    out.resizeUninitialized(count);
}

template <typename Buffer, typename FillRow>
void readRows(Buffer& out, const PixelRect& rect, std::size_t count, FillRow&& fillRow)
{
    const std::size_t width = std::size_t(rect.width);
    makeFresh(out, count);
    const bool parallel = std::int64_t(count) >= kParallelPixels && rect.height > Tile::size
        && tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) > 1;
    if (parallel) {
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rect.height, Tile::size), [&](const auto& rows) {
            auto fill = fillRow; // each task walks with its own entry cache
            for (std::int64_t y = rows.begin(); y < rows.end(); ++y) fill(y, out.data() + std::size_t(y) * width);
        });
    } else {
        for (std::int64_t y = 0; y < rect.height; ++y) fillRow(y, out.data() + std::size_t(y) * width);
    }
}

} // namespace

RGBABuffer TileGrid::readRGBA(const PixelRect& rect) const
{
    RGBABuffer out;
    readRGBA(rect, out);
    return out;
}

RGBABuffer RGBABuffer::uninitialized(const PixelRect& rect)
{
    return RGBABuffer{rect, PixelBuffer<Float4>::uninitialized(checkedPixelCount(rect, sizeof(Float4)))};
}

void TileGrid::readRGBA(const PixelRect& rect, RGBABuffer& out) const
{
    out.rect = rect;
    const std::size_t count = checkedPixelCount(rect, sizeof(Float4));
    out.pixels.clear();
    if (count == 0) return;
    const bool isMask = format_ == TileFormat::r16Float;
    const Float4 fillValue = isMask ? splat(fill_[0]) : fill_;

    auto fillRow = [&, walker = RowWalker(tiles_, rect)](std::int64_t row, Float4* rowStart) mutable {
        walker.walk(rect.y + row, [&](const TileRef* entry, std::int64_t tileX, std::int64_t tileY, std::int64_t y,
                                      std::int64_t x0, std::int64_t x1) {
            Float4* dst = rowStart + (x0 - rect.x);
            const std::size_t width = std::size_t(x1 - x0);
            if (entry && entry->isTile()) {
                const std::size_t offset = std::size_t((y - tileY) * Tile::size + (x0 - tileX));
                const std::uint16_t* data = entry->sharedTile()->data();
                if (!isMask) {
                    Half::toFloat(data + offset * 4, dst->data(), width * 4);
                } else {
                    float values[Tile::size];
                    Half::toFloat(data + offset, values, width);
                    for (std::size_t i = 0; i < width; ++i) dst[i] = splat(values[i]);
                }
            } else {
                const Float4 v = !entry ? fillValue : isMask ? splat(entry->solidValue()[0]) : entry->solidValue();
                std::fill_n(dst, width, v);
            }
        });
    };
    readRows(out.pixels, rect, count, fillRow);
}

MaskBuffer TileGrid::readMask(const PixelRect& rect) const
{
    MaskBuffer out{rect, {}};
    const std::size_t count = checkedPixelCount(rect, sizeof(float));
    if (count == 0) return out;
    const bool isMask = format_ == TileFormat::r16Float;
    const std::size_t lane = isMask ? 0 : 3;

    auto fillRow = [&, walker = RowWalker(tiles_, rect)](std::int64_t row, float* rowStart) mutable {
        walker.walk(rect.y + row, [&](const TileRef* entry, std::int64_t tileX, std::int64_t tileY, std::int64_t y,
                                      std::int64_t x0, std::int64_t x1) {
            float* dst = rowStart + (x0 - rect.x);
            const std::size_t width = std::size_t(x1 - x0);
            if (entry && entry->isTile()) {
                const std::size_t offset = std::size_t((y - tileY) * Tile::size + (x0 - tileX));
                const std::uint16_t* data = entry->sharedTile()->data();
                if (isMask) {
                    Half::toFloat(data + offset, dst, width);
                } else {
                    std::uint16_t alphas[Tile::size];
                    const std::uint16_t* src = data + offset * 4 + 3;
                    for (std::size_t i = 0; i < width; ++i) alphas[i] = src[i * 4];
                    Half::toFloat(alphas, dst, width);
                }
            } else {
                std::fill_n(dst, width, entry ? entry->solidValue()[lane] : fill_[lane]);
            }
        });
    };
    readRows(out.values, rect, count, fillRow);
    return out;
}

void TileGrid::copyHalfRGBA(const PixelRect& rect, void* into, std::ptrdiff_t bytesPerRow) const
{
    if (rect.isEmpty() || !into) return;
    auto* const base = static_cast<unsigned char*>(into);
    const bool isMask = format_ == TileFormat::r16Float;
    constexpr std::uint64_t kAlphaOne = std::uint64_t(0x3C00) << 48;
    auto solidWord = [&](const Float4& v) {
        return isMask ? (halfWord(v, format_) & 0x0000FFFFFFFFFFFFull) | kAlphaOne : halfWord(v, format_);
    };
    const std::uint64_t fillWord = solidWord(fill_);

    auto run = [&](const TileRef* entry, std::int64_t tileX, std::int64_t tileY, std::int64_t y, std::int64_t x0,
                   std::int64_t x1) {
        unsigned char* dst = base + (y - rect.y) * bytesPerRow + (x0 - rect.x) * 8;
        const std::size_t width = std::size_t(x1 - x0);
        if (entry && entry->isTile()) {
            const std::size_t offset = std::size_t((y - tileY) * Tile::size + (x0 - tileX));
            const std::uint16_t* data = entry->sharedTile()->data();
            if (!isMask) {
                std::memcpy(dst, data + offset * 4, width * 8);
            } else {
                std::uint64_t words[Tile::size];
                const std::uint16_t* src = data + offset;
                for (std::size_t i = 0; i < width; ++i) words[i] = std::uint64_t(src[i]) * 0x100010001ull | kAlphaOne;
                std::memcpy(dst, words, width * 8);
            }
        } else {
            const std::uint64_t w = entry ? solidWord(entry->solidValue()) : fillWord;
            for (std::size_t i = 0; i < width; ++i) std::memcpy(dst + i * 8, &w, 8);
        }
    };
    const TileRange range = tileRange(rect);
    for (std::int64_t row = range.r0; row <= range.r1; ++row) forEachRunInRow(tiles_, rect, range, row, run);
}

// ------------------------------------------------------------------ writing

void TileGrid::fillRaw(std::uint16_t* data, const Float4& value, TileFormat format)
{
    const std::uint64_t word = halfWord(value, format);
    const std::size_t words = tileByteCount(format) / 8;
    for (std::size_t i = 0; i < words; ++i) std::memcpy(data + i * 4, &word, 8);
}

std::optional<TileRef> TileGrid::simplified(std::shared_ptr<const Tile> tile, const Float4& fill)
{
    if (!tile) return std::nullopt;
    const bool isMask = tile->format() == TileFormat::r16Float;
    const std::uint16_t* data = tile->data();
    const std::uint16_t first[4] = {data[0], data[isMask ? 0 : 1], data[isMask ? 0 : 2], data[isMask ? 0 : 3]};
    auto isNaN = [](std::uint16_t h) { return (h & 0x7FFFu) > 0x7C00u; };
    // A NaN equals nothing, itself included.
    if (isNaN(first[0]) || isNaN(first[1]) || isNaN(first[2]) || isNaN(first[3])) return TileRef::tile(std::move(tile));

    // Bitwise equality of 64-bit words settles nearly every tile; only a
    // difference that may be a zero of the other sign needs the float rule.
    std::uint64_t firstWord;
    std::memcpy(&firstWord, first, 8);
    const std::size_t halves = tile->halfCount();
    const std::size_t words = halves / 4;
    constexpr std::size_t kBlock = 32;
    std::size_t block = 0;
    for (; block < words; block += kBlock) {
        std::uint64_t diff = 0;
        for (std::size_t i = 0; i < kBlock; ++i) {
            std::uint64_t w;
            std::memcpy(&w, data + (block + i) * 4, 8);
            diff |= w ^ firstWord;
        }
        if (diff) break;
    }
    for (std::size_t i = block * 4; i < halves; ++i) {
        const std::uint16_t a = data[i], b = first[i & 3];
        const bool equal = (a == b || ((a | b) & 0x7FFFu) == 0) && !isNaN(a);
        if (!equal) return TileRef::tile(std::move(tile));
    }

    const Float4 u = isMask ? Float4{Half::toFloat(first[0]), 0, 0, 0}
                            : Float4{Half::toFloat(first[0]), Half::toFloat(first[1]), Half::toFloat(first[2]),
                                     Half::toFloat(first[3])};
    auto rounded = [](float v) { return Half::toFloat(Half::fromFloat(v)); };
    const Float4 roundedFill = isMask ? Float4{rounded(fill[0]), 0, 0, 0}
                                      : Float4{rounded(fill[0]), rounded(fill[1]), rounded(fill[2]), rounded(fill[3])};
    if (lanesEqual(u, roundedFill)) return std::nullopt;
    return TileRef::solid(u);
}

namespace {

// Stores one row of buffer pixels into a tile row, converting to halves.
inline void storeRow(const Float4* src, std::uint16_t* dst, std::size_t width, TileFormat format)
{
    if (format == TileFormat::rgba16Float) {
        Half::fromFloat(src->data(), dst, width * 4);
    } else {
        float reds[Tile::size];
        for (std::size_t i = 0; i < width; ++i) reds[i] = src[i][0];
        Half::fromFloat(reds, dst, width);
    }
}

inline void storeRow(const float* src, std::uint16_t* dst, std::size_t width, TileFormat format)
{
    if (format == TileFormat::r16Float) {
        Half::fromFloat(src, dst, width);
    } else {
        float lanes[Tile::size * 4];
        for (std::size_t i = 0; i < width; ++i) lanes[i * 4] = lanes[i * 4 + 1] = lanes[i * 4 + 2] = lanes[i * 4 + 3] = src[i];
        Half::fromFloat(lanes, dst, width * 4);
    }
}

inline const Float4* bufferData(const RGBABuffer& b) { return b.pixels.data(); }
inline const float* bufferData(const MaskBuffer& b) { return b.values.data(); }
inline std::size_t bufferLength(const RGBABuffer& b) { return b.pixels.size(); }
inline std::size_t bufferLength(const MaskBuffer& b) { return b.values.size(); }
inline std::size_t bufferPixelBytes(const RGBABuffer&) { return sizeof(Float4); }
inline std::size_t bufferPixelBytes(const MaskBuffer&) { return sizeof(float); }

} // namespace

template <typename Buffer>
std::optional<TileRef> TileGrid::tileRefWriting(const Buffer& buffer, TileCoord coord) const
{
    const PixelRect tileRect = coord.rect();
    const std::optional<PixelRect> hit = tileRect.intersection(buffer.rect);
    if (!hit) {
        if (const TileRef* current = find(coord)) return *current;
        return std::nullopt;
    }
    const bool whole = *hit == tileRect;
    std::shared_ptr<Tile> tile(new Tile(TileID::make(), format_, Tile::Uninitialized{}));
    std::uint16_t* data = tile->mutableData();
    if (!whole) {
        // Only a partial write keeps pixels of the old entry.
        const TileRef* current = find(coord);
        if (current && current->isTile())
            std::memcpy(data, current->sharedTile()->data(), tileByteCount(format_));
        else
            fillRaw(data, current ? current->solidValue() : fill_, format_);
    }
    const int channels = channelCount(format_);
    const auto* src = bufferData(buffer);
    const std::size_t width = std::size_t(hit->width);
    for (std::int64_t y = hit->y; y < hit->maxY(); ++y) {
        const auto* row = src + ((y - buffer.rect.y) * buffer.rect.width + (hit->x - buffer.rect.x));
        std::uint16_t* dst = data + ((y - tileRect.y) * Tile::size + (hit->x - tileRect.x)) * channels;
        storeRow(row, dst, width, format_);
    }
    return simplified(std::move(tile), fill_);
}

std::optional<TileRef> TileGrid::tileRef(const RGBABuffer& buffer, TileCoord coord) const
{
    checkBufferLength(buffer.rect, bufferLength(buffer), bufferPixelBytes(buffer));
    return tileRefWriting(buffer, coord);
}

std::optional<TileRef> TileGrid::tileRef(const MaskBuffer& buffer, TileCoord coord) const
{
    checkBufferLength(buffer.rect, bufferLength(buffer), bufferPixelBytes(buffer));
    return tileRefWriting(buffer, coord);
}

template <typename Buffer>
TileGrid TileGrid::writingBuffer(const Buffer& buffer) const
{
    checkBufferLength(buffer.rect, bufferLength(buffer), bufferPixelBytes(buffer));
    if (buffer.rect.isEmpty()) return *this;
    const TileRange range = tileRange(buffer.rect);
    const std::int64_t columns = range.c1 - range.c0 + 1;
    const std::int64_t count = columns * (range.r1 - range.r0 + 1);
    std::vector<std::optional<TileRef>> refs(static_cast<std::size_t>(count));
    auto build = [&](std::int64_t i) {
        const TileCoord coord{std::int32_t(range.c0 + i % columns), std::int32_t(range.r0 + i / columns)};
        refs[std::size_t(i)] = tileRefWriting(buffer, coord);
    };
    if (std::int64_t(bufferLength(buffer)) >= kParallelPixels && count > 1)
        tbb::parallel_for(std::int64_t(0), count, build);
    else
        for (std::int64_t i = 0; i < count; ++i) build(i);

    TileGrid result = *this;
    for (std::int64_t i = 0; i < count; ++i) {
        const TileCoord coord{std::int32_t(range.c0 + i % columns), std::int32_t(range.r0 + i / columns)};
        auto& ref = refs[std::size_t(i)];
        if (ref)
            result.tiles_.insert_or_assign(coord, std::move(*ref));
        else
            result.tiles_.erase(coord);
    }
    return result;
}

TileGrid TileGrid::writing(const RGBABuffer& buffer) const { return writingBuffer(buffer); }
TileGrid TileGrid::writing(const MaskBuffer& buffer) const { return writingBuffer(buffer); }

} // namespace tavrin::core
