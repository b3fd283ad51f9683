#pragma once
// One brush stroke from pointer samples to one committed history entry:
// smoothing, the spacing walk that places dabs, the dynamics of each dab,
// their rasterisation into coverage tiles, the live display, the merge of the
// coverage into the target, and the ways a stroke ends. A replayed stroke runs
// through the same code with its recorded seed, so it lays the same dabs.
//
// Thread safety: main thread only, except the merge job, which is a value that
// may run on any thread.
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Painting/BrushRandom.h"
#include "Core/Painting/BrushStrokeOverlay.h"
#include "Core/Painting/StrokeHost.h"
#include "Core/Storage/TileRef.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::core {

class Image;
struct FilterRenderContext;

class BrushStrokeSession final : public StrokeSession,
                                 public ActiveStroke,
                                 public std::enable_shared_from_this<BrushStrokeSession> {
public:
    /// Builds an image from the painted layer, the layer as it was and the
    /// stroke's alpha (all placed on the canvas, y up); safe on any thread.
    using PostProcess =
        std::function<Image(const Image& painted, const Image& original, const Image& mask, const FilterRenderContext&)>;

    /// Everything the merge of a finished stroke needs, free of the session.
    struct MergeJob {
        StrokeOverlay::Kind kind = StrokeOverlay::Kind::pixels;
        /// The target grid before the stroke.
        TileGrid base;
        BrushStrokeOverlay overlay;
        /// Every tile the stroke touched, in ascending order.
        std::vector<TileCoord> coords;
        /// The stroke's bounds clipped to the canvas.
        std::optional<PixelRect> rect;
        CanvasInfo canvas;
        PostProcess postProcess;
        /// For selection strokes: the bounds of the selection the document had.
        std::optional<PixelRect> selectionScanRect;

        /// `base` with the stroke merged into every touched tile. Blocks.
        TileGrid run() const;
        /// The selection made of a merged selection grid.
        Selection selection(const TileGrid& merged) const;
        /// Whether `grid` still is `base` (same fill, same tiles).
        bool isBase(const TileGrid& grid) const;
    };

    /// Checks the target (see the errors below) and builds the overlay. A
    /// stroke without `seed` takes the next process-wide stroke identifier.
    /// Throws EditError (layerNotFound, layerLocked, hiddenLayer,
    /// notPixelLayer, noMask) or ContentError::needsRasterize.
    BrushStrokeSession(BrushStrokeStyle style, StrokeTarget target, const DocumentState& state,
                       std::weak_ptr<StrokeHost> host, AdjustmentResolver resolver, LayerEffectResolver effects,
                       std::optional<std::uint64_t> seed, bool records);
    ~BrushStrokeSession() override;

    void add(const PointerSample& sample) override;

    /// Merges on the calling (main) thread and commits before returning.
    void end(const LocalizedString& title, const std::optional<std::string>& symbol,
             const StrokePostProcess& postProcess) override;
    void endWith(const LocalizedString& title, const std::optional<std::string>& symbol, PostProcess postProcess);
    /// Merges off the main thread, checks that the target did not change
    /// meanwhile (else EditError::conflict) and commits.
    Task<void> finish(LocalizedString title, std::optional<std::string> symbol, PostProcess postProcess);
    /// Starts `finish` on the main thread; errors go to `onError`. None for a finished stroke.
    std::optional<TaskHandle> finishInBackground(LocalizedString title, std::optional<std::string> symbol,
                                                 PostProcess postProcess,
                                                 std::function<void(std::exception_ptr)> onError);
    void cancel() override;
    /// Merges the stroke into `state` without committing or telling the host.
    void applyResult(DocumentState& state);

    /// The recorded step for a commit into `state`; none when not recording.
    std::optional<StrokeStepRecord> recordedStep(const DocumentState& state) const;

    /// Paints `samples` (document pixels) with `seed` into `state`, as a
    /// recorded stroke is played back.
    static void replay(const std::vector<PointerSample>& samples, std::uint64_t seed, const BrushStrokeStyle& style,
                       const StrokeTarget& target, DocumentState& state, const AdjustmentResolver& resolver,
                       const LayerEffectResolver& effects);

    /// Makes the steps of recorded strokes; set by the action layer.
    static StrokeStepMaker stepMaker;
    /// The engine's stroke for a document session's start.
    static std::shared_ptr<ActiveStroke> make(StrokeStart start);

    bool isFinished() const override { return finished_; }
    bool isFinishing() const override { return isFinishing_; }
    std::optional<LayerID> layerID() const override
    {
        if (overlay_.kind == StrokeOverlay::Kind::selection) return std::nullopt;
        return layerID_;
    }
    TileCoordSet touched() const override { return touched_; }
    /// A copy of the live coverage for the display.
    std::shared_ptr<const StrokeOverlay> overlay() const override
    {
        return std::make_shared<const BrushStrokeOverlay>(overlay_);
    }
    const std::optional<PixelRect>& bounds() const { return bounds_; }
    std::int64_t testingDabCount() const { return testingDabCount_; }
    std::size_t testingTouchedTileCount() const { return touched_.size(); }
    std::uint64_t dynamicsSeed() const { return overlay_.strokeID; }
    const BrushStrokeStyle& style() const { return style_; }
    /// The live coverage itself.
    const BrushStrokeOverlay& liveOverlay() const { return overlay_; }

    /// The job for a merge into `state`. Throws EditError::notPixelLayer or
    /// noMask when the layer lacks the grid.
    MergeJob mergeJob(const DocumentState& state, PostProcess postProcess) const;

    /// The tile steps of `coords`, in order: on the calling thread for fewer
    /// than three, otherwise on all cores.
    static std::vector<std::optional<TileRef>> parallelTiles(
        const std::vector<TileCoord>& coords, const std::function<std::optional<TileRef>(TileCoord)>& step);
    /// The merged pixels moved toward the post-process's image by the stroke alpha.
    static std::vector<std::pair<TileCoord, std::optional<TileRef>>> postProcessed(
        const TileGrid& painted, const TileGrid& original, const BrushStrokeOverlay& overlay,
        const std::vector<TileCoord>& coords, const PixelRect& rect, const CanvasInfo& canvas,
        const PostProcess& postProcess);
    /// Adjacent coordinates of one row form a run.
    static std::vector<std::vector<TileCoord>> tileRuns(const std::vector<TileCoord>& coords);

    /// Stroke-end timing lines are written ("QV_DIAG_STROKE_END" is set).
    static bool diagEnabled();
    /// Appends "strichende <label>: <ms> ms" to the report file named by "QV_DEMO_REPORT".
    static void diag(std::string_view label, std::chrono::steady_clock::time_point start);

private:
    void emit(PointF at, float pressure, float direction);
    void flush();
    void dabRound(PointF at, float diameter, float angle, float roundness, float flow);
    void dabBitmap(const BrushTipMask& mask, PointF at, float diameter, float angle, float roundness, float flow);
    /// What the rasterisers keep about one coverage tile of this stroke.
    struct TileState;
    TileState& tileState(TileCoord c);
    /// The tile's coverage for writing rows firstRow ..< endRow (tile rows),
    /// made of zeros on first touch.
    float* coverageRows(TileCoord c, TileState& state, std::int64_t firstRow, std::int64_t endRow);
    /// Drops the tile's coverage again (a bitmap dab that left it empty).
    void dropCoverage(TileCoord c, TileState& state);
    void markTile(TileCoord c, TileState& state);
    void layerCheck(const DocumentState& state) const;
    void storeResult(const MergeJob& job, const TileGrid& merged, DocumentState& state) const;
    void commit(DocumentState state, const LocalizedString& title, const std::optional<std::string>& symbol);
    Task<void> completeFinishing(LocalizedString title, std::optional<std::string> symbol, PostProcess postProcess);
    std::shared_ptr<const MergeJob> prepareFinish(PostProcess postProcess) const;
    /// What the merge off the main thread hands back.
    struct OffMainMerge;
    static Task<OffMainMerge> mergeOffMain(std::shared_ptr<const MergeJob> job);
    void commitFinished(const MergeJob& job, OffMainMerge merged, const LocalizedString& title,
                        const std::optional<std::string>& symbol);

    BrushStrokeStyle style_;
    StrokeTarget target_;
    LayerID layerID_;
    std::weak_ptr<StrokeHost> host_;
    std::optional<std::vector<PointerSample>> recordedSamples_;
    BrushStrokeOverlay overlay_;
    std::optional<PointF> lastDab_;
    std::optional<PointF> smoothed_;
    float lastPressure_ = 1;
    float lastDirection_ = 0;
    BrushRandom random_;
    /// Tiles changed since the last display event, each once.
    std::vector<TileCoord> dirty_;
    /// Counts the times `dirty_` was emptied, from 1.
    std::uint64_t dirtyRound_ = 1;
    // The pixels the dabs since the last flush can have changed.
    std::optional<PixelRect> dirtyBounds_;
    TileCoordSet touched_;
    bool finished_ = false;
    std::optional<PixelRect> bounds_;
    std::int64_t testingDabCount_ = 0;
    /// Working memory of the dab rasterisers, kept from dab to dab.
    struct DabScratch;
    std::unique_ptr<DabScratch> scratch_;
    bool isFinishing_ = false;
};

} // namespace tavrin::core
