#pragma once
// The window of one document: the tool palette at the leading edge, the canvas
// with the status bar under it in the middle, and the side bar of panels at
// the trailing edge. The window subtitle reads "<zoom> % · RGB/16-bit floating
// point · <active layer>" and follows zoom, layer choice and renames.
//
// Qt windows have no subtitle: it follows the document name in the title.
//
// The controller is the content of its window: the window itself is a
// prepared one taken from the pool, so a new document appears quickly.
//
// Thread safety: main thread only.
#include "Core/Editing/DocumentSession.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/Observation.h"
#include "UI/Widgets/StatusBar.h"
#include "Core/Support/Task.h"

#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QToolBar;

namespace tavrin::ui {
class CanvasController;
class CanvasView;
class TabSpringLoading;
class PanelSidebar;
class QuickMaskControl;
class ToolPalette;
} // namespace tavrin::ui

namespace tavrin::core {
struct LayerTransfer;
class CompositeSource;
} // namespace tavrin::core

namespace tavrin::app {

class AppServices;
class ApplicationCommands;
class DocumentContext;
class TavrinDocument;
class WindowCommands;
class WindowSheets;

class DocumentWindowController : public QMainWindow, public ui::StatusBarModels {
    Q_OBJECT
public:
    DocumentWindowController(TavrinDocument& document, std::shared_ptr<core::DocumentSession> session,
                             AppServices& services);
    ~DocumentWindowController() override;

    /// Shows the window; in runs that keep windows aside it stays off the screens.
    void showWindow();
    /// The top-level window this controller fills; closing it closes the document.
    QMainWindow* frame() const;

    const std::shared_ptr<core::DocumentSession>& session() const { return session_; }
    AppServices& services() const { return services_; }
    TavrinDocument& document() const { return document_; }
    /// The canvas of this window: its views, its tools and its viewport.
    ui::CanvasController& canvasController() const { return *canvas_; }
    ui::CanvasView* canvasView() const;
    ui::ToolPalette* toolPalette() const { return palette_; }
    ui::StatusBar* statusView() const { return statusBar_; }
    ui::PanelSidebar* sidebarView() const { return sidebar_; }
    ui::QuickMaskControl* quickMaskControl() const { return quickMask_; }
    core::ViewportModel& viewportModel();

    /// The window's command, panel and editor context, made on first use.
    std::shared_ptr<DocumentContext> context();
    /// Command routing and menu validation of this window.
    WindowCommands& commands() const { return *commands_; }
    /// The command whose perform started last and has not finished, if any.
    std::optional<std::string> runningCommandID() const;
    /// Sheets, floating panels, side bar and jobs pop-over of this window.
    WindowSheets& sheets() const { return *sheets_; }
    /// Switches to a window behind while a layer is dragged over it.
    ui::TabSpringLoading& tabSpring() const { return *tabSpring_; }
    QToolBar* documentToolbar() const { return toolbar_; }
    /// The strip under the toolbar that holds the options bar; null until it exists.
    QWidget* optionsBarHost() const;

    /// Lets display work already started on worker threads finish (at most
    /// `milliseconds`), so nothing of it outlives the window at exit.
    void settleDisplay(int milliseconds);

    /// "<zoom> % · RGB/16-bit floating point · <layer>"; "–" without an active layer.
    QString subtitle() const { return subtitle_; }
    /// The same text made from its parts (tests).
    static QString subtitleText(double zoom, const std::optional<std::string>& layerName);

    /// The document's name changed (a save under a new name): the title follows.
    void documentNameChanged();

    /// A brief message over the canvas.
    void showHUD(const QString& text);
    /// The colour under the user's next click on the canvas; none while the
    /// canvas takes no picks or when the pick is cancelled.
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas(const core::CompositeSource& source);

    // Dropping onto the canvas. The Alt key held at the drop makes every file
    // or image a new layer. Nobody cancels the started work; callers may
    // ignore the handle.
    core::TaskHandle place(std::vector<std::filesystem::path> urls, core::PointF at);
    core::TaskHandle place(std::vector<std::uint8_t> imageData, std::optional<core::PointF> at);
    /// A dropped image goes the way of image data, encoded without loss; an
    /// image that cannot be encoded is ignored without a message.
    void place(const QImage& image, core::PointF at);
    /// False when the frame under the pointer is locked (nothing is inserted);
    /// true once the insertion has started.
    bool insert(core::LayerTransfer transfer, core::PointF at, bool centered);

    /// Prebuilds the options bars of all tools 2 s from now, so a later tool
    /// switch finds its options ready; only the first call per controller
    /// does anything. True when this call scheduled it.
    bool schedulePrebuildOfAllOptionsBars();
    bool didPrebuild() const { return didPrebuild_; }
    /// The order handed to the options bar when the prebuild ran; empty until then.
    const std::vector<std::string>& optionsBarPrebuildOrderUsed() const { return prebuildOrderUsed_; }

    /// Replays a zigzag stroke of 41 pointer events across the canvas with the
    /// current tool, times it for the demonstration report and leaves the
    /// document counted as unchanged, so the run can quit without a prompt.
    void runStrokeDemo();

    // StatusBarModels
    double zoom() const override;
    void setZoom(double factor) override;
    core::CanvasInfo canvas() const override;
    std::optional<core::PointF> documentLocation() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Closing and activation of the window the controller fills.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The window came to the front.
    void activated();
    /// Tells the colour dialog this window's document profile (it is in front).
    void reportColorProfile();
    /// What closing the window undoes; the document goes with it.
    void tearDownForClose();
    void buildContent();
    /// The frame and toolbars kept under the window's autosave names.
    void restoreFrame();
    void saveFrame();
    /// Gives the canvas what only the window knows: menus and views.
    void connectCanvas();
    void buildMenus();
    void updateSubtitle();
    void viewportChanged();

    TavrinDocument& document_;
    std::shared_ptr<core::DocumentSession> session_;
    AppServices& services_;
    std::unique_ptr<ui::CanvasController> canvas_;
    ui::QuickMaskControl* quickMask_ = nullptr;
    ui::ToolPalette* palette_ = nullptr;
    ui::StatusBar* statusBar_ = nullptr;
    ui::PanelSidebar* sidebar_ = nullptr;
    std::optional<core::ObserverToken> stateObserver_;
    QUuid toolObserver_;
    core::Subscription cursorObserver_;
    QString subtitle_;
    std::shared_ptr<DocumentContext> context_;
    std::unique_ptr<WindowCommands> commands_;
    std::unique_ptr<WindowSheets> sheets_;
    std::unique_ptr<ApplicationCommands> appCommands_;
    std::unique_ptr<ui::TabSpringLoading> tabSpring_;
    QToolBar* toolbar_ = nullptr;
    QPointer<QMainWindow> frame_;
    // Set by the window while it is being destroyed: the controller then goes with it.
    std::shared_ptr<const bool> frameClosingDown_;
    bool closed_ = false;
    bool didPrebuild_ = false;
    std::vector<std::string> prebuildOrderUsed_;
};

} // namespace tavrin::app
