#include "App/AppServices.h"

#include "UI/Tools/ToolOptionViews.h"
#include "UI/Tools/NavigationTools.h"

#include "App/AppDefaults.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FoundationCommands.h"
#include "App/Windows/SheetView.h"
#include "Core/Storage/PixelExport.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/CursorModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "UI/Widgets/ToolSelection.h"
#include "UI/Widgets/PanelLayoutState.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>

namespace tavrin::app {

AppServices* AppServices::shared = nullptr;

AppServices::AppServices(DocumentController& documents)
    : registry(std::make_shared<core::FeatureRegistry>()),
      colors(std::make_unique<core::ColorState>()),
      settings(std::make_unique<core::SettingsStore>(AppDefaults::store())),
      jobs(std::make_shared<core::JobCenter>()),
      cursor(std::make_unique<core::CursorModel>()),
      panelLayout(std::make_unique<ui::PanelLayoutState>(AppDefaults::store())),
      documents(documents)
{
}

AppServices::~AppServices()
{
    // Document windows read the services: they go first.
    documents.releaseAll();
    for (auto& [id, window] : appWindows_) delete window.data();
}

void AppServices::setUp()
{
    setUp(FeatureCatalog::packages());
}

void AppServices::setUp(const std::vector<FeatureCatalog::Register>& packages)
{
    // The core's own tools first, then every package; the fallbacks register
    // only what no package supplied, which is known once all have registered.
    ui::CoreTools::registerTools(*registry);
    // Before any package, so the foundation commands own the standard actions.
    FoundationCommands::registerIn(*registry);
    for (const FeatureCatalog::Register& registerPackage : packages) registerPackage(*registry);
    ui::CoreTools::registerFallbacks(*registry);
    FoundationCommands::registerFallbacks(*registry);
    toolSelection = std::make_unique<ui::ToolSelection>(registry);
    logFindings(registry->validate(std::nullopt, std::nullopt, false));
}

void AppServices::logFindings(const std::vector<core::RegistryIssue>& findings)
{
    namespace diag = core::CoreDiagnostics;
    for (const core::RegistryIssue& finding : findings)
        diag::log(diag::logger(),
                  finding.severity == core::RegistryIssue::Severity::error ? core::LogLevel::error : core::LogLevel::info,
                  "Registry: " + finding.description);
}

QWidget* AppServices::makeView(const core::ViewRequest& request) const
{
    // The program's own sheets and the UI library's own tool options bring
    // their widget; no package has registered a view factory yet, so every
    // other view is empty.
    if (QWidget* options = ui::ToolOptionViews::make(request)) return options;
    return SheetView::make(request);
}

QWidget* AppServices::presentWindow(const std::string& id, const QString& title, const core::ViewRequest& content)
{
    if (const auto it = appWindows_.find(id); it != appWindows_.end()) {
        if (QWidget* window = it->second.data(); window && window->isVisible()) {
            window->raise();
            window->activateWindow();
            return window;
        }
        delete it->second.data();
        appWindows_.erase(it);
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    if (QWidget* view = makeView(content)) layout->addWidget(view);
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    appWindows_[id] = window;
    // A closed window leaves the table at once (its QPointer clears too).
    QObject::connect(window, &QObject::destroyed, window, [this, id, window] {
        if (const auto it = appWindows_.find(id); it != appWindows_.end() && it->second.data() == nullptr)
            appWindows_.erase(it);
        (void)window;
    });
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

std::size_t AppServices::openAppWindowCount() const
{
    std::size_t count = 0;
    for (const auto& [id, window] : appWindows_)
        if (window && window->isVisible()) ++count;
    return count;
}

DocumentWindowController* AppServices::activeWindowController() const
{
    return static_cast<DocumentWindowController*>(activeWindowController_.data());
}

void AppServices::setActiveWindowController(DocumentWindowController* controller)
{
    activeWindowController_ = controller;
}

SettingsWindowController& AppServices::settingsWindow()
{
    if (!settingsWindow_) settingsWindow_ = std::make_unique<SettingsWindowController>(*this);
    return *settingsWindow_;
}

// ---------------------------------------------------------------- AppCommandContext

core::FeatureRegistry& AppCommandContext::registry() { return *services_.registry; }
core::ColorState& AppCommandContext::colors() { return *services_.colors; }
core::SettingsStore& AppCommandContext::settings() { return *services_.settings; }
core::JobCenter& AppCommandContext::jobs() { return *services_.jobs; }
core::DocumentOpening& AppCommandContext::documents() { return services_.documents; }

void AppCommandContext::presentSheet(const core::ViewRequest& view)
{
    services_.presentWindow("sheet." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), QString(), view);
}

std::shared_ptr<core::PanelWindowHandle> AppCommandContext::presentPanel(const std::string& id,
                                                                         const core::LocalizedString& title,
                                                                         const core::ViewRequest& content)
{
    QPointer<QWidget> window = services_.presentWindow(id, QString::fromStdString(title.resolved()), content);
    auto handle = std::make_shared<core::PanelWindowHandle>([window] {
        if (window) window->close();
    });
    std::weak_ptr<core::PanelWindowHandle> weak = handle;
    if (window)
        QObject::connect(window.data(), &QObject::destroyed, [weak] {
            if (auto h = weak.lock()) h->markClosed();
        });
    return handle;
}

void AppCommandContext::presentWindow(const std::string& id, const core::LocalizedString& title,
                                      const core::ViewRequest& content)
{
    services_.presentWindow(id, QString::fromStdString(title.resolved()), content);
}

void AppCommandContext::showHUD(const core::LocalizedString& text)
{
    announce(text.resolved());
}

void AppCommandContext::announce(const std::string& text)
{
    // Qt 6.4 has no spoken announcements: the text goes to the accessibility
    // name of the active window, which screen readers report when it changes.
    if (QWidget* window = QApplication::activeWindow()) window->setAccessibleDescription(QString::fromStdString(text));
}

void AppCommandContext::openSettings(const std::optional<std::string>& paneID)
{
    services_.settingsWindow().show(paneID);
}

void AppCommandContext::activateTool(const std::string& id)
{
    if (services_.toolSelection) services_.toolSelection->activate(id);
}

core::Task<void> AppCommandContext::perform(std::string commandID)
{
    co_await services_.registry->perform(std::move(commandID), *this);
}

core::CursorModel& AppCommandContext::cursor()
{
    return *services_.cursor;
}

std::shared_ptr<core::EditorContext> AppCommandContext::editorContext()
{
    // No document: nothing to measure or pick from.
    class NullEditorContext : public core::EditorContext {
    public:
        core::DocumentEditing* document() override { return nullptr; }
        core::Task<std::optional<core::Histogram>> histogram(const core::CompositeSource&) override { co_return std::nullopt; }
        core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas() override { co_return std::nullopt; }
        core::Task<std::optional<core::RGBAColor>> pickColorFromCanvas(const core::CompositeSource&) override
        {
            co_return std::nullopt;
        }
    };
    return std::make_shared<NullEditorContext>();
}

} // namespace tavrin::app
