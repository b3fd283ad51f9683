#include "Features/Paint/Tools/PaintActions.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ToolProtocols.h"

#include <memory>

namespace tavrin::paint {

using namespace core;

NothingToDo::NothingToDo() : Error("Nothing to do") {}

namespace PaintActions {

namespace {

Task<void> runPaintAction(DocumentEditing* document, std::shared_ptr<void> keepAlive, ToolContext* context,
                          LocalizedString title, std::string symbol, Edit edit)
{
    (void)keepAlive;
    try {
        DocumentEditing::Body body = std::move(edit);
        co_await document->perform(std::move(title), std::move(symbol), HistoryKind::edit, 0, nullptr,
                                   std::move(body));
    } catch (const NothingToDo&) {
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        if (!context->isTornDown()) context->report(error);
    }
}

} // namespace

TaskHandle run(ToolContext& context, LocalizedString title, std::string symbol, Edit edit)
{
    DocumentEditing& document = context.document();
    // The session stays alive until the edit has ended, whatever happens to the canvas meanwhile.
    std::shared_ptr<void> keepAlive;
    if (auto* session = dynamic_cast<DocumentSession*>(&document)) keepAlive = session->shared_from_this();
    return startOnMain(
        runPaintAction(&document, std::move(keepAlive), &context, std::move(title), std::move(symbol), std::move(edit)));
}

} // namespace PaintActions

} // namespace tavrin::paint
