// The review of unsaved documents when the program quits: it first waits for
// brush strokes that are still being finished, so none is lost by quitting.
#include "App/Documents/DocumentController.h"

#include "App/Documents/StrokeFinishGate.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Support/Diagnostics.h"

#include <chrono>

namespace tavrin::app {

namespace {

using namespace std::chrono_literals;

bool isOpen(const DocumentController& controller, const TavrinDocument* document)
{
    for (const auto& open : controller.documents())
        if (open.get() == document) return true;
    return false;
}

core::Task<void> askEach(DocumentController* controller, std::vector<TavrinDocument*> documents,
                         std::function<void(bool)> done)
{
    for (TavrinDocument* document : documents) {
        // A document closed meanwhile has nothing left to ask about.
        if (!isOpen(*controller, document)) continue;
        if (!co_await document->canClose()) {
            done(false);
            co_return;
        }
    }
    done(true);
}

} // namespace

std::string DocumentController::reviewDescription(const TavrinDocument& document)
{
    std::string text = document.displayName();
    if (document.fileURL()) return text;
    text += " (ungesichert";
    text += document.autosavedContentsFileURL() ? ", Autosave vorhanden)" : ")";
    return text;
}

void DocumentController::reviewUnsavedDocuments(std::function<void(bool)> done)
{
    StrokeFinishGate::Sessions finishing;
    for (const auto& document : documents_)
        if (const auto& session = document->session(); session && session->isFinishingStroke())
            finishing.push_back(session);
    if (!StrokeFinishGate::enabled() || finishing.empty()) {
        reviewUnsavedDocumentsNow(std::move(done));
        return;
    }
    StrokeFinishGate::afterFinishing(std::move(finishing), "Prüfung ungesicherter Dokumente", 2s, 30s,
                                     [this, done = std::move(done)](bool taken) {
                                         if (taken)
                                             reviewUnsavedDocumentsNow(done);
                                         else if (done)
                                             done(false);
                                     });
}

void DocumentController::reviewUnsavedDocumentsNow(std::function<void(bool)> done)
{
    namespace diag = core::CoreDiagnostics;
    std::vector<TavrinDocument*> edited;
    std::string descriptions;
    for (const auto& document : documents_) {
        if (!document->isDocumentEdited()) continue;
        edited.push_back(document.get());
        descriptions += (descriptions.empty() ? "" : ", ") + reviewDescription(*document);
    }
    diag::log(diag::logger(), core::LogLevel::notice,
              "Dokumente prüfen: " + std::to_string(edited.size()) + " mit Änderungen " + descriptions);
    if (!done) done = [](bool) {};
    (void)core::startOnMain(askEach(this, std::move(edited), std::move(done)));
}

} // namespace tavrin::app
