#include "App/ApplicationTermination.h"

#include "App/Documents/DocumentController.h"
#include "App/Documents/StrokeFinishGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <chrono>
#include <vector>

namespace tavrin::app {

namespace {

using namespace std::chrono_literals;

std::vector<TavrinDocument*> openDocuments(const DocumentController& documents)
{
    std::vector<TavrinDocument*> open;
    for (const auto& document : documents.documents()) open.push_back(document.get());
    return open;
}

} // namespace

ApplicationTermination::ApplicationTermination(DocumentController& documents) : documents_(documents)
{
    quit = [] { QCoreApplication::quit(); };
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

ApplicationTermination::~ApplicationTermination() = default;

bool ApplicationTermination::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || agreed_) return false;
    // Held back: the documents are asked first, and the quit follows only
    // when they agree.
    event->ignore();
    request();
    return true;
}

void ApplicationTermination::request()
{
    if (pending_ || agreed_) return;
    pending_ = true;
    QPointer<ApplicationTermination> self(this);
    documents_.reviewUnsavedDocuments([self](bool agreed) {
        if (self) self->reviewed(agreed);
    });
}

void ApplicationTermination::reviewed(bool agreed)
{
    if (!agreed) {
        finish(false);
        return;
    }
    // A stroke let go of during the review is still waited for; one that
    // changes a document sends that document to a review of its own.
    QPointer<ApplicationTermination> self(this);
    DocumentController* documents = &documents_;
    const auto reply = StrokeFinishGate::shouldTerminate(
        [documents] { return openDocuments(*documents); }, 2s, 30s,
        [self](bool ok) {
            if (self) self->finish(ok);
        },
        [documents](std::function<void(bool)> done) { documents->reviewUnsavedDocuments(std::move(done)); });
    if (reply == StrokeFinishGate::TerminateReply::now) finish(true);
}

void ApplicationTermination::finish(bool agreed)
{
    pending_ = false;
    if (!agreed) return;
    agreed_ = true;
    // Every question has been answered: the documents close without asking
    // again (what the user chose not to save is not saved).
    for (TavrinDocument* document : openDocuments(documents_)) document->close();
    if (quit) quit();
    // The quit is delivered at once; one that something else refused is
    // asked about again next time.
    agreed_ = false;
}

} // namespace tavrin::app
