#include "App/Documents/DocumentOpeningFromState.h"

#include "App/Documents/DocumentController.h"
#include "Core/Support/CoreErrors.h"

namespace tavrin::app {

core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::DocumentOpening& opener,
                                                               core::DocumentState state, std::string name)
{
    auto* controller = dynamic_cast<DocumentController*>(&opener);
    if (!controller) throw core::EditError::unsupported("documents");
    TavrinDocument* document = controller->openUntitledDocument(std::move(state), name, true);
    if (!document || !document->session()) throw core::EditError::unsupported("session");
    co_return document->session();
}

} // namespace tavrin::app
