#pragma once
// The window of one document: the tool palette at the leading edge, the canvas
// with the status bar under it in the middle, and the side bar of panels at
// the trailing edge. The window subtitle reads "<zoom> % · RGB/16-bit floating
// point · <active layer>" and follows zoom, layer choice and renames.
//
// Qt windows have no subtitle: it follows the document name in the title.
//
// Thread safety: main thread only.
#include "Core/Editing/DocumentSession.h"
#include "Core/Model/ViewportModel.h"
#include "UI/Widgets/StatusBar.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrin::ui {
class CanvasController;
class CanvasView;
class PanelSidebar;
class QuickMaskControl;
class ToolPalette;
} // namespace tavrin::ui

namespace tavrin::app {

class AppServices;
class TavrinDocument;

class DocumentWindowController : public QMainWindow, public ui::StatusBarModels {
    Q_OBJECT
public:
    DocumentWindowController(TavrinDocument& document, std::shared_ptr<core::DocumentSession> session,
                             AppServices& services);
    ~DocumentWindowController() override;

    /// Shows the window; in runs that keep windows aside it stays off the screens.
    void showWindow();

    const std::shared_ptr<core::DocumentSession>& session() const { return session_; }
    AppServices& services() const { return services_; }
    TavrinDocument& document() const { return document_; }
    /// The canvas of this window: its views, its tools and its viewport.
    ui::CanvasController& canvasController() const { return *canvas_; }
    ui::CanvasView* canvasView() const;
    ui::ToolPalette* toolPalette() const { return palette_; }
    ui::StatusBar* statusView() const { return statusBar_; }
    ui::PanelSidebar* sidebarView() const { return sidebar_; }
    core::ViewportModel& viewportModel();

    /// Lets display work already started on worker threads finish (at most
    /// `milliseconds`), so nothing of it outlives the window at exit.
    void settleDisplay(int milliseconds);

    /// "<zoom> % · RGB/16-bit floating point · <layer>"; "–" without an active layer.
    QString subtitle() const { return subtitle_; }
    /// The same text made from its parts (tests).
    static QString subtitleText(double zoom, const std::optional<std::string>& layerName);

    // StatusBarModels
    double zoom() const override;
    void setZoom(double factor) override;
    core::CanvasInfo canvas() const override;
    std::optional<core::PointF> documentLocation() const override { return std::nullopt; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildContent();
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
    QString subtitle_;
};

} // namespace tavrin::app
