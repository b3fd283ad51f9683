#pragma once
// The documents of the program and the one opener of new document windows.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Geometry.h"
#include "App/TavrinDocument.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::core {
class DocumentSession;
class DocumentState;
} // namespace tavrin::core

namespace tavrin::app {

class AppServices;
class DocumentWindowController;

class DocumentController : public core::DocumentOpening {
public:
    DocumentController();
    ~DocumentController() override;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    /// Set once the services exist; windows are made through them.
    void setServices(AppServices* services) { services_ = services; }
    AppServices* services() const { return services_; }

    /// A new untitled document of that value; its window is shown when `display`.
    TavrinDocument* openUntitledDocument(core::DocumentState state, std::optional<std::string> name, bool display);
    /// The standard untitled document: 1920 × 1080, white, "Untitled".
    TavrinDocument* openDefaultDocument();
    const std::vector<std::unique_ptr<TavrinDocument>>& documents() const { return documents_; }
    /// Forgets a document whose window closed (released on the next turn).
    void remove(TavrinDocument* document);
    /// Releases every document and its window now (the services are going).
    void releaseAll();

    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo canvas,
                                                                   std::optional<core::RGBAColor> background,
                                                                   std::optional<std::string> name) override;
    /// Opening files needs the file readers of a package: an unsupported error.
    core::Task<void> open(std::vector<std::filesystem::path> files) override;
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument> imported, std::string name) override;

private:
    AppServices* services_ = nullptr;
    std::vector<std::unique_ptr<TavrinDocument>> documents_;
    // Closed documents wait here for the next turn of the event loop; the
    // context object drops that turn when the controller goes first.
    std::vector<std::unique_ptr<TavrinDocument>> closing_;
    std::unique_ptr<QObject> releaseContext_;
    int untitledCount_ = 0;
};

/// What automated runs clean up at their end.
namespace AutomationCleanup {
/// Deletes the autosave files of the documents; the names of those deleted.
std::vector<std::string> discardAutosaves(const std::vector<TavrinDocument*>& documents);
/// Closes the documents without saving, after discarding their autosaves.
void closeDiscarding(const std::vector<TavrinDocument*>& documents);
} // namespace AutomationCleanup

} // namespace tavrin::app
