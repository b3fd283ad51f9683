#pragma once
// The transform sheets apply their edit after the sheet has closed; a failure
// then has no sheet to show in and becomes an alert of the window.
#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Task.h"

#include <exception>
#include <functional>

namespace tavrin::transform::TransformCommands {

/// An alert for a failed apply, opened as a sheet of the active (else any
/// visible) window; announced through `context` when there is no window.
void alertApplyFailure(const std::exception_ptr& error, core::CommandContext* context);

/// Runs `apply` on the main thread; a failure becomes an alert.
core::Task<void> applyThenAlert(std::function<core::Task<void>()> apply, core::CommandContext* context);

} // namespace tavrin::transform::TransformCommands
