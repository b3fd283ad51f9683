#pragma once
// The edit runner of the paint bucket and the gradient tool: one click or
// drag becomes one history entry of the canvas's document, and a failure is
// shown on the canvas, except `NothingToDo`, with which an edit says quietly
// that it changes nothing.
//
// Thread safety: main thread only.
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Error.h"
#include "Core/Support/Task.h"

#include <functional>
#include <string>

namespace tavrin::core {
class EditContext;
class ToolContext;
} // namespace tavrin::core

namespace tavrin::paint {

/// Thrown by an edit that has nothing to change: no history entry, no message.
class NothingToDo : public core::Error {
public:
    NothingToDo();
};

namespace PaintActions {

using Edit = std::function<core::Task<void>(core::DocumentState& state, core::EditContext& edit)>;

/// Starts `edit` on the context's document as one history entry with the
/// title and symbol, on the main thread; errors other than NothingToDo and
/// cancellation are reported through the context.
core::TaskHandle run(core::ToolContext& context, core::LocalizedString title, std::string symbol, Edit edit);

} // namespace PaintActions

} // namespace tavrin::paint
