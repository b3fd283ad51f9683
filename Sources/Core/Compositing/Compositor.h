#pragma once
// The compositor: turns a document value into premultiplied float RGBA pixels
// of any rectangle at any pyramid level. Everything it reads comes in one
// value (CompositeInputs); what to produce is a CompositeSource.
//
// Layers are composited tile by tile straight from their tiles: plain pixel
// layers are read row by row into small float rows and blended in place, so no
// layer-sized intermediate is made for them; groups, previews, adjustments and
// styles make buffers of the rectangle being composited only.
//
// Rectangles are in pixels of the inputs' level, y pointing down. Layer lists
// run bottom to top.
//
// Thread safety: pure functions of their arguments apart from the shared
// caches (pyramid, composite-below, layer-effect), which lock themselves. Call
// concurrently from any threads, one call per tile or region; `composite`
// spreads a large rectangle over the oneTBB worker threads itself.
#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/Internal/AdjustmentCompositing.h"
#include "Core/Compositing/Internal/AdjustmentLUTCache.h"
#include "Core/Compositing/Internal/CompositeCaches.h"
#include "Core/Imaging/GaussianBlur.h"
#include "Core/Imaging/Image.h"
#include "Core/Compositing/Internal/LayerStyleCompositing.h"
#include "Core/Compositing/Internal/MaskOverlay.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/LayerEffectResolver.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/DocumentState.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavrin::core {

/// The stroke in progress, drawn live into one grid. Defined by the stroke engine.
class StrokeOverlay;
class TilePyramidCache;

/// An image preview already rendered at one display level.
struct LevelPreview {
    int level = 0;
    /// The preview rendered at `level` over some rectangle of level pixels.
    RGBABuffer buffer;
    /// The image of the `image` preview the buffer came from; the buffer is used
    /// only while the layer's preview holds this very image object (identity of
    /// the recipe, not equal pixels; see `isSameImage`).
    Image publicImage;

    /// Whether two images share one recipe object.
    static bool isSameImage(const Image& a, const Image& b) { return &a.extent() == &b.extent(); }

    /// A transparent buffer of `rect` with the preview's pixels where they overlap.
    RGBABuffer read(const PixelRect& rect) const;
};

/// Everything one composite reads. Built by the caller per job and passed by
/// value; the caches inside are shared objects of the document session.
struct CompositeInputs {
    DocumentState state;
    /// Live previews by layer.
    std::unordered_map<LayerID, LayerPreview> previews;
    /// The stroke in progress: laid over the grid it targets (its layer's
    /// pixels or mask, or the selection under the quick mask).
    std::shared_ptr<const StrokeOverlay> stroke;
    AdjustmentResolver resolver;
    LayerEffectResolver effectResolver;
    /// Pyramid level of the rectangles (0 = full resolution).
    int level = 0;
    std::unordered_map<LayerID, LevelPreview> levelPreviews;
    /// The layer being edited; with `belowCache`, what lies below it is cached.
    std::optional<LayerID> focusLayer;
    std::shared_ptr<CompositeBelowCache> belowCache;
    std::shared_ptr<LayerEffectCache> effectCache;
    /// Where reads at a level get their tile reductions: the session's cache,
    /// or (as made) a cache of these inputs' own. Never null.
    std::shared_ptr<TilePyramidCache> pyramidCache;
    std::optional<QuickMaskOverlay> quickMask;
    /// Lets layers without any pixels (and what is clipped to them) be skipped.
    bool skipsEmptyLayers = false;

    explicit CompositeInputs(DocumentState state);
};

namespace Compositor {

/// `source` over exactly `rect`; an empty buffer of `rect` when a side is
/// below 1. A rectangle larger than one tile is cut into tiles of the level
/// grid that are composited on the worker threads (`Threading::single` keeps
/// it on the calling thread); both give the same bits.
RGBABuffer composite(const CompositeInputs& inputs, const CompositeSource& source, const PixelRect& rect,
                     Threading threading = Threading::parallel);

/// The list composited over transparency, using the composite-below cache
/// where the inputs allow it.
RGBABuffer compositeRoot(const std::vector<LayerNode>& nodes, const PixelRect& rect, const CompositeInputs& inputs);

struct PrunedTree {
    std::vector<LayerNode> nodes;
    bool found = false;
};
/// The list up to and including `layer` (groups holding it cut down likewise);
/// the whole list with `found` false when the layer is not in it.
PrunedTree prunedTree(const std::vector<LayerNode>& nodes, const LayerID& layer);

/// The list with the children of pass-through groups spliced in wherever that
/// gives the same pixels.
std::vector<LayerNode> flatten(const std::vector<LayerNode>& nodes, const CompositeInputs& inputs);

/// Composites nodes[from, to) onto `destination` (rect `rect`) in place.
void compositeRange(const std::vector<LayerNode>& nodes, std::size_t from, std::size_t to, RGBABuffer& destination,
                    const PixelRect& rect, const CompositeInputs& inputs);

/// The node's premultiplied pixels over `rect`, or nothing when it has none.
std::optional<RGBABuffer> layerContent(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs);

/// The node's effective mask over `rect`, or nothing when it masks nothing.
std::optional<MaskBuffer> maskWeights(const LayerNode& node, const PixelRect& rect, const CompositeInputs& inputs);

/// Whether the node (with the nodes clipped to it) may be skipped as empty.
bool contributesNothing(const LayerNode& node, const std::vector<LayerNode>& clipped, const CompositeInputs& inputs);

/// Blends `source` onto `destination` (both of one rect) pixel by pixel with
/// weight opacity × weights[i] and `mode`.
void blend(const RGBABuffer& source, RGBABuffer& destination, const MaskBuffer* weights, float opacity,
           LayerBlendMode mode);

/// An `image` preview (document engine space) rendered at the inputs' level
/// above 0 into `rect`, from the layer's level preview when it fits.
RGBABuffer renderPreviewImage(const Image& image, const LayerID& layer, const PixelRect& rect,
                              const CompositeInputs& inputs);

/// Renders `image` (engine space of the level canvas) into `rect`.
RGBABuffer renderImage(const Image& image, const PixelRect& rect, const CompositeInputs& inputs);

/// The render context of extensions at the inputs' level: scale 1 / 2^level,
/// seed 0, the canvas in level image coordinates.
FilterRenderContext filterContext(const CompositeInputs& inputs);

/// The canvas height in pixels of the inputs' level.
std::int64_t levelCanvasHeight(const CompositeInputs& inputs);

} // namespace Compositor
} // namespace tavrin::core
