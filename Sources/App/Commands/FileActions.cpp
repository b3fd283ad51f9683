#include "App/Commands/FileActions.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FoundationCommands.h"
#include "App/Commands/OpenPanel.h"
#include "App/Documents/DocumentPaths.h"
#include "App/Documents/RecentDocuments.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/IO/ImportErrors.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QPointer>

#include <memory>

namespace tavrin::app::FileActions {

namespace {

enum class Save { save, saveAs, saveTo };

DocumentController*& installedDocuments()
{
    static DocumentController* documents = nullptr;
    return documents;
}

AppServices*& installedServices()
{
    static AppServices* services = nullptr;
    return services;
}

// A named coroutine: the window may close while the save runs, so it is held
// by a guarded pointer and read again after every wait.
core::Task<void> runSave(QPointer<DocumentWindowController> window, Save kind)
{
    if (!window) co_return;
    TavrinDocument& document = window->document();
    switch (kind) {
    case Save::save: co_await document.saveDocument(); break;
    case Save::saveAs: co_await document.saveDocumentAs(); break;
    case Save::saveTo: co_await document.saveDocumentTo(); break;
    }
}

} // namespace

void install(AppServices& services, DocumentController& documents)
{
    AppServices* s = &services;
    DocumentController* d = &documents;
    FoundationCommands::sendAction = [s, d](const std::string& selector) { perform(*s, *d, selector); };
    installedServices() = s;
    installedDocuments() = d;
}

void uninstall()
{
    FoundationCommands::sendAction = nullptr;
    installedServices() = nullptr;
    installedDocuments() = nullptr;
}

void openFiles(DocumentController& documents, const QStringList& files, OpenOutcome done)
{
    struct Tally {
        int left = 0;
        int opened = 0;
        std::vector<std::exception_ptr> failures;
        OpenOutcome done;
    };
    auto tally = std::make_shared<Tally>();
    tally->left = int(files.size());
    tally->done = std::move(done);
    if (files.isEmpty()) {
        if (tally->done) tally->done(0, {});
        return;
    }
    for (const QString& file : files) {
        const std::filesystem::path path = DocumentPaths::documentPath(file);
        documents.openDocument(path, true, [tally, path](TavrinDocument* document, bool, std::exception_ptr error) {
            if (document) {
                ++tally->opened;
                DocumentPaths::noteUsedFolder(path);
            }
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const core::CancellationError&) {
                    // An action file, or a cancelled import: nothing to show.
                } catch (...) {
                    if (tally->done)
                        tally->failures.push_back(std::current_exception());
                    else
                        ui::QuietPresentation::presentError(std::current_exception());
                }
            }
            if (--tally->left == 0 && tally->done) tally->done(tally->opened, std::move(tally->failures));
        });
    }
}

std::vector<std::filesystem::path> recentFiles()
{
    if (!installedDocuments()) return {};
    return RecentDocuments::list(installedDocuments()->recentListFile());
}

void openRecent(const std::filesystem::path& file)
{
    DocumentController* documents = installedDocuments();
    if (!documents) return;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        QWidget* window = installedServices() ? installedServices()->activeWindowController() : nullptr;
        ui::QuietPresentation::presentError(std::make_exception_ptr(core::ImportError::unreadable(
                                                file.filename().string(), "the file does not exist")),
                                            window);
        return;
    }
    openFiles(*documents, {QString::fromStdString(file.string())});
}

void clearRecent()
{
    if (installedDocuments()) RecentDocuments::clear(installedDocuments()->recentListFile());
}

void perform(AppServices& services, DocumentController& documents, const std::string& selector)
{
    DocumentWindowController* window = services.activeWindowController();
    if (selector == "openDocument:") {
        openFiles(documents, OpenPanel::run(window, services.registry.get()));
        return;
    }
    if (!window) return;
    if (selector == "saveDocument:")
        core::startOnMain(runSave(window, Save::save));
    else if (selector == "saveDocumentAs:")
        core::startOnMain(runSave(window, Save::saveAs));
    else if (selector == "saveDocumentTo:")
        core::startOnMain(runSave(window, Save::saveTo));
    else if (selector == "performClose:")
        window->close();
    else if (selector == "duplicateDocument:")
        window->document().duplicate();
    else if (selector == "revertDocumentToSaved:") {
        TavrinDocument& document = window->document();
        if (!document.fileURL()) return;
        try {
            document.revert(*document.fileURL(), document.fileType());
        } catch (...) {
            ui::QuietPresentation::presentError(std::current_exception(), window);
        }
    }
}

} // namespace tavrin::app::FileActions
