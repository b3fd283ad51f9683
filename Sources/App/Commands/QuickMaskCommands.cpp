#include "App/Commands/QuickMaskCommands.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"

#include <memory>

namespace tavrin::app::QuickMaskCommands {
namespace {

using core::CommandContext;
using core::Task;

Task<void> toggle(CommandContext& context)
{
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    if (!session) co_return;
    // Keep the session alive across the suspension even if its window closes.
    const std::shared_ptr<core::DocumentSession> held = session->shared_from_this();
    auto step = std::make_shared<const core::RecordedCommand>("core.quickMask", core::RecordedTarget::document());
    held->recordNextCommit(step);
    std::exception_ptr failure;
    try {
        Task<void> change = held->setQuickMaskActive(!held->state().isQuickMaskActive);
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    // A refused switch (a stroke still running) commits nothing; the step
    // must not wait for the next, unrelated commit and be recorded with it.
    if (held->nextRecording() == step) held->recordNextCommit(nullptr);
    if (failure) std::rethrow_exception(failure);
}

Task<void> replay(core::ActionStepContext& context)
{
    context.state.isQuickMaskActive = !context.state.isQuickMaskActive;
    co_return;
}

} // namespace

void registerIn(core::FeatureRegistry& registry)
{
    core::CommandDescriptor descriptor(
        "core.quickMask", AppStrings::r("cmd.quickMask", "Edit in Quick Mask Mode"),
        std::string("circle.dashed.inset.filled"), std::nullopt, {},
        [](CommandContext& context) {
            core::DocumentEditing* document = context.document();
            return document && document->state().isQuickMaskActive ? core::MenuItemState::on()
                                                                   : core::MenuItemState::off();
        },
        [](CommandContext& context) { return context.document() != nullptr; }, replay, toggle);
    registry.registerCommand(std::move(descriptor));
    registry.registerMenuItem({"core.quickMask", core::MenuSectionID("select#save"), 30});
}

} // namespace tavrin::app::QuickMaskCommands
