#include "App/Documents/DocumentContext.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowSheets.h"
#include "App/Windows/SettingsWindowController.h"
#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentModelBinding.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Storage/PixelExport.h"
#include "UI/Widgets/ToolSelection.h"

#include <QAccessible>
#include <QWidget>

#include <algorithm>

namespace tavrin::app {

DocumentContext::DocumentContext(DocumentWindowController& controller)
    : controller_(&controller), session_(controller.session()), services_(controller.services())
{
}

DocumentContext::~DocumentContext() = default;

DocumentWindowController* DocumentContext::controller() const
{
    return controller_.data();
}

double DocumentContext::histogramScale(core::PixelSize canvas)
{
    const double longest = double(std::max<std::int64_t>({canvas.width, canvas.height, 1}));
    return std::min(1.0, 1024.0 / longest);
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
    if (controller_) controller_->showHUD(QString::fromStdString(text.resolved()));
}

void DocumentContext::announce(const std::string& text)
{
    // Qt has no spoken announcements: the text becomes the accessible
    // description of the window's status area, and screen readers report the
    // change.
    QWidget* target = nullptr;
    if (controller_) target = controller_->statusView() ? static_cast<QWidget*>(controller_->statusView()) : controller_.data();
    if (!target) return;
    target->setAccessibleDescription(QString::fromStdString(text));
    QAccessibleEvent event(target, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void DocumentContext::setPreview(const std::optional<core::LayerPreview>& preview, const core::LayerID& layer)
{
    if (const auto session = session_.lock()) session->setPreview(preview, layer);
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
    // Keeps this context alive while the command runs, whoever held it.
    const std::shared_ptr<DocumentContext> self = shared_from_this();
    co_await services_.registry->perform(std::move(commandID), *self);
}

core::CursorModel& DocumentContext::cursor()
{
    return services_.appContext().cursor();
}

core::HistoryModel* DocumentContext::history()
{
    const auto session = session_.lock();
    if (!session) return nullptr;
    if (!model_) model_ = core::bindDocumentModel(session);
    return &model_->history();
}

std::shared_ptr<core::EditorContext> DocumentContext::editorContext()
{
    return shared_from_this();
}

core::Task<std::optional<core::Histogram>> DocumentContext::histogram(const core::CompositeSource& source)
{
    const auto session = session_.lock();
    if (!session || !session->renderer()) co_return std::nullopt;
    core::DocumentState state = session->state();
    const double scale = histogramScale(state.canvas.size);
    const std::shared_ptr<core::OffscreenRenderer> renderer = session->renderer();
    // An editor shows no histogram rather than an error.
    try {
        co_return co_await renderer->histogram(std::move(state), source, std::nullopt, scale);
    } catch (...) {
        co_return std::nullopt;
    }
}

core::Task<std::optional<core::RGBAColor>> DocumentContext::pickColorFromCanvas()
{
    co_return co_await pickColorFromCanvas(core::CompositeSource::visible());
}

core::Task<std::optional<core::RGBAColor>> DocumentContext::pickColorFromCanvas(const core::CompositeSource& source)
{
    if (!controller_) co_return std::nullopt;
    co_return co_await controller_->pickColorFromCanvas(source);
}

} // namespace tavrin::app
