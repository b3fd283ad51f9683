#pragma once
// Opening a new document window from a finished document value.
//
// Thread safety: main thread only.
#include "Core/Model/DocumentState.h"
#include "Core/Support/Task.h"

#include <memory>
#include <string>

namespace tavrin::core {
class DocumentOpening;
class DocumentSession;
} // namespace tavrin::core

namespace tavrin::app {

/// Opens an untitled window holding `state` under `name`, shows it and answers
/// its session. EditError::unsupported carrying "documents" when `opener` is
/// not the program's document controller, and "session" when the new
/// document has none.
core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::DocumentOpening& opener,
                                                               core::DocumentState state, std::string name);

} // namespace tavrin::app
