#pragma once
// How the controls of the layers panel start document edits: without
// waiting for them, and with a failure shown as a brief message over the
// canvas. A cancelled edit ends silently.
//
// Thread safety: main thread only.
#include "Core/Support/Task.h"

#include <exception>
#include <functional>

#include <memory>

namespace tavrin::core {
class CommandContext;
class DocumentEditing;
} // namespace tavrin::core

namespace tavrin::layers {
class LayerActions;
}

namespace tavrin::layers::LayersUI {

/// Shows a failed edit of the panel as a brief message over the canvas.
void report(const std::exception_ptr& error, core::CommandContext& context);

/// Starts `work` on the main thread and returns at once; the caller gets no
/// result. A failure other than cancellation is reported in `context`, which
/// must outlive the work (a window's panel context does).
void run(core::CommandContext& context, std::function<core::Task<void>()> work);

/// `run` with the document's layer actions, kept alive (with the document)
/// until `body`'s task has ended.
void runActions(core::CommandContext& context, std::shared_ptr<core::DocumentEditing> document,
                std::function<core::Task<void>(LayerActions&)> body);

} // namespace tavrin::layers::LayersUI
