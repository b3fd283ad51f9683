#pragma once
// Every change of a placeholder frame layer, and the routing of dropped and
// pasted images into frames.
//
// A write operation is one step of a document edit: it reads the frame's
// content, changes a copy and writes it back, which re-renders the layer's
// pixels. Image edits (placing, fitting, moving, zooming, rotating, flipping)
// are repeated on the other frames of the frame's placement group; changes of
// the frame itself write only that frame. Callers title the history entry of
// the edit with the Action that names it.
//
// Geometry is in document pixels with y down. Appending a document-space
// transform M to a placement P means P then M. Nothing invalid throws:
// non-finite or out-of-range arguments are ignored, clamped or sanitized;
// errors come only from a missing layer, a layer that is not a frame, a
// locked or hidden frame, and failures of encoding, memory and rendering.
//
// Thread safety: main thread only, apart from the pure helpers marked so.
#include "Core/Model/DocumentState.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace tavrin::core {

class DocumentSession;
class EditContext;

namespace FrameEditing {

// ------------------------------------------------------------ history titles

/// The kinds of frame edit, each with its history title and symbol.
enum class Action : std::uint8_t { place, replace, clear, fit, move, zoom, rotate, flip, resize, detach };
LocalizedString title(Action action);
std::string symbol(Action action);

/// Runs `body` as one edit of the session titled by `action`. An edit that
/// leaves the layers and sources as they were adds no history entry; answers
/// whether it added one. Errors of the body pass on, changing nothing.
Task<bool> performAction(DocumentSession& session, Action action,
                         std::function<Task<void>(DocumentState&, EditContext&)> body);

// ------------------------------------------------------------ routing

struct FrameOccupied {
    LayerID frame;
    bool operator==(const FrameOccupied&) const = default;
};
enum class SimpleDropReason : std::uint8_t { forced, noEmptyFrame, tooFar, noFrames };
/// Why a drop becomes a new layer.
using DropReason = std::variant<FrameOccupied, SimpleDropReason>;

/// Place into that frame layer, or make a new layer for a reason.
class DropDecision {
public:
    static DropDecision intoFrame(LayerID frame) { return DropDecision(frame); }
    static DropDecision newLayer(DropReason reason) { return DropDecision(std::move(reason)); }
    /// The frame of a frame decision; none for a new layer.
    std::optional<LayerID> frame() const;
    /// The reason of a new-layer decision; none for a frame.
    std::optional<DropReason> reason() const;
    bool operator==(const DropDecision&) const = default;

private:
    explicit DropDecision(LayerID frame) : value_(frame) {}
    explicit DropDecision(DropReason reason) : value_(std::move(reason)) {}
    std::variant<LayerID, DropReason> value_;
};

/// Why a paste becomes a new layer.
enum class PasteReason : std::uint8_t { frameOccupied, notAFrame, locked, hidden, noImageData };
struct PasteRoute {
    std::optional<LayerID> frame;  ///< set: paste into that frame
    PasteReason reason = PasteReason::noImageData;  ///< meaningful when `frame` is none
    static PasteRoute intoFrame(LayerID id) { return {id, PasteReason::noImageData}; }
    static PasteRoute newLayer(PasteReason reason) { return {std::nullopt, reason}; }
    bool operator==(const PasteRoute& o) const
    {
        return frame == o.frame && (frame || reason == o.reason);
    }
};

/// The pixel, position or full lock (not the transparency lock alone).
bool isLockedForFrameEdits(const LayerNode& node);
/// The empty frame under the point, else the nearest empty frame near enough,
/// else a new layer. `placedInThisDrop`: frames that already received an
/// image of the same drop.
DropDecision dropTarget(PointF point, const DocumentState& state, bool forceNewLayer,
                        const std::unordered_set<LayerID>& placedInThisDrop);
/// Where a pasted image goes: the active frame when it is an empty, unlocked, visible frame.
PasteRoute pasteRoute(const DocumentState& state, bool pasteboardHasImage);
/// The status text after a drop; none for a decision that calls for none.
std::optional<std::string> placementMessage(const DropDecision& decision, const DocumentState& state);

// ------------------------------------------------------------ checks and reading

/// A new frame layer node (not inserted, not rendered) and its sanitized content.
struct MadeNode {
    LayerNode node;
    FrameContent content;
};
MadeNode makeLayerNode(const std::string& name, const FrameContent& content);
/// The frame content; EditError::layerNotFound, ContentError::missingHandler("core.frame").
FrameContent require(const LayerID& layer, const DocumentState& state);
/// `require`, then EditError::layerLocked and EditError::hiddenLayer.
FrameContent requireEditable(const LayerID& layer, const DocumentState& state);
bool isEditable(const LayerID& layer, const DocumentState& state);
/// The pixel size of the frame's source in the document; none without one.
std::optional<PixelSize> imageSize(const FrameContent& content, const DocumentState& state);

// ------------------------------------------------------------ writes

/// Writes the content (sanitized) as the layer's payload and renders its pixels; checks nothing.
Task<void> apply(FrameContent content, LayerID layer, DocumentState& state, EditContext& context);
/// Puts the source into the frame (and its group); drops sources no frame uses any more.
Task<FrameContent> setSource(DocumentSource source, LayerID layer, DocumentState& state, EditContext& context,
                             bool keepPlacement);
Task<void> clear(LayerID layer, DocumentState& state, EditContext& context);
Task<void> setFit(FrameFitMode mode, LayerID layer, DocumentState& state, EditContext& context);
Task<void> moveContent(PointF delta, LayerID layer, DocumentState& state, EditContext& context);
Task<void> zoomContent(double factor, PointF pivot, LayerID layer, DocumentState& state, EditContext& context);
Task<void> rotateContent(double angle, PointF pivot, LayerID layer, DocumentState& state, EditContext& context);
Task<void> flipContent(bool horizontal, LayerID layer, DocumentState& state, EditContext& context);
Task<void> moveFrame(PointF delta, LayerID layer, DocumentState& state, EditContext& context);
Task<void> setFrameRect(PixelRect rect, LayerID layer, DocumentState& state, EditContext& context, bool freeAspect);
/// Whether the value changed.
Task<bool> setAspectLocked(bool locked, LayerID layer, DocumentState& state, EditContext& context);
/// Whether the value changed.
Task<bool> setCornerRadius(double radius, LayerID layer, DocumentState& state, EditContext& context);

/// The content with `change` applied to its placement, sanitized and fill-corrected; writes nothing.
FrameContent placementChanged(const FrameContent& content, const DocumentState& state,
                              const std::function<FrameTransform(const FrameTransform&)>& change);

// ------------------------------------------------------------ pure helpers (any thread)

/// Rounded half away from zero, clamped to ±1,200,000.
double clampedDelta(double value);
/// The rect with its width or height adjusted (the smaller change) to the ratio.
PixelRect keepingAspect(double ratio, const PixelRect& rect);
/// The uniform scale the placed image needs to cover the frame.
double minimumFillFactor(const FrameContent& content, PixelSize imageSize);
/// The placement pushed back so that no frame edge shows (fill frames only).
FrameTransform constrainedToFill(const FrameContent& content, PixelSize imageSize);
/// Grown about the frame centre until covering, then pushed back (fill frames only).
FrameTransform fillCorrected(const FrameContent& content, PixelSize imageSize);

// ------------------------------------------------------------ placement groups

/// Links the frames into one new group (fewer than two: nothing).
Task<void> group(std::vector<LayerID> layers, DocumentState& state, EditContext& context);
/// Takes the frame out of its group.
Task<void> detachFromGroup(LayerID layer, DocumentState& state, EditContext& context);
/// The members that would follow an edit of the leader, in tree order.
std::vector<LayerID> groupTargets(const FrameContent& leader, const LayerID& leaderID, const DocumentState& state,
                                  bool propagatingSource);
/// The member's content after following the leader; none when it does not follow.
std::optional<FrameContent> groupResult(const FrameContent& leader, const LayerNode& member,
                                        const DocumentState& state, bool propagatingSource);
/// Applies the leader, then every following member.
Task<void> applyToGroup(FrameContent leader, LayerID leaderID, DocumentState& state, EditContext& context,
                        bool propagatingSource);

} // namespace FrameEditing

} // namespace tavrin::core
