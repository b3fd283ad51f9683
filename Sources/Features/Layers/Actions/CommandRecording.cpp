#include "Features/Layers/Actions/CommandRecording.h"

#include "Core/Editing/DocumentSession.h"

#include <exception>

namespace tavrin::layers {

core::Task<void> recordingNextCommit(core::DocumentEditing& document,
                                     std::shared_ptr<const core::RecordedCommand> command,
                                     std::function<core::Task<void>()> perform)
{
    auto* session = command ? dynamic_cast<core::DocumentSession*>(&document) : nullptr;
    if (session) session->recordNextCommit(command);
    std::exception_ptr failure;
    try {
        co_await perform();
    } catch (...) {
        failure = std::current_exception();
    }
    if (session && session->nextRecording() == command) session->recordNextCommit(nullptr);
    if (failure) std::rethrow_exception(failure);
}

} // namespace tavrin::layers
