#pragma once
// Everything that runs inside one document window (commands, panels,
// inspectors, effect editors, feature packages) reaches that window, its
// document and the program's services through this object. It never keeps
// the window or the document alive: both are held weakly, so a context kept
// by a panel or a long-running command after the window closed answers none
// or does nothing. The services live as long as the program and are held
// strongly.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"

#include <QPointer>

#include <memory>

namespace tavrin::core {
class DocumentModel;
}

namespace tavrin::app {

class AppServices;
class DocumentWindowController;

class DocumentContext final : public core::PanelContext,
                              public core::EditorContext,
                              public std::enable_shared_from_this<DocumentContext> {
public:
    /// Serves `controller`'s window and session.
    explicit DocumentContext(DocumentWindowController& controller);
    ~DocumentContext() override;
    DocumentContext(const DocumentContext&) = delete;
    DocumentContext& operator=(const DocumentContext&) = delete;

    /// The window it serves; null once that is gone.
    DocumentWindowController* controller() const;
    /// The window's session; null once that is gone.
    std::shared_ptr<core::DocumentSession> session() const { return session_.lock(); }
    AppServices& services() const { return services_; }

    /// The scale at which the histogram of a canvas of this size is measured:
    /// full size up to 1024 pixels on the longer side, scaled down to 1024 above.
    static double histogramScale(core::PixelSize canvas);

    // CommandContext and EditorContext
    core::DocumentEditing* document() override;
    core::FeatureRegistry& registry() override;
    core::ColorState& colors() override;
    core::ViewportModel* viewport() override;
    core::SettingsStore& settings() override;
    core::JobCenter& jobs() override;
    core::DocumentOpening& documents() override;
    void presentSheet(const core::ViewRequest& view) override;
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString& title,
                                                          const core::ViewRequest& content) override;
    void presentWindow(const std::string& id, const core::LocalizedString& title,
                       const core::ViewRequest& content) override;
    void showHUD(const core::LocalizedString& text) override;
    void announce(const std::string& text) override;
    void setPreview(const std::optional<core::LayerPreview>& preview, const core::LayerID& layer) override;
    void openSettings(const std::optional<std::string>& paneID) override;
    void activateTool(const std::string& id) override;
    core::Task<void> perform(std::string commandID) override;

    // PanelContext
    core::CursorModel& cursor() override;
    core::HistoryModel* history() override;
    std::shared_ptr<core::EditorContext> editorContext() override;

    // EditorContext
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource& source) override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas(const core::CompositeSource& source) override;

private:
    QPointer<DocumentWindowController> controller_;
    std::weak_ptr<core::DocumentSession> session_;
    AppServices& services_;
    // The history list follows the session through an observable model,
    // made when a panel first asks for it.
    std::shared_ptr<core::DocumentModel> model_;
};

} // namespace tavrin::app
