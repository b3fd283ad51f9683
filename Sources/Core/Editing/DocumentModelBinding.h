#pragma once
// Connects a document session to the observable document model that panels
// bind to: the model is made from the session's value, gets the session's
// lookups for layer handlers and content status, and from then on follows
// every adopted value, the history list with its current index, and the
// session's blocking jobs.
//
// Thread safety: main thread only.
#include "Core/Editing/DocumentSession.h"
#include "Core/History/DocumentModel.h"

#include <memory>

namespace tavrin::core {

/// The model of `session`, kept in step with it for as long as both live.
/// The session holds the model only weakly: whoever shows the document keeps
/// the model.
std::shared_ptr<DocumentModel> bindDocumentModel(const std::shared_ptr<DocumentSession>& session);

} // namespace tavrin::core
