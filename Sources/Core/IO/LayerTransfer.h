#pragma once
// A layer carried from one document window to another, or out to other
// programs: the captured copy of the layer (pixels, mask, group children and,
// on request, the source's selection), the in-process store that keeps
// captured transfers alive while a drag or the clipboard names them, and the
// pure rules of inserting one into a document.
//
// Capturing copies no pixels: grids are shared copy-on-write tile maps.
//
// Thread safety: LayerTransfer is a plain value (any thread). The store and
// `make` are main thread only. The insertion rules are pure functions.
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreStrings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace tavrin::core {

struct LayerTransfer {
    /// The upper-case text of a fresh UUID; never reused.
    std::string token;
    std::optional<DocumentID> sourceDocument;
    std::string sourceName;
    CanvasInfo canvas;
    LayerNode node;
    /// The layer's own colour and mask grids (either may be absent).
    LayerPixels pixels;
    /// The pixels of every descendant of a group.
    std::unordered_map<LayerID, LayerPixels> childPixels;
    std::optional<Selection> selection;
    /// The part of the source canvas the transfer stands for.
    PixelRect contentBounds;
    /// Where the pointer held the layer, relative to `contentBounds`' origin.
    std::optional<PointF> grabOffset;

    /// Captures `layer` of `state`. Throws EditError::layerNotFound for a layer
    /// that is not there, EditError::emptySelection when the selection misses
    /// the content or nothing of the canvas remains. A group ignores the selection.
    static LayerTransfer make(const DocumentState& state, const LayerID& layer, std::optional<DocumentID> document,
                              std::string documentName, std::optional<PointF> grabOffset, bool includeSelection);
    /// Adds the pixels of every descendant of `node` (empty pixels for one without).
    static void collectChildPixels(const LayerNode& node, const DocumentState& state,
                                   std::unordered_map<LayerID, LayerPixels>& into);
    /// The pixel-exact bounds of the colour of the layer and its descendants on
    /// the canvas; the whole canvas when that is nothing or lies off the canvas.
    static PixelRect occupied(const LayerNode& node, const LayerPixels& pixels,
                              const std::unordered_map<LayerID, LayerPixels>& children, const CanvasInfo& canvas);

    /// A copy whose grab offset is `point` minus the content bounds' origin.
    LayerTransfer grabbed(PointF point) const;
    /// The transfer as an imported document of one layer on the source canvas.
    ImportedDocument imported() const;
    /// Eight bytes per pixel of the content bounds, saturating.
    std::int64_t estimatedBytes() const;
};

/// Transfers that a drag or the clipboard names by token, until they end.
///
/// Thread safety: main thread only.
class LayerTransferStore {
public:
    static LayerTransferStore& shared();

    LayerTransferStore() = default;
    LayerTransferStore(const LayerTransferStore&) = delete;
    LayerTransferStore& operator=(const LayerTransferStore&) = delete;

    /// Stores the transfer under its token (replacing one with that token); returns the token.
    std::string begin(LayerTransfer transfer);
    std::optional<LayerTransfer> transfer(const std::string& token) const;
    /// Removes the transfer and releases the image provider made for it.
    void end(const std::string& token);
    /// Ends every live transfer.
    void endAll();
    std::size_t count() const { return live_.size(); }

private:
    std::map<std::string, LayerTransfer> live_;
};

/// Where and how a transfer is inserted into a document.
namespace LayerTransferInsert {

/// A drop onto a locked frame is refused; anything else becomes a new layer.
struct Blocked {
    LayerID frame;
    bool operator==(const Blocked&) const = default;
};
struct NewLayer {
    bool operator==(const NewLayer&) const = default;
};
using DropTarget = std::variant<Blocked, NewLayer>;

/// "The frame under the pointer is locked – nothing was inserted."
LocalizedString blocked();
std::string blockedMessage();
/// "This drag is no longer available – nothing was inserted."
LocalizedString gone();
std::string goneMessage();

/// The topmost effectively visible frame layer under `point` decides: blocked
/// when its pixels are locked, a new layer otherwise (also without a frame).
DropTarget target(PointF point, const DocumentState& state);
/// Where the content bounds' origin lands: centred on the canvas for a paste
/// or when asked; otherwise the drop point minus the grab offset (or half the
/// size without one), rounded half away from zero.
std::pair<std::int64_t, std::int64_t> origin(const LayerTransfer& transfer, std::optional<PointF> dropPoint,
                                             bool centered, const CanvasInfo& canvas);
/// "Layer inserted from <source>", with the colour profile and resolution
/// notes in parentheses when they differ.
LocalizedString historyTitle(const LayerTransfer& transfer, const CanvasInfo& canvas);
/// "Layer <name> inserted from <source>, <w> by <h> pixels", with the kept
/// pixel size spoken when the resolutions differ.
std::string announcement(const LayerTransfer& transfer, const CanvasInfo& canvas);
/// `grid` weighed by `mask` over `region`; nothing remains outside the region.
TileGrid multiply(const TileGrid& grid, const TileGrid& mask, const PixelRect& region);
/// The transfer's own layer cut to its selection (colour and mask weighed by
/// the selection's coverage, the selection dropped); a group stays whole.
LayerTransfer cutToSelection(LayerTransfer transfer);

} // namespace LayerTransferInsert

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::LayerTransferInsert::Blocked> {
    std::size_t operator()(const tavrin::core::LayerTransferInsert::Blocked& b) const noexcept
    {
        return std::hash<tavrin::core::LayerID>{}(b.frame);
    }
};
template <>
struct std::hash<tavrin::core::LayerTransferInsert::NewLayer> {
    std::size_t operator()(const tavrin::core::LayerTransferInsert::NewLayer&) const noexcept { return 0x9e3779b9u; }
};
