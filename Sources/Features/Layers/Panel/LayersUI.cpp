#include "Features/Layers/Panel/LayersUI.h"

#include "Features/Layers/Actions/LayerActions.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Support/MainThread.h"

#include <string>

namespace tavrin::layers {

void LayersUI::report(const std::exception_ptr& error, core::CommandContext& context)
{
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        return;
    }
    context.showHUD(core::LocalizedString("Layers", text, text));
}

namespace {

// The work function lives in this frame for as long as its task runs, so a
// coroutine lambda's captures stay valid.
core::Task<void> layersUIRunBody(core::CommandContext* context, std::function<core::Task<void>()> work)
{
    std::exception_ptr failure;
    try {
        core::Task<void> task = work();
        co_await std::move(task);
    } catch (const core::CancellationError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) LayersUI::report(failure, *context);
}

core::Task<void> layersUIActionsBody(std::shared_ptr<core::DocumentEditing> document,
                                     std::function<core::Task<void>(LayerActions&)> body)
{
    LayerActions actions(*document);
    core::Task<void> task = body(actions);
    co_await std::move(task);
}

} // namespace

void LayersUI::runActions(core::CommandContext& context, std::shared_ptr<core::DocumentEditing> document,
                          std::function<core::Task<void>(LayerActions&)> body)
{
    std::function<core::Task<void>()> work = [document = std::move(document), body = std::move(body)] {
        return layersUIActionsBody(document, body);
    };
    run(context, std::move(work));
}

void LayersUI::run(core::CommandContext& context, std::function<core::Task<void>()> work)
{
    core::assertMainThread();
    core::startOnMain(layersUIRunBody(&context, std::move(work)));
}

} // namespace tavrin::layers
