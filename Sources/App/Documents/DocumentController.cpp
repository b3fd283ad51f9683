#include "App/Documents/DocumentController.h"

#include "App/AppServices.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Windows/WindowPools.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"

#include <QFileInfo>
#include <QTimer>

#include <filesystem>

namespace tavrin::app {

DocumentController::DocumentController() : releaseContext_(std::make_unique<QObject>()) {}
DocumentController::~DocumentController() = default;

TavrinDocument* DocumentController::openUntitledDocument(core::DocumentState state, std::optional<std::string> name,
                                                         bool display)
{
    StartPhases phases("Öffnen");
    auto made = std::make_unique<TavrinDocument>(*this, std::move(state), std::move(name));
    phases.mark("TavrinDocument");
    TavrinDocument* document = addDocument(std::move(made));
    phases.mark("addDocument");
    document->makeWindowControllers();
    phases.mark("makeWindowControllers");
    if (display && document->windowController()) document->windowController()->showWindow();
    return document;
}

TavrinDocument* DocumentController::addDocument(std::unique_ptr<TavrinDocument> document)
{
    documents_.push_back(std::move(document));
    return documents_.back().get();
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
    // One layer, filled with the colour or transparent; the canvas is taken
    // whole, so its colour profile and resolution apply.
    core::DocumentState state = TavrinDocument::defaultState(canvas.size, background);
    state.canvas = canvas;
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
        if (!document) continue;
        document->updateChangeCount(DocumentChange::cleared);
        const std::optional<std::filesystem::path> path = document->autosavedContentsFileURL();
        if (!path) continue;
        std::error_code error;
        const bool own = document->fileURL() && *document->fileURL() == *path;
        const bool existed = !own && std::filesystem::exists(*path, error);
        document->discardAutosave();
        if (existed && !std::filesystem::exists(*path, error)) deleted.push_back(path->filename().string());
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
