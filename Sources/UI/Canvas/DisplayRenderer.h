#pragma once
// Shows one document on one canvas: keeps a cache of drawable tiles of the
// display level that suits the zoom, composites stale and missing tiles from
// immutable snapshots on worker threads (nearest to the view's centre first),
// builds their mips, prepares their images in order on an upload thread and
// installs them on the main thread; draws frames from the cache, paced to at
// most two in flight, and pauses after 30 idle ticks and while hidden.
//
// Thread safety: main thread only. Workers get the snapshot, the job list and
// the tile buffers; their results come back through the main event loop and
// are dropped when the renderer has gone.
#include "Core/Support/Geometry.h"
#include "UI/Canvas/DemoReport.h"
#include "UI/Canvas/DisplayPipelines.h"
#include "UI/Canvas/DisplayTiles.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::core {
class SettingsStore;
class ViewportModel;
}

namespace tavrin::ui {

class DisplaySnapshot;
class DisplaySource;
using core::ViewportModel;

/// The display tile in column x, row y of a level.
struct DisplayKey {
    int level = 0;
    core::TileCoord coord;
    bool operator==(const DisplayKey&) const = default;
};
struct DisplayKeyHash {
    std::size_t operator()(const DisplayKey& k) const noexcept
    {
        return core::TileCoordHash{}(k.coord) * 31u + std::size_t(k.level);
    }
};

/// One quad of a frame: a document rectangle filled from part of a texture.
struct DisplayQuad {
    core::RectF documentRect;
    core::RectF subRect;  ///< normalised texture coordinates (u, v, width, height)
    TextureRef texture;
    int level = 0;
    bool fallback = false;
};

/// Everything one frame draws, built on the main thread and painted by the view.
struct DisplayFrame {
    double clearGray = 0.12;
    DisplayUniforms uniforms;
    Pipelines pipelines;
    core::PixelSize canvas;
    core::PointF origin;     ///< view points of document (0, 0)
    double pointsPerPixel = 1;
    double backingScale = 1;
    std::vector<DisplayQuad> quads;  ///< fallbacks first, then the current level
    /// Where this frame differs from the one handed to the view before it, in
    /// view points; none: anywhere (the view repaints all of itself).
    std::optional<std::vector<core::RectF>> damage;
    /// The newest pointer sample whose paint this frame shows (latency trace; 0 when off).
    std::uint64_t traceSample = 0;
};

/// The canvas view as the renderer drives it.
class DisplaySurface {
public:
    virtual ~DisplaySurface() = default;
    virtual bool isPaused() const = 0;
    virtual void setPaused(bool paused) = 0;
    virtual bool hasWindow() const = 0;
    /// The window is shown and not minimised or covered.
    virtual bool windowIsVisible() const = 0;
    /// The window's frame overlaps at least one screen.
    virtual bool windowOnScreen() const = 0;
    virtual core::SizeF boundsSize() const = 0;
    /// Draws a frame now (the renderer's `render` runs inside).
    virtual void draw() = 0;
    /// Shows a frame. Calls `completed` once the frame's pixels are made and
    /// `presented` once they reached the screen (not at all when the window is
    /// not visible). False when nothing can be shown now.
    virtual bool present(std::shared_ptr<const DisplayFrame> frame, std::function<void()> completed,
                         std::function<void()> presented) = 0;
};

class DisplayRenderer {
public:
    using Clock = std::function<MonotonicInstant()>;

    /// None when nothing can be drawn on this device (its pipelines cannot be
    /// built); the owner then shows a message instead of the canvas.
    static std::unique_ptr<DisplayRenderer> make(const std::shared_ptr<DisplayDevice>& device);
    ~DisplayRenderer();
    DisplayRenderer(const DisplayRenderer&) = delete;
    DisplayRenderer& operator=(const DisplayRenderer&) = delete;

    // Set by the owner right after construction; held, not owned.
    DisplaySource* session = nullptr;
    ViewportModel* viewport = nullptr;
    DisplaySurface* view = nullptr;
    core::SettingsStore* settings = nullptr;
    /// Replaceable for tests; the monotonic clock by default.
    Clock clock;
    /// Whether a view's window counts as hidden; `windowIsOccluded` by default.
    std::function<bool(const DisplaySurface*)> occlusionPredicate;

    // ---------------------------------------------------------- invalidation
    void scheduleComposite();
    /// Document tiles (full resolution) changed; none = everything. With a
    /// region (document pixels) every change lies inside it, and tiles that
    /// have a texture are composited again only over that part.
    void invalidate(const std::optional<core::TileCoordSet>& tiles = std::nullopt,
                    const std::optional<core::PixelRect>& region = std::nullopt);
    /// Canvas size or profile changed: drop every texture and recomposite.
    void canvasChanged();
    /// Frees every texture that is not a visible tile of the current level,
    /// and all spares.
    void purgeInvisibleTextures();

    std::vector<core::TileCoord> visibleTiles(int level) const;
    bool isCurrentOrPending(const DisplayKey& key) const;
    static core::PixelRect documentRect(const DisplayKey& key);
    /// The level the viewport's zoom calls for.
    int targetLevel() const;
    /// True while the display is still catching up (the session's display probe).
    bool isBusy() const { return renderTask_ || uploadsInFlight_ > 0 || pending_; }

    // ---------------------------------------------------------- frames
    /// One display refresh.
    void render();
    void drawSoon();
    /// The owner's request for a frame: set the request and wake the view.
    void requestFrame();
    bool isOccluded() const;
    static bool windowIsOccluded(const DisplaySurface* view);
    /// The view's window became visible or hidden.
    void occlusionDidChange();
    void framePresented();

    // ---------------------------------------------------------- reading
    int level() const { return level_; }
    int generation() const { return generation_; }
    bool allDirty() const { return allDirty_; }
    const core::TileCoordSet& dirty() const { return dirty_; }
    bool pending() const { return pending_; }
    bool computing() const { return renderTask_; }
    int uploadsInFlight() const { return uploadsInFlight_; }
    const std::unordered_map<DisplayKey, TextureRef, DisplayKeyHash>& textures() const { return textures_; }
    TileTexturePool& texturePool() { return *texturePool_; }
    double lastCompositeMillis() const { return lastCompositeMillis_; }
    std::int64_t compositesStarted() const { return compositesStarted_; }
    bool drawRequested() const { return drawRequested_; }
    int idleFrames() const { return idleFrames_; }
    int framesInFlight() const { return framesInFlight_; }
    std::int64_t framesCommitted() const { return framesCommitted_; }
    /// The frame last handed to the view.
    std::shared_ptr<const DisplayFrame> lastFrame() const { return lastFrame_; }
    /// Builds the frame for the current cache (no side effects).
    std::shared_ptr<DisplayFrame> encodeFrame(core::SizeF size) const;
    /// Where `after` differs from `before` in view points: the quads whose
    /// texture changed, each only over `changed` (document pixels of its
    /// level) when its key is there, else over the whole quad. None when the
    /// two frames are laid out differently (another view, zoom or set of quads).
    static std::optional<std::vector<core::RectF>> frameDamage(
        const DisplayFrame& before, const DisplayFrame& after,
        const std::unordered_map<DisplayKey, core::PixelRect, DisplayKeyHash>& changed);

    /// max(processors − 2, 1).
    static int workerCount(int processors);
    /// The demo-report line of one composite.
    static std::string compositeReportLine(std::int64_t tiles, int level, double millis);
    /// Whether composites are written to the demo report ("-QVDebugStrokeDemo");
    /// read from the launch arguments at first use.
    static bool& debugStrokeDemo();
    /// Region side of the compositing jobs: 128, or 256 with "QVSubtiles" off.
    static int subtileSize();

private:
    struct Job {
        std::size_t tile;
        core::PixelRect region;
    };
    struct StageTimes;

    DisplayRenderer(std::shared_ptr<DisplayDevice> device, Pipelines pipelines);

    void switchLevel(int target);
    void compositeFinished(std::vector<core::TileCoord> coords, std::vector<std::shared_ptr<TilePixels>> buffers,
                           std::vector<std::optional<TexturePatch>> patches, int level, int generation,
                           MonotonicInstant start, std::shared_ptr<StageTimes> stages, std::uint64_t traceSample);
    void install(const PreparedTextures& prepared, const std::vector<std::pair<core::TileCoord, TexturePatch>>& patches,
                 int level, int generation, std::uint64_t traceSample);
    /// Whether a part of this tile can be patched into its texture: one of
    /// the current generation with its coarse floats is installed or coming.
    bool canPatch(const DisplayKey& key) const;
    /// After an install: the next composite when work waits, else idle warming.
    void continueAfterInstall();
    void prewarmIdle();
    void retire(std::vector<TextureRef> textures);
    core::PixelRect canvasRect() const;
    void coverageCheck(const std::vector<core::TileCoord>& visible);
    MonotonicInstant now() const { return clock ? clock() : std::chrono::steady_clock::now(); }

    std::shared_ptr<DisplayDevice> device_;
    Pipelines pipelines_;
    std::unordered_map<DisplayKey, TextureRef, DisplayKeyHash> textures_;
    core::TileCoordSet dirty_;
    // The part (tile pixels, aligned) of a dirty tile of the current level
    // that changed, while only strokes with known regions touched it.
    std::unordered_map<core::TileCoord, QRect, core::TileCoordHash> dirtyParts_;
    bool allDirty_ = true;
    std::unordered_map<DisplayKey, int, DisplayKeyHash> pendingKeys_;
    int generation_ = 0;
    std::unordered_map<DisplayKey, int, DisplayKeyHash> textureGeneration_;
    bool renderTask_ = false;
    std::shared_ptr<std::atomic<bool>> prewarmTask_;
    bool pending_ = false;
    int level_ = 0;
    double lastCompositeMillis_ = 0;
    // Shared with upload work, which may outlive the renderer by one preparation.
    std::shared_ptr<TileTexturePool> texturePool_ = std::make_shared<TileTexturePool>(48);
    int uploadsInFlight_ = 0;
    bool drawRequested_ = true;
    int idleFrames_ = 0;
    int framesInFlight_ = 0;
    MonotonicInstant inFlightSince_;
    std::int64_t compositesStarted_ = 0;
    std::int64_t framesCommitted_ = 0;
    std::uint64_t installedTraceSample_ = 0;
    // The last frame the view took, and what installs changed since, per key
    // (document pixels): the next frame's damage.
    std::shared_ptr<const DisplayFrame> shownFrame_;
    std::unordered_map<DisplayKey, core::PixelRect, DisplayKeyHash> changedSinceFrame_;
    std::shared_ptr<const DisplayFrame> lastFrame_;
    // Lets results that come back through the event loop find out whether the
    // renderer still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tavrin::ui
