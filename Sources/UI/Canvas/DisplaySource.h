#pragma once
// What the display renderer reads a document through: a source that hands out
// immutable snapshots, each able to render any region of a display level into
// a tile's half-float pixels from any thread. `DocumentDisplaySource` is the
// source over a document value and the compositor.
#include "Core/Editing/DocumentSession.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrin::core {
struct DisplaySnapshot;
class TilePyramidCache;
} // namespace tavrin::core

namespace tavrin::ui {

class DisplayRenderer;

/// An immutable view of the document for the display.
///
/// Thread safety: immutable; `renderRegionHalf` and `prewarm` may run on many
/// threads at once.
class DisplaySnapshot {
public:
    virtual ~DisplaySnapshot() = default;
    virtual core::PixelSize canvasSize() const = 0;
    /// Renders `region` (level pixels, inside the tile `tile` of `level`) into
    /// the tile's 256 × 256 premultiplied RGBA halves at `base`.
    virtual void renderRegionHalf(core::TileCoord tile, int level, const core::PixelRect& region,
                                  std::uint16_t* base) const = 0;
    /// Prepares the reductions of `documentRect` at `level` ahead of need.
    virtual void prewarm(int /*level*/, const core::PixelRect& /*documentRect*/) const {}
};

/// The document as the display reads it.
///
/// Thread safety: main thread only.
class DisplaySource {
public:
    virtual ~DisplaySource() = default;
    virtual std::shared_ptr<const DisplaySnapshot> makeDisplaySnapshot() = 0;
    virtual core::PixelSize canvasSize() const = 0;
    /// The display level the renderer shows now.
    virtual void setDisplayLevel(int /*level*/) {}
};

/// A document value shown through the compositor, without a session (the
/// harness and the benchmarks).
class DocumentDisplaySource : public DisplaySource {
public:
    explicit DocumentDisplaySource(core::DocumentState document);

    void setDocument(core::DocumentState document);
    const core::DocumentState& document() const { return document_; }
    int displayLevel() const { return level_; }

    std::shared_ptr<const DisplaySnapshot> makeDisplaySnapshot() override;
    core::PixelSize canvasSize() const override { return document_.canvas.size; }
    void setDisplayLevel(int level) override { level_ = level; }

private:
    core::DocumentState document_;
    int level_ = 0;
    // Level reductions survive from snapshot to snapshot, as the session's do.
    std::shared_ptr<core::TilePyramidCache> pyramidCache_;
};

/// A document session as the display reads it: its snapshots, its display
/// level, and its events routed to a renderer.
class SessionDisplaySource : public DisplaySource {
public:
    explicit SessionDisplaySource(core::DocumentSession& session);
    ~SessionDisplaySource() override;
    SessionDisplaySource(const SessionDisplaySource&) = delete;
    SessionDisplaySource& operator=(const SessionDisplaySource&) = delete;

    /// Changed tiles invalidate display tiles, a canvas change resets the
    /// renderer, and the session's display probe answers from the renderer.
    /// The renderer must outlive this source or be detached first.
    void attach(DisplayRenderer& renderer);
    void detach();

    std::shared_ptr<const DisplaySnapshot> makeDisplaySnapshot() override;
    core::PixelSize canvasSize() const override;
    void setDisplayLevel(int level) override;

private:
    core::DocumentSession& session_;
    std::optional<core::ObserverToken> observer_, probe_;
};

/// A display snapshot of the core wrapped for the renderer.
std::shared_ptr<const DisplaySnapshot> wrapSnapshot(core::DisplaySnapshot snapshot);

/// Converts premultiplied float pixels of `region` (rows of `source`, which
/// covers `sourceRect`) into the buffer at `base` of the tile covering
/// `tileRect` (level pixels).
void writeRegionHalf(const float* source, const core::PixelRect& sourceRect, const core::PixelRect& region,
                     core::PixelRect tileRect, std::uint16_t* base);

} // namespace tavrin::ui
