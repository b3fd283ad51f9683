#include "App/Commands/FileActions.h"

#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Commands/FoundationCommands.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/Support/Task.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QFileDialog>
#include <QPointer>

namespace tavrin::app::FileActions {

namespace {

enum class Save { save, saveAs, saveTo };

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
}

void uninstall()
{
    FoundationCommands::sendAction = nullptr;
}

void openFiles(DocumentController& documents, const QStringList& files)
{
    for (const QString& file : files)
        documents.openDocument(file.toStdString(), true, [](TavrinDocument*, bool, std::exception_ptr error) {
            if (!error) return;
            try {
                std::rethrow_exception(error);
            } catch (const core::CancellationError&) {
                // An action file, or a cancelled import: nothing to show.
            } catch (...) {
                ui::QuietPresentation::presentError(std::current_exception());
            }
        });
}

void perform(AppServices& services, DocumentController& documents, const std::string& selector)
{
    DocumentWindowController* window = services.activeWindowController();
    if (selector == "openDocument:") {
        openFiles(documents, QFileDialog::getOpenFileNames(window));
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
