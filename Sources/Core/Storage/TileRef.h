#pragma once
// One entry of a tile grid: a shared, immutable tile of pixels, or a solid
// value standing for all 65536 pixels of its square.
//
// Thread safety: a plain value; use from any thread.
#include <array>
#include <cstdint>
#include <memory>

namespace tavrin::core {

class Tile;

/// Four 32-bit floats: a pixel (r, g, b, a) or, in mask grids, (m, 0, 0, 0).
using Float4 = std::array<float, 4>;

/// The entry a grid stores for one coordinate: a tile of pixels, or a solid
/// value shared by all 65536 pixels (in mask grids lane 0 is the value).
///
/// Thread safety: a plain value; use from any thread.
class TileRef {
public:
    enum class Kind : std::uint8_t { tile, solid };

    static TileRef tile(std::shared_ptr<const Tile> tile);
    static TileRef solid(const Float4& value);

    Kind kind() const { return kind_; }
    bool isTile() const { return kind_ == Kind::tile; }
    bool isSolid() const { return kind_ == Kind::solid; }
    /// The tile of a `tile` entry; null for a solid.
    const std::shared_ptr<const Tile>& sharedTile() const { return tile_; }
    /// The value of a `solid` entry; zeros for a tile.
    const Float4& solidValue() const { return value_; }

    /// Same tile object (identity, not contents), or solids equal in all four
    /// lanes as floats; a tile and a solid never.
    bool sameRef(const TileRef& other) const;

private:
    TileRef() = default;
    Kind kind_ = Kind::solid;
    std::shared_ptr<const Tile> tile_;
    Float4 value_{};
};

} // namespace tavrin::core
