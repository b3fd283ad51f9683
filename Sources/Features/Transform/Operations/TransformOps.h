#pragma once
// The geometric operations of the transform library on the document value of
// one document edit: checking and measuring a transform target, transforming
// a layer (a group with its descendants, a mask under the linked-mask rule, a
// content layer through its handler) or the selected pixels of a layer,
// whole-pixel moves, alignment, duplication and rectangle subtraction.
//
// The linked-mask rule: a layer's mask grid moves with the layer when the
// layer has no mask settings or its mask is linked; an unlinked mask stays.
// Masks and selection outlines are resampled nearest when nearest is asked
// and bilinear for every other interpolation; colour pixels use the
// interpolation asked. Whole-pixel moves use nearest and copy pixels as they
// are.
//
// The operations change the document value handed in, step by step; a
// failure halfway leaves the value partly changed and the document edit that
// called them commits nothing. Arguments passed by reference must outlive
// the task that was handed them (await it at once).
//
// Thread safety: main thread only. The asynchronous operations suspend while
// the edit context resamples or renders and resume on the main thread.
#include "Core/Color/Color.h"
#include "Core/Editing/EditContext.h"
#include "Core/Support/Task.h"
#include "Features/Transform/Geometry/CropBox.h"
#include "Features/Transform/Geometry/FreeTransformBox.h"
#include "Features/Transform/Operations/TransformTarget.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::transform::TransformOps {

// ------------------------------------------------------------ targets and layer transforms

/// Checks that `target` may be transformed; throws the first failure:
/// EditError::layerNotFound; for a selection target EditError::layerLocked
/// (any lock), EditError::noMask (mask target without a mask),
/// EditError::notPixelLayer (group or adjustment) or
/// ContentError::needsRasterize (a content layer unless `allowingRasterize`);
/// for a layer target the `checkMovable` failure or
/// TransformError::notTransformable (an adjustment layer without a mask).
void validate(const TransformTarget& target, const core::DocumentState& state, bool allowingRasterize);

/// EditError::layerLocked when the node or any descendant is position- or all-locked.
void checkMovable(const core::LayerNode& node);

/// The rectangle a transform of `target` starts from: the selection's bounds
/// (EditError::emptySelection without one), or the layer's content bounds; a
/// layer without content answers the canvas when it is an adjustment layer
/// with a mask, or when the mask is the edit target and the layer has a mask,
/// and fails otherwise (TransformError::notTransformable for an adjustment
/// layer without a mask, TransformError::emptyLayer for the rest).
core::Task<core::PixelRect> targetBounds(TransformTarget target, const core::DocumentState& state);

/// The exact bounds of the pixels with alpha above 0 of a pixel or content
/// layer, the union over a group's children; nothing for an adjustment layer
/// or a layer without a colour grid or content. Never fails.
core::Task<std::optional<core::PixelRect>> contentBounds(core::LayerNode node, const core::DocumentState& state);
/// The same for the layer with that identifier; EditError::layerNotFound when it is missing.
core::Task<std::optional<core::PixelRect>> contentBounds(core::LayerID layer, const core::DocumentState& state);

/// Validates `target` (rasterizing allowed when `rasterize`), then transforms
/// it by `matrix` (document pixels) with `interpolation`.
core::Task<void> apply(TransformTarget target, core::AffineTransform matrix, core::Interpolation interpolation,
                       bool rasterize, core::DocumentState& state, core::EditContext& edit);

/// Transforms one node after `checkMovable`: a pixel layer's colour grid, a
/// content layer through its handler (rasterized first when the handler
/// cannot follow the matrix and `rasterize` is set), a group's children in
/// stored order; every kind's own mask (and an adjustment layer's or group's
/// own grids) under the linked-mask rule.
core::Task<void> transformNode(core::LayerNode node, core::AffineTransform matrix, core::Interpolation interpolation,
                               bool rasterize, core::DocumentState& state, core::EditContext& edit);

/// The layer's own identifier, then each child's list in stored order; empty
/// when the layer does not exist.
std::vector<core::LayerID> previewLayerIDs(const core::LayerID& layer, const core::DocumentState& state);

/// The content layers that must become pixels before `target` can follow
/// `matrix`: for a selection target the layer itself when it is a content
/// layer and the pixels are the edit target; for a layer target every
/// content layer of the subtree (pre-order) whose registered handler cannot
/// follow the matrix. Layers without a registered handler are not listed.
std::vector<core::LayerNode> contentLayersNeedingRasterize(const TransformTarget& target,
                                                           const core::AffineTransform& matrix,
                                                           const core::DocumentState& state,
                                                           const core::FeatureRegistry& registry);

/// A copy of the subtree with fresh identifiers; every copied layer's grids
/// (shared tiles, no pixels copied) go into `pixels` under its new
/// identifier, children before their parent, an entry without grids for a
/// layer that had none.
core::LayerNode deepCopy(const core::LayerNode& node, const core::DocumentState& from, core::LayerPixelMap& pixels);

// ------------------------------------------------------------ selected pixels

/// Lifts the selected pixels of the layer's edit target (colour or mask)
/// within the canvas, clears them by the selection's coverage, transforms
/// them and the selection outline by `matrix` and puts them down at the new
/// place; the transformed outline becomes the selection. Fails with
/// EditError::emptySelection (no selection, or none of it on the canvas) and
/// the edit context's failures (hidden or locked layer, memory); the
/// document value changes only once all pixel work has succeeded.
core::Task<void> transformSelectionContent(core::LayerID layer, core::AffineTransform matrix,
                                           core::Interpolation interpolation, core::DocumentState& state,
                                           core::EditContext& edit);

// ------------------------------------------------------------ whole-pixel moves, alignment, duplication

/// The edges and centres layers can be aligned by.
enum class AlignEdge : std::uint8_t { left, horizontalCenter, right, top, verticalCenter, bottom };

/// The order of the align buttons.
inline constexpr std::array<AlignEdge, 6> allAlignEdges{AlignEdge::left, AlignEdge::horizontalCenter,
                                                        AlignEdge::right, AlignEdge::top,
                                                        AlignEdge::verticalCenter, AlignEdge::bottom};
/// The order of the align menu.
inline constexpr std::array<AlignEdge, 6> alignMenuOrder{AlignEdge::top, AlignEdge::verticalCenter,
                                                         AlignEdge::bottom, AlignEdge::left,
                                                         AlignEdge::horizontalCenter, AlignEdge::right};
/// "left", "horizontalCenter", "right", "top", "verticalCenter", "bottom".
std::string_view rawValue(AlignEdge edge);
/// The edge of a raw value, compared exactly; nothing for any other text.
std::optional<AlignEdge> alignEdgeFromRawValue(std::string_view raw);

/// Moves `target` by whole pixels (nearest sampling). (0, 0) does nothing and
/// checks nothing; otherwise `validate` first.
core::Task<void> translate(TransformTarget target, std::int64_t dx, std::int64_t dy, bool rasterize,
                           core::DocumentState& state, core::EditContext& edit);

/// Aligns the selected layers (two or more) to the union of their content
/// bounds, or the active layer alone to the selection's bounds or the canvas.
/// EditError::noActiveLayer with nothing to align, EditError::layerNotFound
/// for a listed layer that is missing (before anything moves); layers without
/// content and layers already in place are not moved.
core::Task<void> align(AlignEdge edge, core::DocumentState& state, core::EditContext& edit);

/// The whole-pixel offset that aligns `rect` to `reference` at `edge`;
/// centres that fall on a half pixel are rounded down (towards the left or top).
std::pair<std::int64_t, std::int64_t> alignOffset(const core::PixelRect& rect, const core::PixelRect& reference,
                                                  AlignEdge edge);

/// Inserts a deep copy of the layer directly above it under `copyName`, makes
/// it the active and only selected layer and answers its identifier; nothing
/// (and no change) when the layer does not exist.
std::optional<core::LayerID> duplicateLayer(const core::LayerID& layer, core::DocumentState& state);

/// "<name> copy", or "<name> copy 2", "… copy 3", … — the first that no
/// layer of the document bears (compared exactly).
std::string copyName(const std::string& name, const core::DocumentState& state);

/// The parts of `base` outside `remove`, as up to four bands (above, below,
/// left, right of the overlap) that do not overlap; `base` alone when the two
/// do not overlap, nothing when `remove` covers `base`.
std::vector<core::PixelRect> subtract(const core::PixelRect& remove, const core::PixelRect& base);

// ------------------------------------------------------------ the size of the whole document

/// What the area a larger canvas adds receives: nothing (transparent) or,
/// on the bottom pixel layer, an opaque colour (its alpha is not used).
struct ExtensionFill {
    std::optional<core::RGBAColor> color;

    static ExtensionFill transparent() { return {}; }
    static ExtensionFill colored(core::RGBAColor c) { return {c}; }
    bool operator==(const ExtensionFill& other) const;
};

/// Throws TransformError::invalidSize for an anchor whose offset for a
/// change from `from` to `to` is not finite or lies beyond ±1,200,000 pixels.
void validateAnchor(core::UnitPoint anchor, core::PixelSize from, core::PixelSize to);

/// Cuts the canvas to the box's whole-pixel rectangle turned by its angle.
/// TransformError::invalidSize for an edge outside 1 … 65536 or an angle
/// that is not finite, EditError::tooLarge for more pixels than the machine
/// can hold; nothing changes on failure.
core::Task<void> crop(CropBox box, bool deleteCroppedPixels, core::DocumentState& state, core::EditContext& edit,
                      std::uint64_t physicalMemory);

/// Gives the canvas `size` about `anchor`; a colour fill paints the added
/// bands of the bottom layer when it is an unlocked pixel layer.
core::Task<void> canvasSize(core::PixelSize size, core::UnitPoint anchor, ExtensionFill fill,
                            core::DocumentState& state, core::EditContext& edit, std::uint64_t physicalMemory);

/// Resamples every layer to `size`; then a finite resolution above 0 becomes
/// the canvas resolution, clamped to 1 … 1,000,000.
core::Task<void> imageSize(core::PixelSize size, double dpi, core::Interpolation interpolation,
                           core::DocumentState& state, core::EditContext& edit, std::uint64_t physicalMemory);

// ------------------------------------------------------------ whole-document transforms

/// Applies `matrix` to every layer of every kind, every mask, the selection
/// and the remembered selection, and gives the canvas `newSize`.
core::Task<void> transformDocument(core::AffineTransform matrix, core::PixelSize newSize,
                                   core::Interpolation interpolation, core::DocumentState& state,
                                   core::EditContext& edit);

/// A quarter turn or flip of the canvas, pixel for pixel (nearest).
core::Task<void> rotateCanvas(OrthogonalTransform turn, core::DocumentState& state, core::EditContext& edit);

/// Turns the canvas by any angle (clockwise on screen) and enlarges it to
/// hold the turned image; multiples of a quarter turn move pixels exactly.
core::Task<void> rotateCanvas(double degrees, core::Interpolation interpolation, core::DocumentState& state,
                              core::EditContext& edit, std::uint64_t physicalMemory);

/// The canvas size a turn by `degrees` (not a multiple of a quarter turn) needs.
core::PixelSize rotatedCanvasSize(core::PixelSize size, double degrees);

} // namespace tavrin::transform::TransformOps
