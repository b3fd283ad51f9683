#pragma once
// The handle through which one edit reaches the engine. The document session
// gives every edit a working copy of the document value and a fresh context;
// the edit changes the value in place through the context's operations, and
// the session commits the result as one history entry (or drops it when the
// edit fails, so a partly changed value never reaches the document).
//
// The context carries what those operations need beyond the document value:
// the canvas and the whole value as they were when the edit began, the
// adjustment and layer-effect types, the content-layer handlers, a memory
// check asked before large allocations, the embedded source images known to
// the edit, and the layers whose live previews go when the edit commits.
//
// Operations that take the canvas from the context (`image`, `render`, `draw`,
// `floodFill`) work against the canvas at the start of the edit, also after an
// operation of the same edit resized the working value; operations handed a
// document value use that value's canvas.
//
// Geometry is in document pixels (y down). Matrices map old positions to new
// positions. Grids are values: operations return changed copies and store
// them into the document value only where they say so.
//
// Thread safety: main thread only; one context per edit, never reused. The
// asynchronous operations do their pixel work on worker threads and continue
// on the main thread; they read the context before leaving it. The type-level
// functions (`layerBytes`, `sourceBytes`, `blendInto`, `compositeGrid`,
// `newGrid`) hold no state and may run on any thread.
#include "Core/Compositing/Compositor.h"
#include "Core/Editing/RenderOptions.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Imaging/FloodFill.h"
#include "Core/Imaging/Image.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class QPainter;

namespace tavrin::core {

/// A point of the canvas as fractions of its size: x from the left edge (0)
/// to the right edge (1), y from the top edge (0) to the bottom edge (1).
struct UnitPoint {
    double x = 0;
    double y = 0;
    bool operator==(const UnitPoint&) const = default;
};

class EditContext {
public:
    /// Asked with a byte count before a large allocation; throws (normally
    /// EditError::outOfMemory) when that much memory cannot be had.
    using MemoryCheck = std::function<void(std::int64_t bytes)>;
    /// Content handlers by content type identifier.
    using HandlerMap = std::unordered_map<std::string, LayerContentHandlerType>;
    /// Pixels an image operation reads around an area, at a scale.
    using MarginFunction = std::function<std::int64_t(double scale)>;
    /// An image operation: input image and render context to output image; may throw.
    using ImageOperation = std::function<Image(const Image& input, const FilterRenderContext& context)>;
    /// Draws with the painter in document coordinates (y down); may run off the main thread.
    using DrawFunction = std::function<void(QPainter& painter)>;
    /// One row of a float drawing surface: premultiplied pixels of document
    /// row `y` from column `x` on, `width` of them, transparent on entry.
    struct FloatRow {
        std::int64_t y = 0;
        std::int64_t x = 0;
        std::int64_t width = 0;
        Float4* pixels = nullptr;
    };
    /// Draws one row; rows are drawn in parallel off the main thread (a
    /// tile's part at a time), so the
    /// action must not touch shared state.
    struct FloatRowDrawing {
        std::function<void(const FloatRow& row)> action;
    };

    /// `canvas`, `startState` and `sources` come from `state`.
    EditContext(const DocumentState& state, AdjustmentResolver resolver, HandlerMap handlers,
                LayerEffectResolver effects, MemoryCheck memoryCheck = {});
    EditContext(const EditContext&) = delete;
    EditContext& operator=(const EditContext&) = delete;

    // ------------------------------------------------------------ what the edit began with
    /// The canvas at the start of the edit.
    const CanvasInfo& canvas() const { return canvas_; }
    /// The document value at the start of the edit; never changed.
    const DocumentState& startState() const { return startState_; }
    const AdjustmentResolver& resolver() const { return resolver_; }
    const LayerEffectResolver& effects() const { return effects_; }
    const HandlerMap& handlers() const { return handlers_; }
    bool hasMemoryCheck() const { return bool(memoryCheck_); }

    // ------------------------------------------------------------ embedded sources
    const std::unordered_map<SourceID, DocumentSource>& sources() const { return sources_; }
    std::optional<DocumentSource> source(const SourceID& id) const;
    /// Makes the source known to this edit (asking the memory check for a
    /// source not known yet) and marks it available process-wide. Storing it
    /// in the document value is the caller's business.
    void registerSource(const DocumentSource& source);

    // ------------------------------------------------------------ memory
    /// Asks the memory check for `bytes`; nothing below 1 byte or without a check.
    void ensureAvailable(std::int64_t bytes) const;
    /// Asks for `layerBytes(rect)`; nothing for a rect with a side below 1.
    void ensureAvailable(const PixelRect& rect) const;
    /// Eight bytes a pixel, at most 2^59 − 1 pixels counted; 2^62 − 1 when
    /// width × height overflows; 0 for a rect with a side of 0 or less.
    static std::int64_t layerBytes(const PixelRect& rect);
    /// Four bytes a pixel of the source's size plus its encoded bytes,
    /// saturating; the largest integer when the pixel count is out of range.
    static std::int64_t sourceBytes(const DocumentSource& source);

    // ------------------------------------------------------------ previews
    /// The layers whose live previews the session drops after the commit.
    const std::unordered_set<LayerID>& previewsToClear() const { return previewsToClear_; }
    template <class Range>
    void clearPreviewsOnCommit(const Range& layers)
    {
        for (const LayerID& id : layers) previewsToClear_.insert(id);
    }
    void clearPreviewsOnCommit(const LayerID& layer) { previewsToClear_.insert(layer); }

    // ------------------------------------------------------------ the grid an edit changes
    struct EditableGrid {
        TileGrid grid;
        bool isMask = false;
    };
    /// The grid of `layer` that an edit may change (a copy, to be stored back
    /// by the caller). Checks in order: the layer exists (layerNotFound), its
    /// pixels are not locked (layerLocked, also for its mask), it is
    /// effectively visible unless `allowsHiddenLayer` (hiddenLayer); then the
    /// mask of the active layer when the mask is the edit target (noMask
    /// without one); otherwise by kind: a content layer needs rasterizing, a
    /// pixel layer gives its colour grid (a new empty one when it has none), a
    /// group or adjustment layer gives its mask (notPixelLayer without one).
    EditableGrid editableGrid(const LayerID& layer, const DocumentState& state, bool allowsHiddenLayer) const;

    // ------------------------------------------------------------ rendering into grids
    /// An empty grid of that format and fill.
    static TileGrid newGrid(TileFormat format, const Float4& fill);
    /// The grid's `region` (the start canvas when none) as a lazily read
    /// engine image placed on the start canvas.
    Image image(const TileGrid& grid, std::optional<PixelRect> region = std::nullopt) const;
    /// Renders `image` (engine space of the start canvas) over `region` and
    /// blends it into `grid` under `options`.
    Task<TileGrid> render(Image image, TileGrid grid, PixelRect region, RenderOptions options);
    /// Lets `draw` paint the region in document coordinates into a transparent
    /// float bitmap in the start canvas's colour space, then blends it into
    /// `grid` under `options`.
    Task<TileGrid> draw(TileGrid grid, PixelRect region, RenderOptions options, DrawFunction draw);
    /// The same with a surface of premultiplied floats in the start canvas's
    /// colour space, handed to the action row by row: no painter and no
    /// eight-bit colour tables between the drawing and the grid.
    Task<TileGrid> draw(TileGrid grid, PixelRect region, RenderOptions options, FloatRowDrawing draw);
    /// `source` of `state` (without previews, stroke, caches or overlays) over
    /// `region`, or over the whole canvas of `state`, as a new colour grid.
    Task<TileGrid> composite(DocumentState state, CompositeSource source, std::optional<PixelRect> region);
    /// Composites `rect` tile by tile on the worker threads into a new colour
    /// grid with a transparent fill.
    static Task<TileGrid> compositeGrid(CompositeInputs inputs, CompositeSource source, PixelRect rect);
    /// `grid` with `buffer` blended over the buffer's rect under `options`;
    /// with `preserveAlpha` every pixel keeps the grid's old alpha. A mask
    /// grid takes the buffer's red channel and ignores `preserveAlpha`.
    static TileGrid blendInto(const TileGrid& grid, const RGBABuffer& buffer, const RenderOptions& options,
                              bool preserveAlpha);

    // ------------------------------------------------------------ layer structure
    /// Merges the layer into the one below it in its list.
    Task<void> mergeDown(LayerID layer, DocumentState& state);
    /// Replaces the document's layers by one "Background" layer of the visible composite.
    Task<void> flatten(DocumentState& state);
    /// Makes a content layer a pixel layer of its last rendering; other kinds stay.
    Task<void> rasterizeContentLayer(LayerID layer, DocumentState& state);
    /// The union of the tile-granular bounds of the node's colour grid and of
    /// its descendants'; none when nothing is stored.
    std::optional<PixelRect> occupiedBounds(const LayerNode& node, const DocumentState& state) const;

    // ------------------------------------------------------------ image operations
    /// Runs the filter over the layer (or its mask, or the quick-mask selection).
    /// `Filter` derives from TypedImageFilter<Filter::Parameters>.
    template <class Filter>
    Task<void> applyFilter(std::shared_ptr<const Filter> filter, typename Filter::Parameters parameters, LayerID layer,
                           DocumentState& state)
    {
        MarginFunction margin = [filter, parameters](double scale) { return filter->margin(parameters, scale); };
        ImageOperation operation = [filter, parameters](const Image& input, const FilterRenderContext& context) {
            return filter->apply(input, parameters, context);
        };
        return applyImageOperation(layer, state, std::move(margin), std::move(operation));
    }
    /// Runs the registered adjustment `typeID` with its encoded parameters
    /// (JSON of its current version) over the layer; missingAdjustment for an
    /// unknown identifier, the decoder's error before any pixel work.
    Task<void> applyAdjustment(std::string typeID, std::string payload, LayerID layer, DocumentState& state);
    /// Runs `operation` over the editable grid of `layer` (hidden layers
    /// allowed) within the selection, chunk by chunk, and stores the result;
    /// with the quick mask on, over the selection mask instead. Cancelling
    /// leaves the document value as it was.
    Task<void> applyImageOperation(LayerID layer, DocumentState& state, MarginFunction margin,
                                   ImageOperation operation);

    // ------------------------------------------------------------ flood fill
    /// `FloodFill::run` over the start canvas, off the main thread.
    Task<TileGrid> floodFill(TileGrid source, PointF seed, FloodFillOptions options);

    // ------------------------------------------------------------ transforms
    /// The grid mapped through `transform`, after asking the memory check for
    /// its mapped occupied bounds.
    Task<TileGrid> transform(TileGrid grid, AffineTransform transform, Interpolation interpolation);
    /// Transforms one layer (checked against the position lock) with `bicubic`.
    Task<void> transformLayer(LayerID layer, AffineTransform transform, DocumentState& state);
    /// Transforms a node with its linked mask, a group's children and a
    /// content layer's payload; locks are not looked at.
    Task<void> transformNode(LayerNode node, AffineTransform transform, Interpolation interpolation,
                             bool rasterizeIfNeeded, DocumentState& state);

    // ------------------------------------------------------------ canvas geometry
    /// Moves every layer, linked mask and selection record by whole pixels.
    Task<void> translateAll(std::int64_t dx, std::int64_t dy, DocumentState& state);
    /// Changes the canvas size, keeping the content at `anchor`.
    Task<void> resizeCanvas(PixelSize size, UnitPoint anchor, DocumentState& state);
    /// Scales the whole document to `size`.
    Task<void> resample(PixelSize size, Interpolation interpolation, DocumentState& state);
    /// Makes `rect`, turned by `rotation` degrees about its centre, the new
    /// canvas; with `deleteCroppedPixels` the grids are cut to it. Fails with
    /// tooLarge when the new canvas exceeds the document limits.
    Task<void> crop(PixelRect rect, double rotation, bool deleteCroppedPixels, DocumentState& state);

    // ------------------------------------------------------------ selection
    /// Replaces or combines the selection (the quick-mask clip while the quick
    /// mask is on) with `mask`; no mask deselects. Stored selections carry the
    /// exact bounds of their coverage within the canvas; a mask covering
    /// nothing there deselects.
    Task<void> setSelection(std::optional<TileGrid> mask, SelectionMode mode, DocumentState& state);

private:
    bool preservesAlpha(const RenderOptions& options) const;
    Task<void> applyToQuickMask(DocumentState& state, MarginFunction margin, ImageOperation operation);
    Task<void> setQuickMaskClip(std::optional<TileGrid> mask, SelectionMode mode, DocumentState& state);
    CompositeInputs compositeInputs(DocumentState state) const;

    CanvasInfo canvas_;
    AdjustmentResolver resolver_;
    LayerEffectResolver effects_;
    HandlerMap handlers_;
    DocumentState startState_;
    MemoryCheck memoryCheck_;
    std::unordered_map<SourceID, DocumentSource> sources_;
    std::unordered_set<LayerID> previewsToClear_;
};

} // namespace tavrin::core
