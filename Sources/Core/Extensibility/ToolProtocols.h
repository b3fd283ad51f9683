#pragma once
// The tool side of the extension interface. A feature package makes its tools
// known by registering one ToolDescriptor per tool and one ToolGroupDescriptor
// per palette group it introduces. The canvas of each document window creates
// a tool object through the descriptor's `make` the first time it needs that
// tool, keeps it for the life of the canvas, routes its input to the effective
// tool as the records of InputEvents.h, draws the overlay items the tool
// returns, and hands every call its ToolContext (the canvas passes itself, so a
// tool sees the same context object on every call from one canvas).
//
// A painting tool: on pointerDown it builds a BrushStrokeStyle and a
// StrokeTarget, calls `beginStroke` (passing a failure to `report`) and adds
// the event's sample; each pointerDragged adds its sample; pointerUp and
// deactivate end the stroke as one history step; cancel cancels it.
//
// Thread safety: tools, tool contexts, stroke sessions and the descriptors'
// factories are used on the main thread only. Descriptors and option sections
// are plain values and may be copied freely.
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Extensibility/Overlay.h"
#include "Core/Extensibility/ViewRequest.h"
#include "Core/Model/SnapEngine.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <QCursor>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class ColorState;
class DocumentEditing;
class FeatureRegistry;
class LayerTransfer;
class SettingsStore;
class ViewportModel;

/// A step of post-processing applied to a stroke's result before it is
/// committed; none for plain strokes.
using StrokePostProcess = std::function<Image(const Image&)>;

/// One brush stroke from pointer samples to a committed history step, as a
/// tool drives it. The stroke engine implements it.
class StrokeSession {
public:
    virtual ~StrokeSession() = default;
    /// Feeds one sample; ignored once the stroke has ended or was cancelled.
    virtual void add(const PointerSample& sample) = 0;
    /// Ends the stroke and commits it as one history step with this title and
    /// symbol; throws when it cannot be committed; nothing for an ended stroke.
    virtual void end(const LocalizedString& title, const std::optional<std::string>& symbol,
                     const StrokePostProcess& postProcess) = 0;
    /// Abandons the stroke without committing anything and tells the document
    /// that the stroke is over; nothing for an ended or cancelled stroke.
    virtual void cancel() = 0;
    /// True once the stroke was ended or cancelled by anyone.
    virtual bool isFinished() const = 0;
};

/// The identifier of a tool group; any text.
struct ToolGroupID {
    std::string rawValue;

    ToolGroupID() = default;
    explicit ToolGroupID(std::string rawValue) : rawValue(std::move(rawValue)) {}
    bool operator==(const ToolGroupID&) const = default;
};

/// One section of a tool's option bar.
struct ToolOptionsGroup {
    /// Unique among the sections of one tool.
    std::string id;
    /// The section's standing among the tool's sections; the default section has 0.
    std::int64_t priority = 0;
    ViewRequest view;
};

class ToolContext;

/// An interactive canvas tool. A tool object is identified by its address;
/// a canvas keeps exactly one per tool identifier. Every operation but the
/// two properties receives the canvas's context last.
class Tool {
public:
    virtual ~Tool() = default;

    /// The tool became the effective tool.
    virtual void activate(ToolContext& context);
    /// It stopped being effective (also when a temporary tool is pushed over
    /// it, and when the canvas is torn down): end or cancel what it began.
    virtual void deactivate(ToolContext& context);
    /// A pointer sequence: one down, any number of drags, one up.
    virtual void pointerDown(const PointerEvent& event, ToolContext& context) = 0;
    virtual void pointerDragged(const PointerEvent& event, ToolContext& context) = 0;
    virtual void pointerUp(const PointerEvent& event, ToolContext& context) = 0;
    /// The pointer moves over the canvas with no button held.
    virtual void pointerMoved(const PointerEvent& event, ToolContext& context);
    virtual void pointerExited(ToolContext& context);
    /// A drag leaves the window: a layer to carry out as a drag, or none.
    virtual std::shared_ptr<LayerTransfer> layerTransferOnLeavingCanvas(const PointerEvent& event,
                                                                        ToolContext& context);
    /// True when the tool consumed the key.
    virtual bool keyDown(const KeyEvent& event, ToolContext& context);
    virtual bool keyUp(const KeyEvent& event, ToolContext& context);
    /// The held modifier keys changed; the full new set.
    virtual void flagsChanged(ModifierFlags modifiers, ToolContext& context);
    /// True when consumed; otherwise the canvas pans or zooms itself.
    virtual bool scrollWheel(const ScrollEvent& event, ToolContext& context);
    virtual bool magnify(const MagnifyEvent& event, ToolContext& context);
    /// Escape or the cancel command: abandon the pending interaction.
    virtual void cancel(ToolContext& context);
    /// Return or Enter: apply the pending interaction.
    virtual void commit(ToolContext& context);
    /// Drawn in list order; asked again after `setNeedsOverlayUpdate`.
    virtual std::vector<OverlayItem> overlay(ToolContext& context);
    /// The pointer's cursor over the canvas; by default the crosshair.
    virtual QCursor cursor(ToolContext& context);
    /// The tool's option bar content; by default the empty view.
    virtual ViewRequest optionsView(ToolContext& context);
    /// By default one section "main" with priority 0 showing `optionsView`.
    virtual std::vector<ToolOptionsGroup> optionsGroups(ToolContext& context);
    /// A short hint for assistive technology; none by default.
    virtual std::optional<LocalizedString> accessibilityHint() const;
    /// Whether holding Ctrl switches to the move tool meanwhile; true by default.
    virtual bool allowsTemporaryMove() const;
};

/// One tool as registered.
struct ToolDescriptor {
    /// Dotted, beginning with the owning package's prefix ("core.hand").
    std::string id;
    LocalizedString title;
    /// The symbol name of the palette icon.
    std::string symbol;
    ToolGroupID group;
    /// Position within the group, ascending.
    std::int64_t order = 0;
    /// A new tool object; called on the main thread only.
    std::function<std::unique_ptr<Tool>()> make;
};

/// One group of the tool palette.
struct ToolGroupDescriptor {
    ToolGroupID id;
    LocalizedString title;
    /// Position of the group in the palette, ascending.
    std::int64_t order = 0;
    /// The single key that selects the group (compared without regard to case).
    std::optional<char32_t> shortcut;
};

/// The services of the canvas a tool may use. The canvas controller implements it.
class ToolContext {
public:
    virtual ~ToolContext() = default;

    virtual DocumentEditing& document() = 0;
    virtual ColorState& colors() = 0;
    virtual ViewportModel& viewport() = 0;
    virtual SettingsStore& settings() = 0;
    virtual FeatureRegistry& registry() = 0;
    /// Asks the canvas to query the tool's overlay again.
    virtual void setNeedsOverlayUpdate() = 0;
    /// Starts a stroke on the document. Throws EditError::busy when the
    /// document refuses (busy, another stroke, a blocking job) and the stroke
    /// engine's error when the stroke cannot be made.
    virtual std::shared_ptr<StrokeSession> beginStroke(const BrushStrokeStyle& style, const StrokeTarget& target) = 0;
    /// Shows a live preview in place of the layer's content; none removes it.
    virtual void setPreview(const std::optional<LayerPreview>& preview, const LayerID& layer) = 0;
    virtual PointF documentPoint(PointF viewPoint) = 0;
    virtual PointF viewPoint(PointF documentPoint) = 0;
    /// Shows a view over the canvas at a document rectangle, kept there
    /// through zoom and scroll; showing one already shown moves it.
    virtual void showCanvasAccessory(const ViewRequest& view, const RectF& documentRect) = 0;
    virtual void removeCanvasAccessory(const std::string& viewID) = 0;
    virtual void showHUD(const LocalizedString& text) = 0;
    /// Shows an error to the user as a transient message over the canvas.
    virtual void report(const std::exception& error) = 0;
    /// Makes a registered tool effective until `popTemporaryTool`; unknown ids are ignored.
    virtual void pushTemporaryTool(const std::string& toolID) = 0;
    virtual void popTemporaryTool() = 0;
    /// Runs a registered command in the window's command context; nothing for
    /// an unknown or disabled command or a window that is gone.
    virtual Task<void> perform(std::string commandID) = 0;
    /// Speaks a message to assistive technology. By default: nothing without
    /// an application or an active window, otherwise an announcement on the
    /// active window.
    virtual void announce(const std::string& message);
    /// Gives the canvas keyboard focus; nothing by default.
    virtual void focusCanvas();
    /// True once the canvas has been torn down; false by default.
    virtual bool isTornDown() const;

    /// A snap engine configured as the canvas configures its own: from this
    /// context's settings, the current value of its document and its
    /// viewport's points per pixel, limited to `restrictedTo`, with layer
    /// edges the caller collected when its drag began.
    SnapEngine snapEngine(SnapTargets restrictedTo, const SnapEngine::Edges& layerEdges = {});
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ToolGroupID> {
    std::size_t operator()(const tavrin::core::ToolGroupID& id) const noexcept
    {
        return std::hash<std::string>()(id.rawValue);
    }
};
