#pragma once
// The one table of the effects library from editor identifiers (an effect's
// `editorID()`, by default its descriptor identifier) to the builders of
// their editors. The dialog presenter, the effect commands and the layer
// style window find an effect's editor here by identifier and record type.
//
// Thread safety: main thread only.
#include "Features/Effects/Editors/EditorBinding.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

/// Builds an effect's editor on a binding of its record and the host's editor context.
template <class P>
using EditorMaker = std::function<QWidget*(ParameterBinding<P>, std::shared_ptr<core::EditorContext>)>;

namespace EffectEditors {

namespace detail {
struct Entry {
    std::type_index record;
    std::any maker;  ///< an EditorMaker of the record type
};
/// The entry of an identifier, or null.
const Entry* find(const std::string& editorID);
} // namespace detail

/// The identifiers that have an editor, in catalogue order.
std::vector<std::string> identifiers();

/// The builder of the identifier's editor when it edits records of type P;
/// none for an unknown identifier or another record type.
template <class P>
std::optional<EditorMaker<P>> editor(const std::string& editorID)
{
    const detail::Entry* entry = detail::find(editorID);
    if (!entry || entry->record != std::type_index(typeid(P))) return std::nullopt;
    return std::any_cast<EditorMaker<P>>(entry->maker);
}

} // namespace EffectEditors

} // namespace tavrin::effects
