#pragma once
// Display tiles: the half-float pixels of one 256 × 256 tile of a display
// level with their mip chain, the drawable images ("textures") made from them,
// and the pool that recycles those images while a frame may still read them.
//
// There is no GPU here: a texture is a set of CPU images, one per mip level,
// that the canvas draws with QPainter; the display device stands for the
// machine that makes them.
#include "Core/Support/Geometry.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::ui {

inline constexpr int kDisplayTileSide = 256;
inline constexpr int kDisplayMipCount = 9;  // 256 down to 1
/// The mip whose floats are kept with a tile (16 × 16): a patch rebuilds the
/// mips below it from them, and the edges of patched areas are multiples of
/// its scale.
inline constexpr int kCoarseMip = 4;
inline constexpr int kPatchAlignment = 1 << kCoarseMip;
inline constexpr std::size_t kCoarseValues =
    std::size_t(kDisplayTileSide >> kCoarseMip) * std::size_t(kDisplayTileSide >> kCoarseMip) * 4;

/// One tile's pixels: premultiplied RGBA half floats, rows top to bottom.
///
/// Thread safety: made on the main thread; compositing workers write disjoint
/// regions of `data`; one worker builds the mips; the upload reads it. The
/// task structure orders these steps, so there is no lock.
class TilePixels {
public:
    static constexpr std::size_t kValues = std::size_t(kDisplayTileSide) * kDisplayTileSide * 4;

    /// Zero-filled (transparent), no mips.
    TilePixels();

    /// Level 0: 256 × 256 × 4 halves.
    std::vector<std::uint16_t> data;
    /// Mip images 1 … 8 (sides 128 … 1) after `buildMips`; empty before.
    std::vector<std::vector<std::uint16_t>> mips;
    /// Mip `kCoarseMip` as the floats the chain computed, before they were
    /// rounded to halves; empty before `buildMips`.
    std::vector<float> coarse;

    /// Builds the eight mip images once: each pixel the mean of the 2 × 2
    /// block beneath it, computed in floats down the whole chain and rounded
    /// to halves only for storage. Later calls do nothing.
    void buildMips();
};

/// A drawable tile: level 0 and its mips as 8-bit premultiplied images.
///
/// Thread safety: filled by one upload off the main thread, then read only.
class TileTexture {
public:
    std::array<QImage, kDisplayMipCount> levels;
    /// Mip `kCoarseMip` as floats before rounding (see `TilePixels::coarse`);
    /// empty when the texture was not made from a whole tile.
    std::vector<float> coarse;

    /// Fills level `mip` (side 256 >> mip) from premultiplied halves.
    void replace(int mip, const std::uint16_t* halves);
    /// Fills `area` of level `mip` from premultiplied halves, rows of `area`'s width.
    void replace(int mip, const QRect& area, const std::uint16_t* halves);
    /// Makes this texture a copy of `other` (both from the same device).
    void copyFrom(const TileTexture& other);
    /// The smallest mip whose side still covers `screenSide` drawable pixels.
    const QImage& levelFor(double screenSide) const;
};
using TextureRef = std::shared_ptr<TileTexture>;

/// New pixels for part of a tile: levels 0 to `kCoarseMip` over an area whose
/// edges are multiples of `kPatchAlignment`, and that area of the coarse mip
/// as floats. Applied to a copy of the tile's texture, it gives the same
/// pixels as a whole upload of the tile would, mips included.
///
/// Thread safety: made off the main thread, then read only.
struct TexturePatch {
    QRect area;  ///< level-0 pixels of the tile
    std::array<std::vector<std::uint16_t>, kCoarseMip + 1> halves;  ///< mip m covers `area` scaled by 2^-m
    std::vector<float> coarse;

    /// The patch of `area` (aligned, inside the tile) of composited pixels.
    static TexturePatch make(const TilePixels& pixels, const QRect& area);
    /// The area grown to the alignment, inside the tile.
    static QRect aligned(const QRect& area);
    /// Writes the patch into `texture`, which must have its coarse floats,
    /// and rebuilds its mips below the coarse one.
    void apply(TileTexture& texture) const;
};

/// The machine that makes textures and runs the display's drawing functions.
/// The program has one (`systemDefault`); tests make others that fail.
///
/// Thread safety: any thread.
class DisplayDevice {
public:
    /// `available` false: nothing can be built for it; `textureLimit`: how
    /// many textures it can make before running out of memory.
    DisplayDevice(std::uint64_t registryID, bool available = true, std::optional<std::int64_t> textureLimit = {});

    static std::shared_ptr<DisplayDevice> systemDefault();

    std::uint64_t registryID() const { return registryID_; }
    bool isAvailable() const { return available_; }
    /// A new texture with all nine levels allocated, or null when the images
    /// cannot be made.
    TextureRef makeTexture();
    std::int64_t texturesMade() const { return made_.load(); }

private:
    std::uint64_t registryID_;
    bool available_;
    std::optional<std::int64_t> limit_;
    std::atomic<std::int64_t> made_{0};
};

/// Recycles tile textures safely while a committed frame may still read them
/// and keeps at most `capacity` spares.
///
/// Thread safety: any thread; the state is behind one lock, and textures are
/// freed on a worker thread after unlocking, never under the lock.
class TileTexturePool {
public:
    struct State {
        std::vector<TextureRef> free;  ///< oldest first
        std::vector<std::pair<std::uint64_t, TextureRef>> retired;
        std::uint64_t completedSerial = 0;
        std::uint64_t issuedSerial = 0;
    };

    explicit TileTexturePool(std::int64_t capacity = 48) : capacity_(capacity) {}

    /// Numbers a committed frame (or mip pass) and returns its serial; the
    /// committer reports `completed(serial)` when it no longer reads textures.
    std::uint64_t commit();
    /// A committed serial finished: everything retired up to the highest
    /// completed serial becomes free.
    void completed(std::uint64_t serial);
    /// Gives textures back: straight to `free` when no committed frame is
    /// outstanding, else to `retired` under the last issued serial.
    void retire(std::vector<TextureRef> textures);
    /// The most recently freed texture, or null.
    TextureRef take();
    /// Empties the free list (purge under memory pressure).
    void purgeFree();

    std::int64_t capacity() const { return capacity_; }
    /// A copy of the state, for tests and diagnostics.
    State snapshot() const;
    /// Textures handed to the freeing thread since creation.
    std::int64_t releasedCount() const { return released_->load(); }

    /// Removes the oldest spares beyond `capacity` and returns them.
    static std::vector<TextureRef> trim(std::vector<TextureRef>& free, std::int64_t capacity);

private:
    void release(std::vector<TextureRef> textures);

    std::int64_t capacity_;
    // Guards the state: the main thread retires and purges, upload workers take
    // textures, frames commit and report completion.
    mutable std::mutex lock_;
    State state_;
    std::shared_ptr<std::atomic<std::int64_t>> released_ = std::make_shared<std::atomic<std::int64_t>>(0);
};

/// Textures for the tiles of one upload, in input order with failed items left out.
struct PreparedTextures {
    std::vector<std::pair<core::TileCoord, TextureRef>> items;
};

/// Turns composited tiles into textures: a spare from the pool, or a new one
/// from the device; a texture that cannot be made is left out and logged.
/// Tiles without mips get them here. Runs off the main thread.
PreparedTextures prepareTextures(const std::vector<std::pair<core::TileCoord, std::shared_ptr<TilePixels>>>& tiles,
                                 DisplayDevice& device, TileTexturePool* pool);

} // namespace tavrin::ui
