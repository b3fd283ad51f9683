#pragma once
// The controller of one document window's canvas. It builds the canvas view,
// its container, overlay and rulers and the display renderer, keeps them in
// step with the document and the view, routes all input of the canvas to the
// effective tool, and is the canvas's ToolContext: every tool of the window
// receives it.
//
// While the document is still finishing an earlier stroke, pointer input is
// held back in arrival order (with the key, modifier and tool-change input
// behind it) and replayed once the document lets it, so no gesture is lost.
//
// Thread safety: main thread only.
#include "Core/Color/ColorSpace.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Model/ViewportModel.h"
#include "UI/Canvas/CanvasGuides.h"
#include "UI/Canvas/CanvasView.h"

#include <QPointer>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QMenu;
class QWidget;

namespace tavrin::core {
class ColorState;
class CommandContext;
class CursorModel;
class FeatureRegistry;
class LayerTransferStore;
class SettingsStore;
struct LayerTransfer;
} // namespace tavrin::core


namespace tavrin::ui {

class CanvasContainerView;
class DisplayDevice;
class DisplayRenderer;
class SessionDisplaySource;
class ToolSelection;

/// One held-back input.
struct BufferedPointer {
    enum class Kind : std::uint8_t { down, dragged, up, tool, keyDown, keyUp, flags };
    Kind kind = Kind::down;
    core::PointerEvent pointer;
    std::optional<std::string> toolID;
    core::KeyEvent key;
    core::ModifierFlags flags = 0;

    bool isPointer() const { return kind == Kind::down || kind == Kind::dragged || kind == Kind::up; }
    static BufferedPointer make(Kind kind, const core::PointerEvent& e) { return {kind, e, {}, {}, 0}; }
    static BufferedPointer tool(std::optional<std::string> id) { return {Kind::tool, {}, std::move(id), {}, 0}; }
    static BufferedPointer keyEntry(bool down, const core::KeyEvent& k)
    {
        return {down ? Kind::keyDown : Kind::keyUp, {}, {}, k, 0};
    }
    static BufferedPointer flagsEntry(core::ModifierFlags f) { return {Kind::flags, {}, {}, {}, f}; }
};

class CanvasController final : public core::ToolContext {
public:
    /// The key codes the canvas handles itself (X11 key codes).
    static constexpr std::uint16_t keyCodeEscape = 9;
    static constexpr std::uint16_t keyCodeReturn = 36;
    static constexpr std::uint16_t keyCodeKeypadEnter = 104;
    static constexpr std::uint16_t keyCodeTab = 23;
    /// The zoom factor per unit of scroll delta.
    static constexpr double scrollZoomBase = 1.002;

    /// Stores the collaborators; nothing is observed and no view exists until makeView.
    CanvasController(std::shared_ptr<core::DocumentSession> session, core::FeatureRegistry& registry,
                     ToolSelection& toolSelection, core::ColorState& colors, core::SettingsStore& settings);
    ~CanvasController() override;
    CanvasController(const CanvasController&) = delete;
    CanvasController& operator=(const CanvasController&) = delete;

    /// The graphics device the canvas draws with; the system's by default.
    /// Set before makeView (tests use devices without drawing support).
    std::shared_ptr<DisplayDevice> device;

    /// Builds and wires the canvas; the caller owns the returned view (it
    /// normally goes into the window). Called once.
    CanvasContainerView* makeView();
    /// Detaches from the session, the palette and the memory pool; deactivates
    /// the current tool; drops an unfinished stroke. Called once, at closing.
    void tearDown();

    // ---------------------------------------------------------- reading
    core::DocumentSession& session() { return *session_; }
    bool isPointerDown() const { return isPointerDown_; }
    std::int64_t drawRequestCount() const { return drawRequestCount_; }
    CanvasContainerView* containerView() const { return container_; }
    CanvasView* canvasView() const { return canvasView_; }
    DisplayRenderer* renderer() const { return renderer_.get(); }
    std::optional<std::string> effectiveToolID() const;
    core::Tool* currentTool();
    std::size_t bufferedPointerCount() const;
    const std::vector<std::string>& temporaryTools() const { return temporary_; }
    /// The canvas's accessible name: "Canvas: <name>, W × H pixels, zoom Z %".
    QString accessibilityLabel() const;
    /// "Active layer: <name>. No selection", or with the selection's size and place.
    QString accessibilityValue() const;
    /// The commands offered to assistive technology, in this order, when registered and enabled.
    static const std::vector<std::string>& accessibilityCommandIDs();

    /// Starts building the display pipelines of the system's display device
    /// on a thread of their own, so the first window does not wait for them;
    /// called once at launch. Without a device nothing happens.
    static void prewarmDisplayPipelines();
    /// One action per offered command that is registered and enabled in the
    /// window's command context; none without that context. The handler runs
    /// the command later and answers false when it is no longer enabled.
    using AccessibilityAction = CanvasAccessibilityAction;
    std::vector<AccessibilityAction> accessibilityCustomActions();

    /// The colour space the canvas view shows the document in: the document
    /// profile's working space; extended sRGB for a profile that is not RGB.
    static core::ColorSpace displayColorSpace(const core::ColorProfile& profile);
    /// Display-setting changes acted on (a frame asked for).
    std::int64_t displaySettingsRefreshes() const { return displaySettingsRefreshes_; }

    // ---------------------------------------------------------- tools
    core::Tool* tool(const std::string& id);
    void applyToolChange(const std::optional<std::string>& id);
    void applyEffectiveTool();
    /// Run after every applied tool change.
    std::function<void()> onToolChanged;
    /// Run by Tab (true with Shift held) when the setting lets Tab toggle the panels.
    std::function<void(bool shift)> onTogglePanels;
    /// The menu of a right click, given whether the document has a selection;
    /// null: no menu. The canvas shows it and deletes it once closed.
    std::function<QMenu*(bool hasSelection)> contextMenuProvider;
    void showContextMenu(core::PointF viewLocation);

    // ---------------------------------------------------------- pointer road
    void finishPointerSequence();
    void finishLeakedStroke(const std::string& reason);
    void enqueueDeferred(BufferedPointer entry);
    void schedulePointerReplay();
    void replayBufferedPointer();
    /// Feeds a recorded gesture through the road: first down, middle drags, last up.
    void debugReplay(const std::vector<core::PointerEvent>& events);
    static bool wantsZoomGesture(bool precise, bool option, bool wheelZooms);
    void handleFlagsChanged(core::ModifierFlags flags);

    // ---------------------------------------------------------- colour picking
    /// The next press on the canvas samples the document instead of reaching
    /// the tool; `done` gets the colour, or none when the pick is cancelled,
    /// the sample is empty or the canvas goes away first.
    void pickColor(const core::CompositeSource& source, std::function<void(std::optional<core::RGBAColor>)> done);
    bool isPickPending() const { return bool(pickContinuation_); }

    // ---------------------------------------------------------- what the canvas view calls (through its bridge)
    void viewDidLayout();
    /// The view is shown; the first time, a canvas fitted to the provisional
    /// size of a window not yet shown is fitted again to the real size.
    void viewDidShow();
    void requestDraw();
    bool buffer(const core::PointerEvent& event, CanvasViewController::Phase phase);
    void handlePointerDown(const core::PointerEvent& event);
    void handlePointerDragged(const core::PointerEvent& event);
    void handlePointerUp(const core::PointerEvent& event);
    bool hasBufferedPointerEvents() const;
    bool isReplayingBuffered() const { return isReplayingBuffered_; }
    void bufferKey(const core::KeyEvent& event, bool down);
    bool handleKeyDown(const core::KeyEvent& event);
    bool handleKeyUp(const core::KeyEvent& event);
    void flagsChanged(core::ModifierFlags flags);
    void cancelTool();
    void scroll(const core::ScrollEvent& event);
    void pointerMoved(const core::PointerEvent& event);
    void pointerExited();
    bool magnify(const core::MagnifyEvent& event);
    void updateRulerPointer(std::optional<core::PointF> viewLocation);
    void updateCursor();
    void tabletProximityChanged(bool eraser);
    /// Puts the keyboard focus on the canvas; the window calls it when it becomes active.
    void focus() { focusCanvas(); }

    // ---------------------------------------------------------- the window's command context
    /// Set by the application after construction; held weakly. The function
    /// keys that play actions and the quick-mask key need it.
    std::weak_ptr<core::CommandContext> commandContext;
    /// Files, encoded image data and images dropped on the canvas, with the
    /// document point of the drop; set by the window. Without the data
    /// callback, dropped image data arrives as an image.
    std::function<void(const QList<QUrl>& files, core::PointF at)> onDropFiles;
    std::function<void(const QByteArray& data, core::PointF at)> onDropImageData;
    std::function<void(const QImage& image, core::PointF at)> onDropImage;
    /// The application's pointer model, told where the pointer is over this
    /// canvas; set by the window, may stay null.
    core::CursorModel* cursorModel = nullptr;
    /// Makes the views that tools show over the canvas; null gives empty views.
    std::function<QWidget*(const core::ViewRequest&)> viewFactory;

    // ---------------------------------------------------------- views over the canvas
    /// Places every accessory over its document rectangle again.
    void layoutAccessories();
    /// The accessory shown under this view id; null when none is.
    QWidget* accessory(const std::string& viewID) const;

    static constexpr const char* quickMaskCommandID = "core.quickMask";

    // ---------------------------------------------------------- layers and files dropped on the canvas
    /// The store a dragged layer lives in while its drag runs.
    core::LayerTransferStore* layerTransferStore;
    /// Inserts a dropped transfer at a document point (centred when asked); true when it did.
    std::function<bool(const core::LayerTransfer&, core::PointF, bool centered)> onLayerTransferDrop;
    /// A layer dragged over the canvas is at this point of the screen.
    std::function<void(core::PointF)> onLayerTransferHover;
    std::function<void()> onLayerTransferHoverEnded;
    /// The layer the current tool hands over as a drag leaves the window; none: it keeps the gesture.
    std::shared_ptr<core::LayerTransfer> layerTransferOnLeavingCanvas(const core::PointerEvent& event);
    /// Draws where a hovering transfer would land; false (and nothing drawn) when it cannot land there.
    bool updateLayerTransferPreview(const std::string& token, core::PointF documentPoint, bool centered);
    void clearLayerTransferPreview();
    void endLayerTransferHover();
    /// The drawn drop rectangle in overlay coordinates; none when nothing is drawn.
    std::optional<QRectF> layerTransferPreviewRect() const;
    bool dropLayerTransfer(const std::string& token, core::PointF documentPoint, bool centered);

    // ---------------------------------------------------------- selection outline
    /// Traces the selection (the quick mask's clip while the quick mask is on) again, off the main thread.
    void recomputeSelectionContour();
    /// Hands the outline to the overlay in view coordinates, still or moving as the settings say.
    void applySelectionPath();
    bool showsSelectionEdges() const;
    const std::optional<QPainterPath>& selectionPath() const { return selectionPath_; }
    /// The resolution at which a canvas is traced: full up to a longer side of 4096 pixels.
    static double contourScale(core::PixelSize canvas);

    // ---------------------------------------------------------- rulers, grid and guides
    using GuideChromeKey = ui::GuideChromeKey;
    using GuideDrag = ui::GuideDrag;
    void installGuideChrome();
    void refreshGuideChrome(bool force);
    GuideChromeKey guideChromeKey() const;
    void updateRulers(const GuideChromeKey& key);
    void updateOverlayPaths(const GuideChromeKey& key);
    static std::optional<QPainterPath> gridPath(const GuideChromeKey& key, core::SizeF viewSize);
    static std::optional<QPainterPath> guidePath(const GuideChromeKey& key, core::SizeF viewSize);
    const std::optional<GuideChromeKey>& lastGuideChrome() const { return lastGuideChrome_; }
    void beginGuideDragFromRuler(core::GuideAxis axis);
    bool beginGuideDragOnCanvas(const core::PointerEvent& event);
    void updateGuideDrag(core::PointF windowPoint);
    void endGuideDrag(core::PointF windowPoint);
    /// Ends a running guide drag without keeping anything of it.
    void cancelGuideDrag();
    const std::optional<GuideDrag>& guideDrag() const { return guideDrag_; }
    core::RulerScale rulerScale(core::GuideAxis axis) const;

    // ---------------------------------------------------------- ToolContext
    core::DocumentEditing& document() override { return *session_; }
    core::ColorState& colors() override { return colors_; }
    core::ViewportModel& viewport() override { return viewport_; }
    core::SettingsStore& settings() override { return settings_; }
    core::FeatureRegistry& registry() override { return registry_; }
    void setNeedsOverlayUpdate() override;
    std::shared_ptr<core::StrokeSession> beginStroke(const core::BrushStrokeStyle& style,
                                                     const core::StrokeTarget& target) override;
    void setPreview(const std::optional<core::LayerPreview>& preview, const core::LayerID& layer) override;
    core::PointF documentPoint(core::PointF viewPoint) override { return viewport_.documentPoint(viewPoint); }
    core::PointF viewPoint(core::PointF documentPoint) override { return viewport_.viewPoint(documentPoint); }
    void showCanvasAccessory(const core::ViewRequest& view, const core::RectF& documentRect) override;
    void removeCanvasAccessory(const std::string& viewID) override;
    void showHUD(const core::LocalizedString& text) override;
    void report(const std::exception& error) override;
    void pushTemporaryTool(const std::string& toolID) override;
    void popTemporaryTool() override;
    core::Task<void> perform(std::string commandID) override;
    void announce(const std::string& message) override;
    void focusCanvas() override;
    bool isTornDown() const override { return isTornDown_; }

private:
    // The view's interface and the tool context both name an operation
    // `viewport` with different results, so the view talks to a bridge.
    class ViewBridge;
    void viewportChanged();
    void handle(const core::SessionEvent& event);
    bool dispatchBuffered(const BufferedPointer& entry);
    void completePick(std::optional<core::RGBAColor> color);
    bool isOverRulerBand(core::PointF windowPoint) const;
    core::PointF windowPoint(core::PointF viewPoint) const;
    core::Task<void> traceSelection(core::TileGrid mask, double scale, core::PixelRect clip, std::weak_ptr<bool> alive);
    void applyDisplayColorSpace();
    void observeDisplaySettings();
    void readDisplaySettings();
    void displaySettingsMayHaveChanged();

    std::shared_ptr<core::DocumentSession> session_;
    core::FeatureRegistry& registry_;
    ToolSelection& toolSelection_;
    core::ColorState& colors_;
    core::SettingsStore& settings_;
    core::ViewportModel viewport_;

    std::unique_ptr<ViewBridge> bridge_;
    QPointer<CanvasContainerView> container_;
    QPointer<CanvasView> canvasView_;
    std::unique_ptr<DisplayRenderer> renderer_;
    std::unique_ptr<SessionDisplaySource> displaySource_;

    std::map<std::string, std::unique_ptr<core::Tool>> tools_;
    std::vector<std::string> temporary_;
    std::optional<std::string> currentToolID_;
    std::optional<core::ObserverToken> sessionToken_;
    std::optional<QUuid> toolToken_;
    std::function<void(std::optional<core::RGBAColor>)> pickContinuation_;
    core::CompositeSource pickSource_;
    bool spaceDown_ = false;
    bool eraserTipActive_ = false;
    std::optional<std::string> toolBeforeEraser_;
    bool isPointerDown_ = false;
    bool toolChangeDeferred_ = false;
    std::optional<std::string> deferredToolID_;
    std::shared_ptr<core::StrokeSession> trackedStroke_;
    bool isTornDown_ = false;
    bool viewMade_ = false;
    bool viewShown_ = false;
    std::optional<double> hiddenFitZoom_;
    std::deque<std::pair<BufferedPointer, std::uint64_t>> bufferedPointer_;
    bool pointerReplayScheduled_ = false;
    bool isReplayingBuffered_ = false;
    std::int64_t drawRequestCount_ = 0;
    std::optional<QPainterPath> selectionPath_;
    std::optional<core::TaskHandle> contourTask_;
    std::optional<GuideChromeKey> lastGuideChrome_;
    std::optional<GuideDrag> guideDrag_;
    std::optional<std::uint64_t> cacheCleanerToken_;
    std::optional<std::uint64_t> settingsToken_;
    /// Grey of the pasteboard, checker size, pixel-grid zoom, moving ants.
    struct DisplaySettings {
        double gray = 0;
        std::int64_t checker = 0;
        double gridZoom = 0;
        bool ants = false;
        bool operator==(const DisplaySettings&) const = default;
    };
    std::optional<DisplaySettings> lastDisplaySettings_;
    std::optional<std::size_t> lastGuideSettings_;
    std::optional<std::size_t> lastQuickMaskSettings_;
    std::int64_t displaySettingsRefreshes_ = 0;
    struct Accessory {
        std::string viewID;
        QPointer<QWidget> view;
        core::RectF documentRect;
    };
    std::vector<Accessory> accessories_;
    /// Tells late callbacks (replays, picks) that the controller is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavrin::ui
