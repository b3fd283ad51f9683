#pragma once
// How everything that runs inside one document window (commands, panels,
// inspectors, effect editors) reaches that window, its document and the
// program's services. Holds the window and the session weakly: once the window
// has closed, a context a panel or a long command kept answers nothing and
// does nothing, and its panel handles close nothing.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"

#include <QPointer>

#include <memory>

namespace tavrin::app {

class AppServices;
class DocumentWindowController;

class DocumentContext final : public core::PanelContext,
                              public core::EditorContext,
                              public std::enable_shared_from_this<DocumentContext> {
public:
    explicit DocumentContext(DocumentWindowController& controller);

    /// The window it serves; null once that window is gone.
    DocumentWindowController* controller() const;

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
    /// The program has no pointer model yet: asking for it is an error.
    core::CursorModel& cursor() override;
    /// None until the session keeps an observable history.
    core::HistoryModel* history() override { return nullptr; }
    std::shared_ptr<core::EditorContext> editorContext() override;

    // EditorContext
    /// Measured on a copy scaled so that its longer side is at most 1024 pixels.
    core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource& source) override;
    /// None until the window's canvas can pick colours.
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override;
    core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas(const core::CompositeSource& source) override;

private:
    QPointer<DocumentWindowController> controller_;
    std::weak_ptr<core::DocumentSession> session_;
    AppServices& services_;
};

} // namespace tavrin::app
