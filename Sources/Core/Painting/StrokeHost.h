#pragma once
// How a brush stroke and its document meet. The document session starts a
// stroke through `StrokeFactory`, holds the document for the stroke's whole
// life and frees it when the stroke reports its end; the stroke draws into
// its overlay while the pointer moves, tells the display which tiles changed,
// then commits its result through `StrokeHost::commitSynchronously` (or
// cancels) and calls `StrokeHost::strokeFinished`.
//
// `ActiveStroke` is what the session reads of a stroke; the stroke engine's
// own stroke type implements it. `StrokeHost` is what a stroke needs of its
// document; the session implements it and a stroke holds it weakly.
//
// Thread safety: main thread only, except that an overlay handed out by
// `overlay()` is immutable and may be read anywhere.
#include "Core/Compositing/Compositor.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/LayerEffectResolver.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/HistoryKind.h"
#include "Core/Support/Task.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class ActionStep;
class StrokeOverlay;

/// A stroke in progress, as its document sees it.
class ActiveStroke {
public:
    virtual ~ActiveStroke() = default;
    /// The layer the stroke paints (none for a stroke into the selection).
    virtual std::optional<LayerID> layerID() const = 0;
    /// The tiles the stroke has changed so far.
    virtual TileCoordSet touched() const = 0;
    /// True from the pointer's release while the stroke merges and commits.
    virtual bool isFinishing() const = 0;
    /// What the display draws over the layer while the stroke runs; may be null.
    virtual std::shared_ptr<const StrokeOverlay> overlay() const = 0;
};

/// What a recorded stroke step holds, in the terms of the stroke engine; the
/// action layer turns it into its step (or into a step that cannot be
/// recorded, with the reason as its title).
struct StrokeStepRecord {
    enum class Outcome : std::uint8_t {
        stroke,
        /// "Stroke with a source from the image"
        cloneSource,
        /// "Stroke too long to record"
        tooLong,
    };
    Outcome outcome = Outcome::stroke;
    BrushStrokeStyle style;
    StrokeTarget target;
    std::uint64_t seed = 0;
    PixelSize canvasSize;
    bool wasClippedBySelection = false;
    /// Thinned, each location divided by the canvas size.
    std::vector<PointerSample> samples;
};

/// What a stroke needs of its document.
class StrokeHost {
public:
    virtual ~StrokeHost() = default;
    /// Makes `state` the document's value as one history step titled `title`;
    /// `strokeStep` goes to an action recording when one runs.
    virtual void commitSynchronously(DocumentState state, const std::string& title,
                                     const std::optional<std::string>& symbol, HistoryKind kind,
                                     std::shared_ptr<const ActionStep> strokeStep) = 0;
    /// Told once the stroke has committed or been cancelled; frees the document.
    virtual void strokeFinished(const ActiveStroke& stroke) = 0;
    /// Whether the end of a stroke may wait briefly for the display.
    virtual bool strokeEndMayWaitForDisplay() const = 0;
    /// Whether the display still has work queued for this document.
    virtual bool isDisplayCatchingUp() const = 0;
    /// Waits until the display has caught up or `timeout` has passed.
    virtual Task<void> waitUntilDisplayCaughtUp(std::chrono::milliseconds timeout) = 0;

    /// The document value as it is now.
    virtual const DocumentState& strokeDocumentState() const = 0;
    /// Whether `stroke` is the stroke the document is being painted with;
    /// only its tiles reach the display.
    virtual bool isActiveStroke(const ActiveStroke& stroke) const = 0;
    /// Tells the display observers which tiles changed.
    virtual void strokeDisplayChanged(TileCoordSet tiles) = 0;
    /// The same, when every changed pixel lies inside `region` (document
    /// pixels), so the display may redraw only that part of the tiles.
    virtual void strokeDisplayChanged(TileCoordSet tiles, const PixelRect& region)
    {
        (void)region;
        strokeDisplayChanged(std::move(tiles));
    }
    /// Rings of tiles the layer's effects reach beyond its pixels.
    virtual std::int64_t effectMarginTiles(const LayerID& layer, const DocumentState& state) const = 0;
    /// Told the straight colour a committed stroke painted with.
    virtual void strokeUsedColor(const RGBAColor&) {}
    /// Told the error of a stroke that ended after waiting for the display.
    virtual void strokeFailed(std::exception_ptr) {}
};

/// Everything a new stroke starts from.
struct StrokeStart {
    explicit StrokeStart(DocumentState state) : state(std::move(state)) {}

    BrushStrokeStyle style;
    /// The effective target (the selection while the quick mask is on).
    StrokeTarget target;
    /// The document value the stroke begins from.
    DocumentState state;
    std::weak_ptr<StrokeHost> host;
    AdjustmentResolver resolver;
    LayerEffectResolver effects;
    /// None: the engine draws its own seed.
    std::optional<std::uint64_t> seed;
    /// Whether the stroke keeps its pointer samples for an action recording.
    bool recordsSamples = false;
};

/// Makes a stroke; throws the engine's refusal (layer missing, locked,
/// hidden, not a pixel layer, needs rasterizing, no mask). Set once by the
/// stroke engine; without one, strokes are refused as unsupported.
using StrokeFactory = std::function<std::shared_ptr<ActiveStroke>(StrokeStart start)>;

/// Turns a stroke's record into the step an action recording keeps; set by
/// the action layer, which owns the step types.
using StrokeStepMaker =
    std::function<std::shared_ptr<const ActionStep>(const StrokeStepRecord& record, const DocumentState& state)>;

} // namespace tavrin::core
