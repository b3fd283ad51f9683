#pragma once
// The one long-lived holder of everything all documents share: the feature
// registry, the colours, the settings, the job centre, the panel layout, the
// tool selection, the document controller and the free-standing windows that
// commands open. Created once at launch; lives as long as the program.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/RegistryRules.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tavrin::core {
class ColorState;
class FeatureRegistry;
class JobCenter;
class SettingsStore;
} // namespace tavrin::core

namespace tavrin::ui {
class PanelLayoutState;
class ToolSelection;
} // namespace tavrin::ui

namespace tavrin::app {

class DocumentController;
class DocumentWindowController;
class SettingsWindowController;
class AppServices;

/// The feature packages in load order: each entry registers one package's
/// contributions. Defined in FeatureList.cpp, the one list of packages.
namespace FeatureCatalog {
using Register = std::function<void(core::FeatureRegistry&)>;
const std::vector<Register>& packages();
} // namespace FeatureCatalog

/// The command and panel context when no document window is in front.
class AppCommandContext : public core::PanelContext {
public:
    explicit AppCommandContext(AppServices& services) : services_(services) {}

    core::DocumentEditing* document() override { return nullptr; }
    core::FeatureRegistry& registry() override;
    core::ColorState& colors() override;
    core::ViewportModel* viewport() override { return nullptr; }
    core::SettingsStore& settings() override;
    core::JobCenter& jobs() override;
    core::DocumentOpening& documents() override;
    /// No window can hold a sheet: the view opens in a window of its own.
    void presentSheet(const core::ViewRequest& view) override;
    std::shared_ptr<core::PanelWindowHandle> presentPanel(const std::string& id, const core::LocalizedString& title,
                                                          const core::ViewRequest& content) override;
    void presentWindow(const std::string& id, const core::LocalizedString& title,
                       const core::ViewRequest& content) override;
    void showHUD(const core::LocalizedString& text) override;
    void announce(const std::string& text) override;
    void setPreview(const std::optional<core::LayerPreview>&, const core::LayerID&) override {}
    void openSettings(const std::optional<std::string>& paneID) override;
    void activateTool(const std::string& id) override;
    core::Task<void> perform(std::string commandID) override;
    /// The program has no pointer model yet: asking for it is an error.
    core::CursorModel& cursor() override;
    core::HistoryModel* history() override { return nullptr; }
    std::shared_ptr<core::EditorContext> editorContext() override;

private:
    AppServices& services_;
};

class AppServices {
public:
    /// The one instance, set at launch and never cleared.
    static AppServices* shared;

    explicit AppServices(DocumentController& documents);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    /// Registers every contribution in load order, creates the tool selection
    /// and logs each finding of the registry's validation.
    void setUp();
    /// The same with the packages given (tests).
    void setUp(const std::vector<FeatureCatalog::Register>& packages);

    /// One "Registry: <description>" log line per finding: error level for
    /// errors, info level for warnings. Nothing else happens.
    static void logFindings(const std::vector<core::RegistryIssue>& findings);

    /// The window of an identifier: an open one is brought forward (title and
    /// content unused); otherwise a new window is made and kept until it closes.
    QWidget* presentWindow(const std::string& id, const QString& title, const core::ViewRequest& content);
    /// How a view request becomes a widget (null: an empty view).
    QWidget* makeView(const core::ViewRequest& request) const;
    std::size_t openAppWindowCount() const;

    SettingsWindowController& settingsWindow();
    AppCommandContext& appContext() { return appContext_; }

    std::shared_ptr<core::FeatureRegistry> registry;
    std::unique_ptr<core::ColorState> colors;
    std::unique_ptr<core::SettingsStore> settings;
    std::shared_ptr<core::JobCenter> jobs;
    /// Where the pointer is over a canvas; one for every window.
    std::unique_ptr<core::CursorModel> cursor;
    std::unique_ptr<ui::PanelLayoutState> panelLayout;
    std::unique_ptr<ui::ToolSelection> toolSelection;
    DocumentController& documents;
    /// The document window that last became active; null once it closed.
    DocumentWindowController* activeWindowController() const;
    void setActiveWindowController(DocumentWindowController* controller);

private:
    std::unique_ptr<SettingsWindowController> settingsWindow_;
    std::map<std::string, QPointer<QWidget>> appWindows_;
    AppCommandContext appContext_{*this};
    QPointer<QObject> activeWindowController_;
};

} // namespace tavrin::app
