#pragma once
// The small pictures of the layers panel: a layer's pixels and its mask,
// rendered from tile grids away from the main thread. Every request carries a
// revision; a revision already shown, rendering or waiting costs nothing, a
// newer one replaces the waiting one, at most `maxConcurrent` renders run at
// once, and one key does not start again within `minInterval` of its last
// start, so a burst of edits renders at most ten times a second and always
// ends with its newest revision. A render reads four pixels per output pixel,
// whatever the canvas size.
//
// Thread safety: main thread only, except `render`, which runs anywhere and
// reads only the values it is handed.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/Layers.h"
#include "Core/Storage/Tiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tavrin::layers {

class ThumbnailCache : public QObject {
public:
    struct Key {
        core::LayerID layer;
        /// The layer mask rather than the layer's pixels.
        bool mask = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    /// The renderer of one thumbnail; `render` unless a test puts its own.
    using Renderer = std::function<std::optional<QImage>(const core::TileGrid& grid, const core::CanvasInfo& canvas,
                                                         int maxPixel, bool isMask)>;

    ThumbnailCache(int pixelSize, int maxConcurrent, std::chrono::milliseconds minInterval);

    /// The stored picture of the key, whatever its revision; null when none.
    QImage image(const Key& key) const;
    /// The revision of the stored picture; none without one.
    std::optional<std::int64_t> storedRevision(const Key& key) const;
    /// Asks for the key's picture at `revision`; without a grid (no pixels, no
    /// mask) the stored picture of the key is dropped instead.
    void request(const Key& key, std::int64_t revision, const std::optional<core::TileGrid>& grid,
                 const core::CanvasInfo& canvas);
    /// Forgets every key whose layer is not in `alive`; running renders finish.
    void prune(const std::unordered_set<core::LayerID>& alive);

    /// Called on the main thread after every finished render.
    std::function<void(const Key&)> onRendered;
    /// Called on the main thread as a render starts (tests time the starts with it).
    std::function<void(const Key&)> onStarted;
    /// The renderer used; replaceable for tests.
    Renderer renderer;

    int inFlightCount() const { return int(inFlight_.size()); }
    std::size_t queuedCount() const { return queue_.size(); }

    /// The thumbnail of a grid: longest edge `maxPixel`, other edge to the
    /// canvas's proportion (small canvases are enlarged), each pixel the mean
    /// of four samples, clamped and rounded to bytes. Grey for a mask,
    /// premultiplied RGBA otherwise. Runs on any thread.
    static std::optional<QImage> render(const core::TileGrid& grid, const core::CanvasInfo& canvas, int maxPixel,
                                        bool isMask);
    /// The thumbnail's size for a canvas.
    static QSize thumbnailSize(const core::PixelSize& canvas, int maxPixel);

private:
    struct Job {
        std::int64_t revision = 0;
        core::TileGrid grid;
        core::CanvasInfo canvas;
    };
    struct Stored {
        std::int64_t revision = 0;
        QImage image;
    };

    void pump();
    void start(const Key& key, Job job);

    int pixelSize_;
    int maxConcurrent_;
    std::chrono::milliseconds minInterval_;
    QElapsedTimer clock_;
    std::unordered_map<Key, Stored, KeyHash> images_;
    std::unordered_map<Key, Job, KeyHash> pending_;
    std::deque<Key> queue_;
    std::unordered_map<Key, std::int64_t, KeyHash> inFlight_;
    /// Nanoseconds on `clock_` of each key's last start (whole milliseconds
    /// would let a start slip in up to a millisecond early).
    std::unordered_map<Key, std::int64_t, KeyHash> lastStart_;
    bool wakeupScheduled_ = false;
};

} // namespace tavrin::layers
