#pragma once
// The documents of the program and the one opener of new document windows.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Geometry.h"
#include "App/Documents/TavrinDocument.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::core {
class DocumentImporter;
class DocumentSession;
class DocumentState;
struct ImportedDocument;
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
    /// Takes over a document that was read from a file.
    TavrinDocument* addDocument(std::unique_ptr<TavrinDocument> document);
    /// Forgets a document whose window closed (released on the next turn).
    void remove(TavrinDocument* document);
    /// Releases every document and its window now (the services are going).
    void releaseAll();

    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo canvas,
                                                                   std::optional<core::RGBAColor> background,
                                                                   std::optional<std::string> name) override;
    /// Hands the action files among `files` together to the action importer,
    /// then opens the others in their order; the first failure is thrown and
    /// no further file is opened (those opened before stay open).
    core::Task<void> open(std::vector<std::filesystem::path> files) override;
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument> imported, std::string name) override;

    // ---------------------------------------------------------------- opening files
    /// The document (or none), whether it was open already, and the error (or none).
    using OpenCompletion = std::function<void(TavrinDocument* document, bool alreadyOpen, std::exception_ptr error)>;
    /// The one road by which a file opens. An action file goes to the action
    /// importer and opens nothing; it completes with a cancellation, which is
    /// never shown. A file that a registered importer reads better than the
    /// image decoder becomes an untitled document named after the file. The
    /// native package and plain images are read by the document itself.
    /// `completion` may run before this returns.
    void openDocument(std::filesystem::path file, bool display, OpenCompletion completion);
    /// `openDocument` awaited: the document, or the error thrown.
    core::Task<TavrinDocument*> openDocument(std::filesystem::path file, bool display);


    /// The registered importer that reads the file's type in place of the
    /// image decoder; none for the native type, an unknown type, or when the
    /// image decoder is the preferred importer.
    std::shared_ptr<const core::DocumentImporter> packageImporter(const std::filesystem::path& file) const;
    /// The context that import hooks run in: the active document window's,
    /// else one of the application; none without services.
    std::shared_ptr<core::CommandContext> packageContext() const;
    /// The registered preflight's document for the file; none without one.
    core::Task<std::optional<core::ImportedDocument>> preflight(std::filesystem::path file) const;
    /// An importer that keeps no layers and produced one pixel layer without
    /// children: that layer is named "Background".
    static void nameSingleFlatLayerBackground(core::ImportedDocument& imported, const std::shared_ptr<const core::DocumentImporter>& importer);

    /// Adds the file to the desktop's recent files; nothing in quiet runs.
    void noteNewRecentDocumentURL(const std::filesystem::path& file);
    /// The list of recent files written to; the desktop's by default. Quiet
    /// runs write none, unless a test asks for it with `evenWhenQuiet`.
    void setRecentListFile(QString file, bool evenWhenQuiet = false)
    {
        recentListFile_ = std::move(file);
        recentEvenWhenQuiet_ = evenWhenQuiet;
    }
    /// The list of recent files in use.
    QString recentListFile() const;

    // ---------------------------------------------------------------- reviewing before quitting
    /// Waits (2 s, at most 30 s) for strokes that documents are still
    /// finishing, then reviews; a stroke not taken over in time answers false
    /// without a review, so quitting does not take place.
    void reviewUnsavedDocuments(std::function<void(bool didReviewAll)> done);
    /// Logs the edited documents, then asks about each in turn (save, discard
    /// or cancel); false as soon as one is cancelled, the rest stay unasked.
    void reviewUnsavedDocumentsNow(std::function<void(bool didReviewAll)> done);
    /// How the log names an edited document: its display name, and for one
    /// without a file " (ungesichert)" or " (ungesichert, Autosave vorhanden)".
    static std::string reviewDescription(const TavrinDocument& document);

private:
    AppServices* services_ = nullptr;
    std::vector<std::unique_ptr<TavrinDocument>> documents_;
    // Closed documents wait here for the next turn of the event loop; the
    // context object drops that turn when the controller goes first.
    std::vector<std::unique_ptr<TavrinDocument>> closing_;
    std::unique_ptr<QObject> releaseContext_;
    int untitledCount_ = 0;
    QString recentListFile_;
    bool recentEvenWhenQuiet_ = false;
};

/// What automated runs clean up at their end.
namespace AutomationCleanup {
/// Deletes the autosave files of the documents; the names of those deleted.
std::vector<std::string> discardAutosaves(const std::vector<TavrinDocument*>& documents);
/// Closes the documents without saving, after discarding their autosaves.
void closeDiscarding(const std::vector<TavrinDocument*>& documents);
} // namespace AutomationCleanup

} // namespace tavrin::app
