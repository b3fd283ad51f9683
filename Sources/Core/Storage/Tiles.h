#pragma once
// Pixel storage: immutable 256 × 256 tiles of half floats and the sparse grids
// that map tile coordinates to them.
//
// A grid stores only what differs from its fill: a coordinate without an entry
// reads as the fill, a uniform tile is stored as one value (a solid entry), and
// only the rest holds a block of halves. Tiles are never written once they sit
// in a grid; writing builds new tiles for the touched coordinates and returns a
// new grid that shares every untouched tile with the old one, so grid copies
// are cheap and readers on other threads never see a change.
//
// Pixel values are premultiplied RGBA in the document's colour space; mask grids
// hold one value per pixel, normally 0 … 1. Storing rounds a float to the nearest
// half (ties to even); reading converts a half exactly.
#include "Core/Storage/PixelBuffer.h"
#include "Core/Storage/TileMap.h"
#include "Core/Storage/TileRef.h"
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

struct RGBAColor;

enum class TileFormat : std::uint8_t {
    rgba16Float = 0, ///< four halves per pixel: r, g, b, a (premultiplied)
    r16Float = 1,    ///< one half per pixel: the mask value
};

/// Halves per pixel: 4 or 1.
constexpr int channelCount(TileFormat format) { return format == TileFormat::rgba16Float ? 4 : 1; }
/// Bytes of one tile's data: 524288 or 131072.
constexpr std::size_t tileByteCount(TileFormat format)
{
    return std::size_t(256) * 256 * 2 * std::size_t(channelCount(format));
}

/// Coded as its raw value, a bare number; other numbers fail to decode.
void to_json(nlohmann::json& j, const TileFormat& v);
void from_json(const nlohmann::json& j, TileFormat& v);

/// One 256 × 256 block of half floats, row-major; an `rgba16Float` pixel's four
/// halves are adjacent (r, g, b, a). Counted in TileAllocator while it lives.
///
/// Thread safety: only its creator writes its data, before placing it in any
/// grid; from then on it is immutable and may be read from any thread.
class Tile {
public:
    static constexpr int size = 256;

    /// A zero-filled tile.
    Tile(TileID id, TileFormat format);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    /// A tile holding `raw` (its halves in native byte order), repaired by
    /// `sanitize()`; nullptr when `raw` is not exactly one tile's byte count.
    static std::shared_ptr<Tile> from(std::span<const std::byte> raw, TileFormat format, TileID id);
    /// A tile whose bytes `write` fills completely (answering true), then
    /// repaired like `from`; nullptr when `write` answers false. Saves the copy
    /// of `from` for readers that decode straight into the tile.
    static std::shared_ptr<Tile> written(TileFormat format, TileID id,
                                         const std::function<bool(std::span<std::byte>)>& write);

    const TileID& id() const { return id_; }
    TileFormat format() const { return format_; }
    const std::uint16_t* data() const { return data_; }
    /// For the tile's creator only, before the tile is shared.
    std::uint16_t* mutableData() { return data_; }
    std::size_t halfCount() const { return tileByteCount(format_) / 2; }

    /// NaN becomes 0 and infinities ±65504; mask values are clamped into 0 … 1.
    void sanitize();

private:
    friend class TileGrid;
    struct Uninitialized {};
    // For writes that overwrite every pixel: skips the zero fill.
    Tile(TileID id, TileFormat format, Uninitialized);

    TileID id_;
    TileFormat format_;
    std::uint16_t* data_;
};

/// Premultiplied RGBA pixels of a rectangle, row-major: pixel (x, y) is element
/// (y − rect.y) · rect.width + (x − rect.x).
struct RGBABuffer {
    PixelRect rect;
    PixelBuffer<Float4> pixels;

    /// A buffer of `rect` whose pixels are left unset, for a caller that writes
    /// every pixel next. Throws Error for a rectangle too large to hold in memory.
    static RGBABuffer uninitialized(const PixelRect& rect);
};

/// Mask values of a rectangle, row-major like RGBABuffer.
struct MaskBuffer {
    PixelRect rect;
    std::vector<float> values;
};

/// The process-wide count of tile memory.
///
/// Thread safety: any thread; the pair is kept under one lock.
namespace TileAllocator {
/// Bytes of tile data held by all living tiles.
std::int64_t residentBytes();
/// Number of living tiles.
std::int64_t liveTileCount();
/// Returns the blocks of dead tiles and of large pixel buffers kept for reuse
/// to the system; answers their bytes. For the relief of memory pressure.
std::int64_t releaseCachedBlocks();
} // namespace TileAllocator

/// A sparse grid of tiles over the unbounded document plane.
///
/// Every operation that changes pixels returns a new grid and leaves the
/// receiver as it was. Buffers handed to writes must hold rect.width ×
/// rect.height elements, and rectangles must stay within
/// DocumentLimits::maxCoordinate; a buffer of the wrong length or a rectangle
/// too large to hold in memory is refused with an Error.
///
/// Thread safety: a value; any number of threads may read one grid at once.
class TileGrid {
public:
    /// An empty transparent colour grid.
    TileGrid() = default;
    explicit TileGrid(TileFormat format, const Float4& fill = {});
    /// An `r16Float` grid with fill (v, 0, 0, 0) and no entries.
    [[nodiscard]] static TileGrid mask(float filledWith);

    TileFormat format() const { return format_; }
    const Float4& fill() const { return fill_; }
    void setFill(const Float4& fill) { fill_ = fill; }
    const TileMap& tiles() const { return tiles_; }
    /// Replaces every entry; tile entries of another format are left out.
    void setTiles(TileMap tiles);

    /// The entry at `coord`, if any.
    std::optional<TileRef> operator[](TileCoord coord) const;
    /// nullopt removes the entry; a tile of another format leaves the grid unchanged.
    void setEntry(TileCoord coord, std::optional<TileRef> ref);
    void removeAllTiles() { tiles_.clear(); }
    /// Number of `tile` entries (solids not counted).
    std::int64_t textureTileCount() const;

    // ---------------------------------------------------------------- reading
    /// (r, g, b, a); a mask grid gives (m, m, m, m).
    Float4 pixel(std::int64_t x, std::int64_t y) const;
    /// The mask value; for a colour grid the alpha.
    float value(std::int64_t x, std::int64_t y) const;
    [[nodiscard]] RGBABuffer readRGBA(const PixelRect& rect) const;
    /// Reads into `into`, reusing its memory; for callers that read repeatedly.
    void readRGBA(const PixelRect& rect, RGBABuffer& into) const;
    [[nodiscard]] MaskBuffer readMask(const PixelRect& rect) const;
    /// Writes the rectangle as rows of four halves per pixel (a mask as
    /// (m, m, m, 1)); row r starts at `into` + r · bytesPerRow.
    void copyHalfRGBA(const PixelRect& rect, void* into, std::ptrdiff_t bytesPerRow) const;

    // ---------------------------------------------------------------- writing
    [[nodiscard]] TileGrid writing(const RGBABuffer& buffer) const;
    [[nodiscard]] TileGrid writing(const MaskBuffer& buffer) const;
    /// The entry `writing` stores at `coord`: nullopt when the tile comes out
    /// equal to the fill (or the buffer misses the coordinate and it had none).
    std::optional<TileRef> tileRef(const RGBABuffer& buffer, TileCoord coord) const;
    std::optional<TileRef> tileRef(const MaskBuffer& buffer, TileCoord coord) const;

    // ------------------------------------------- building tiles directly
    /// Fills one tile's halves with the value (mask: lane 0).
    static void fillRaw(std::uint16_t* data, const Float4& value, TileFormat format);
    /// How a finished tile is stored: nullopt when it is uniform and equal to
    /// `fill` rounded to halves, a solid when uniform, else the tile itself.
    static std::optional<TileRef> simplified(std::shared_ptr<const Tile> tile, const Float4& fill);

    // ------------------------------------------------ whole-grid operations
    /// Everything outside `rect` returned to the fill; tiles wholly inside are shared.
    [[nodiscard]] TileGrid clipped(const PixelRect& rect) const;
    /// The content moved by whole pixels; tiles are moved, not copied, when
    /// both offsets are multiples of 256.
    [[nodiscard]] TileGrid translated(std::int64_t dx, std::int64_t dy) const;
    /// Tile-granular bounds of every entry except solids equal to the fill.
    std::optional<PixelRect> occupiedBounds() const;
    /// Pixel-exact bounds of the pixels with alpha (or mask value) above 0.
    std::optional<PixelRect> tightBounds() const;
    /// Whether any pixel of `rect` has alpha (or mask value) above 0.
    bool hasContent(const PixelRect& rect) const;
    /// Coordinates whose entries differ by identity; every coordinate of both
    /// grids when the formats or fills differ.
    TileCoordSet changedTiles(const TileGrid& other) const;
    /// An `rgba16Float` grid, transparent fill, holding the premultiplied colour
    /// inside `rect` (whole tiles as solid entries).
    [[nodiscard]] static TileGrid filled(const RGBAColor& color, const PixelRect& rect);

private:
    template <typename Buffer>
    [[nodiscard]] TileGrid writingBuffer(const Buffer& buffer) const;
    template <typename Buffer>
    std::optional<TileRef> tileRefWriting(const Buffer& buffer, TileCoord coord) const;
    const TileRef* find(TileCoord coord) const;

    TileFormat format_ = TileFormat::rgba16Float;
    Float4 fill_{};
    TileMap tiles_;
};

} // namespace tavrin::core
