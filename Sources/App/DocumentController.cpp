#include "App/DocumentController.h"

#include "App/AppServices.h"
#include "App/DocumentWindowController.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"

#include <QFileInfo>
#include <QTimer>

#include <filesystem>

namespace tavrin::app {

core::DocumentState TavrinDocument::defaultState(core::PixelSize size, const core::RGBAColor& background)
{
    core::CanvasInfo canvas(size, {}, 72);
    core::LayerNode node(core::LayerID::make(), "Background", core::LayerKind::pixel());
    core::LayerPixelMap pixels;
    pixels[node.id] = {core::TileGrid::filled(background, core::PixelRect(size)), std::nullopt};
    return core::DocumentState(canvas, {node}, pixels);
}

TavrinDocument::TavrinDocument(DocumentController& controller, std::shared_ptr<core::DocumentSession> session)
    : controller_(controller), session_(std::move(session))
{
}

TavrinDocument::~TavrinDocument()
{
    delete window_.data();
}

DocumentWindowController* TavrinDocument::windowController() const
{
    return window_.data();
}

void TavrinDocument::makeWindowControllers(AppServices& services)
{
    if (window_) return;
    window_ = new DocumentWindowController(*this, session_, services);
}

void TavrinDocument::close()
{
    // A window that closes forgets its document itself.
    if (window_)
        window_->close();
    else
        controller_.remove(this);
}

DocumentController::DocumentController() : releaseContext_(std::make_unique<QObject>()) {}
DocumentController::~DocumentController() = default;

TavrinDocument* DocumentController::openUntitledDocument(core::DocumentState state, const std::string& name,
                                                         bool display)
{
    std::shared_ptr<core::FeatureRegistry> registry = services_ ? services_->registry : nullptr;
    std::shared_ptr<core::JobCenter> jobs = services_ ? services_->jobs : nullptr;
    auto session = core::DocumentSession::make(std::move(state), registry, jobs, nullptr, name);
    documents_.push_back(std::make_unique<TavrinDocument>(*this, std::move(session)));
    TavrinDocument* document = documents_.back().get();
    if (services_) {
        document->makeWindowControllers(*services_);
        if (display) document->windowController()->showWindow();
    }
    return document;
}

TavrinDocument* DocumentController::openDefaultDocument()
{
    ++untitledCount_;
    const std::string name = untitledCount_ == 1 ? "Untitled" : "Untitled " + std::to_string(untitledCount_);
    return openUntitledDocument(TavrinDocument::defaultState(TavrinDocument::defaultSize, core::RGBAColor::white), name,
                                true);
}

void DocumentController::releaseAll()
{
    for (const auto& document : documents_)
        if (DocumentWindowController* window = document->windowController()) window->settleDisplay(3000);
    std::vector<std::unique_ptr<TavrinDocument>> released = std::move(documents_);
    documents_.clear();
    released.clear();
    closing_.clear();
}

void DocumentController::remove(TavrinDocument* document)
{
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() != document) continue;
        // Released on the next turn: the caller may still be inside the document.
        closing_.push_back(std::move(*it));
        documents_.erase(it);
        QTimer::singleShot(0, releaseContext_.get(), [this] { closing_.clear(); });
        return;
    }
}

core::Task<std::shared_ptr<core::DocumentSession>> DocumentController::newDocument(
    core::CanvasInfo canvas, std::optional<core::RGBAColor> background, std::optional<std::string> name)
{
    core::DocumentState state = background ? TavrinDocument::defaultState(canvas.size, *background)
                                           : core::DocumentState(canvas, {}, {});
    ++untitledCount_;
    TavrinDocument* document = openUntitledDocument(
        std::move(state), name.value_or(untitledCount_ == 1 ? "Untitled" : "Untitled " + std::to_string(untitledCount_)),
        true);
    if (!document->session()) throw core::EditError::unsupported("session");
    co_return document->session();
}

namespace AutomationCleanup {

std::vector<std::string> discardAutosaves(const std::vector<TavrinDocument*>& documents)
{
    std::vector<std::string> deleted;
    for (TavrinDocument* document : documents) {
        const std::string path = document ? document->autosavePath() : std::string();
        if (path.empty()) continue;
        std::error_code error;
        if (std::filesystem::remove(path, error)) deleted.push_back(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    }
    return deleted;
}

void closeDiscarding(const std::vector<TavrinDocument*>& documents)
{
    discardAutosaves(documents);
    for (TavrinDocument* document : documents)
        if (document) document->close();
}

} // namespace AutomationCleanup

} // namespace tavrin::app
