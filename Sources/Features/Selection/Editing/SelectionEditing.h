#pragma once
// The document-level selection edits: each interactive operation runs as one
// undoable edit of kind `selection`, or as none when it would change nothing,
// and says which. Beside them stand the bodies that recorded steps run on the
// working copy of a playing action, and the mask helpers that keep Contract,
// Feather and Smooth from eating into a selection at the canvas edge.
//
// Thread safety: main thread only; the pixel work awaited inside may run elsewhere.
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/Selection.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <QPainterPath>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavrin::core {
class EditContext;
struct FloodFillOptions;
} // namespace tavrin::core

namespace tavrin::selection {

/// What an interactive operation did: one history entry with the selection's
/// bounds afterwards (none when no selection is left), or nothing.
struct SelectionChange {
    enum class Kind : std::uint8_t { changed, unchanged };
    Kind kind = Kind::unchanged;
    std::optional<core::PixelRect> bounds;

    static SelectionChange changed(std::optional<core::PixelRect> bounds) { return {Kind::changed, bounds}; }
    static SelectionChange unchanged() { return {Kind::unchanged, std::nullopt}; }
    bool isChanged() const { return kind == Kind::changed; }
    bool operator==(const SelectionChange&) const = default;
};

/// The argument of Modify; amounts in document pixels.
struct SelectionModification {
    enum class Kind : std::uint8_t { expand, contract, feather, border, smooth };
    Kind kind = Kind::expand;
    /// Whole pixels for every kind but feather, which keeps its fraction.
    double amount = 0;

    static SelectionModification expand(std::int64_t n) { return {Kind::expand, double(n)}; }
    static SelectionModification contract(std::int64_t n) { return {Kind::contract, double(n)}; }
    static SelectionModification feather(double radius) { return {Kind::feather, radius}; }
    static SelectionModification border(std::int64_t width) { return {Kind::border, double(width)}; }
    static SelectionModification smooth(std::int64_t radius) { return {Kind::smooth, double(radius)}; }

    /// The history title of the kind.
    core::LocalizedString undoTitle() const;
};

namespace SelectionEditing {

/// The settings of one magic wand click.
struct WandClick {
    /// Colour distance in steps of 1/255; used within 0…255.
    std::int64_t tolerance = 32;
    bool contiguous = true;
    bool antiAlias = true;
    bool sampleAllLayers = false;
    /// Side of the averaged square: 1, 3 or 5.
    std::int64_t sampleSize = 1;
};

using EditBody = std::function<core::Task<void>(core::DocumentState& state, core::EditContext& edit)>;

// ---------------------------------------------------------------- interactive operations
core::Task<SelectionChange> selectAll(core::DocumentEditing& document);
core::Task<SelectionChange> deselect(core::DocumentEditing& document);
core::Task<SelectionChange> inverse(core::DocumentEditing& document);
core::Task<SelectionChange> reselect(core::DocumentEditing& document);
core::Task<SelectionChange> modify(SelectionModification modification, core::DocumentEditing& document);
/// Moves the selection by whole pixels; an unbounded selection is first limited to the canvas.
core::Task<SelectionChange> translate(std::int64_t dx, std::int64_t dy, core::DocumentEditing& document);
/// Selects the colours around `at` (document coordinates); nothing when the
/// pixel under it is off the canvas.
core::Task<SelectionChange> magicWand(core::PointF at, WandClick click, core::SelectionMode mode,
                                      core::DocumentEditing& document);
/// Fills `path` (winding rule, document coordinates) into the selection.
core::Task<SelectionChange> apply(QPainterPath path, bool antiAlias, double feather, core::SelectionMode mode,
                                  core::DocumentEditing& document, core::LocalizedString title,
                                  std::optional<std::string> symbol);
/// The one-undo-step wrapper: runs `body` as one edit and commits it only when
/// the selection it edits (the quick-mask clip while the quick mask is on)
/// came out different.
core::Task<SelectionChange> change(core::DocumentEditing& document, core::LocalizedString title,
                                   std::optional<std::string> symbol, EditBody body);

// ---------------------------------------------------------------- bodies for recorded steps
core::Task<void> applyReselect(core::DocumentState& state, core::EditContext& edit);
core::Task<void> applyInverse(core::DocumentState& state, core::EditContext& edit);
core::Task<void> applyModify(SelectionModification modification, core::DocumentState& state, core::EditContext& edit);
/// Moves the selection of `state` as `translate` does.
core::Task<void> applyTranslate(std::int64_t dx, std::int64_t dy, core::DocumentState& state, core::EditContext& edit);
/// The wand edit on a working copy; nothing when the pixel under `at` is off the canvas.
core::Task<void> applyWand(core::PointF at, WandClick click, core::SelectionMode mode, core::DocumentState& state,
                           core::EditContext& edit);
/// What the wand samples: the visible composite (all layers, no active layer or
/// an adjustment layer active), a group's composite, or the active layer's
/// colour grid (an empty transparent one when it has none).
core::Task<core::TileGrid> wandSource(const core::DocumentState& state, bool sampleAllLayers, core::EditContext& edit);
/// The flood-fill settings of a click, the tolerance bounded to 0…255.
core::FloodFillOptions wandFloodOptions(const WandClick& click);
/// Whether the pixel under `at`, rounded down, lies on the canvas; far-off and
/// non-finite points are simply off it.
bool liesOnCanvas(core::PointF at, core::PixelSize canvas);
/// Makes `layer` active (when it is not) and edits its pixels or its mask;
/// layerNotFound, or unsupported for a mask the layer does not have.
void applyEditTarget(core::LayerEditTarget target, const core::LayerID& layer, core::DocumentState& state);
/// Combines the layer's mask into the selection; layerNotFound, or unsupported without a mask.
core::Task<void> applyFromLayerMask(const core::LayerID& layer, core::SelectionMode mode, core::DocumentState& state,
                                    core::EditContext& edit);

// ---------------------------------------------------------------- mask helpers
/// The grid with the canvas-edge pixels repeated `margin` pixels outward.
core::TileGrid extendedBeyondCanvas(const core::TileGrid& grid, std::int64_t margin, core::PixelSize canvas);
/// How far a feather of `radius` reaches beyond the mask, in whole pixels.
std::int64_t featherReach(double radius);
/// A mask of 1 on the canvas and 0 outside.
core::TileGrid canvasFrame(const core::CanvasInfo& canvas);
/// Equal fills, bounds and stored tiles (by identity, never by pixel values).
bool same(const std::optional<core::Selection>& a, const std::optional<core::Selection>& b);

} // namespace SelectionEditing

namespace SelectionAnnouncer {
/// "Selection: W × H pixels at X, Y", or "No selection".
std::string text(const std::optional<core::PixelRect>& bounds);
} // namespace SelectionAnnouncer

} // namespace tavrin::selection
