#include "App/DocumentContext.h"

#include "App/AppServices.h"
#include "App/DocumentController.h"
#include "App/DocumentWindowController.h"
#include "App/SettingsWindowController.h"
#include "App/WindowSheets.h"
#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Storage/PixelExport.h"
#include "Core/Support/CoreErrors.h"
#include "UI/Widgets/StatusBar.h"
#include "UI/Widgets/ToolSelection.h"

#include <QAccessible>
#include <QApplication>

#include <algorithm>

namespace tavrin::app {

DocumentContext::DocumentContext(DocumentWindowController& controller)
    : controller_(&controller), session_(controller.session()), services_(controller.services())
{
}

DocumentWindowController* DocumentContext::controller() const
{
    return controller_.data();
}

core::DocumentEditing* DocumentContext::document()
{
    return session_.lock().get();
}

core::FeatureRegistry& DocumentContext::registry() { return *services_.registry; }
core::ColorState& DocumentContext::colors() { return *services_.colors; }
core::SettingsStore& DocumentContext::settings() { return *services_.settings; }
core::JobCenter& DocumentContext::jobs() { return *services_.jobs; }
core::DocumentOpening& DocumentContext::documents() { return services_.documents; }

core::ViewportModel* DocumentContext::viewport()
{
    return controller_ ? &controller_->viewportModel() : nullptr;
}

void DocumentContext::presentSheet(const core::ViewRequest& view)
{
    if (controller_) controller_->sheets().presentSheet(view);
}

std::shared_ptr<core::PanelWindowHandle> DocumentContext::presentPanel(const std::string& id,
                                                                       const core::LocalizedString& title,
                                                                       const core::ViewRequest& content)
{
    if (!controller_) return std::make_shared<core::PanelWindowHandle>([] {});
    return controller_->sheets().presentPanel(id, title, content);
}

void DocumentContext::presentWindow(const std::string& id, const core::LocalizedString& title,
                                    const core::ViewRequest& content)
{
    services_.presentWindow(id, QString::fromStdString(title.resolved()), content);
}

void DocumentContext::showHUD(const core::LocalizedString& text)
{
    // The canvas shows no messages of its own yet; the text is announced.
    if (controller_) announce(text.resolved());
}

void DocumentContext::announce(const std::string& text)
{
    // Qt has no spoken announcements: the text becomes the description of the
    // window's status area, which screen readers report when it changes.
    QWidget* target = controller_ ? static_cast<QWidget*>(controller_->statusView()) : nullptr;
    if (!target) target = controller_ ? static_cast<QWidget*>(controller_.data()) : QApplication::activeWindow();
    if (!target) return;
    target->setAccessibleDescription(QString::fromStdString(text));
    QAccessibleEvent event(target, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void DocumentContext::setPreview(const std::optional<core::LayerPreview>& preview, const core::LayerID& layer)
{
    if (auto session = session_.lock()) session->setPreview(preview, layer);
}

void DocumentContext::openSettings(const std::optional<std::string>& paneID)
{
    services_.settingsWindow().show(paneID);
}

void DocumentContext::activateTool(const std::string& id)
{
    if (services_.toolSelection) services_.toolSelection->activate(id);
}

core::Task<void> DocumentContext::perform(std::string commandID)
{
    // The registry reads the context while the command runs; keep it alive.
    auto self = shared_from_this();
    co_await services_.registry->perform(std::move(commandID), *self);
}

core::CursorModel& DocumentContext::cursor()
{
    throw core::EditError::unsupported("cursor");
}

std::shared_ptr<core::EditorContext> DocumentContext::editorContext()
{
    return shared_from_this();
}

core::Task<std::optional<core::Histogram>> DocumentContext::histogram(const core::CompositeSource& source)
{
    auto session = session_.lock();
    if (!session || !session->renderer()) co_return std::nullopt;
    core::DocumentState state = session->state();
    const double longest = double(std::max<std::int64_t>({state.canvas.size.width, state.canvas.size.height, 1}));
    const double scale = std::min(1.0, 1024.0 / longest);
    std::shared_ptr<core::OffscreenRenderer> renderer = session->renderer();
    core::CompositeSource copy = source;
    try {
        core::Histogram result = co_await renderer->histogram(std::move(state), std::move(copy), std::nullopt, scale);
        co_return result;
    } catch (...) {
        co_return std::nullopt;
    }
}

core::Task<std::optional<core::RGBAColor>> DocumentContext::pickColorFromCanvas()
{
    co_return std::nullopt;
}

core::Task<std::optional<core::RGBAColor>> DocumentContext::pickColorFromCanvas(const core::CompositeSource&)
{
    co_return std::nullopt;
}

} // namespace tavrin::app
