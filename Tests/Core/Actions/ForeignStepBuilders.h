#pragma once
// Photoshop steps shaped as the action-file reader delivers them: the step's
// reference is repeated under the descriptor's "null" entry.
#include "Core/Extensibility/ForeignDescriptor.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::core::foreignsteps {

using Form = ForeignReference::Form;

inline ForeignStep withReference(std::string event, ForeignReference reference,
                                 std::vector<std::pair<std::string, ForeignValue>> entries = {})
{
    entries.insert(entries.begin(), {"null", ForeignValue::reference(reference)});
    return ForeignStep{event, "", true, false, ForeignObject(event, std::move(entries)), std::move(reference)};
}

inline ForeignStep bare(std::string event) { return ForeignStep{event, "", true, false, std::nullopt, std::nullopt}; }

/// "make" of a layer of `cls`; `type` is the class under Usng/Type ("Crvs", "solidColorLayer").
inline ForeignStep make(const std::string& cls, std::optional<std::string> type = std::nullopt,
                        std::optional<std::string> name = std::nullopt)
{
    std::vector<std::pair<std::string, ForeignValue>> usng;
    if (name) usng.emplace_back("Nm  ", ForeignValue::text(*name));
    if (type) usng.emplace_back("Type", ForeignValue::object(ForeignObject(*type, {})));
    return withReference("make", ForeignReference(cls, Form::classOnly()),
                         {{"Usng", ForeignValue::object(ForeignObject(cls, std::move(usng)))}});
}

inline ForeignStep selectLayer(const std::string& name)
{
    return withReference("select", ForeignReference("Lyr ", Form::named(name)));
}

inline ForeignStep selectSeveral(const std::string& name)
{
    return withReference("select", ForeignReference("Lyr ", Form::named(name)),
                         {{"selectionModifier", ForeignValue::enumeration("selectionModifierType", "addToSelection")}});
}

inline ForeignStep selectBackground() { return withReference("select", ForeignReference("Lyr ", Form::property("Bckg"))); }

/// A step of `event` on the current layer.
inline ForeignStep onCurrent(const std::string& event) { return withReference(event, ForeignReference("Lyr ", Form::current())); }

/// A step of `event` on the layer named `name`.
inline ForeignStep onNamed(const std::string& event, const std::string& name)
{
    return withReference(event, ForeignReference("Lyr ", Form::named(name)));
}

/// "set" that renames the current layer.
inline ForeignStep rename(const std::string& name)
{
    return withReference("set", ForeignReference("Lyr ", Form::current()),
                         {{"T   ", ForeignValue::object(ForeignObject("Lyr ", {{"Nm  ", ForeignValue::text(name)}}))}});
}

/// "play" of `action`, in `set` when given.
inline ForeignStep play(const std::string& action, std::optional<std::string> set = std::nullopt)
{
    std::vector<ForeignReference::Link> links{{"Actn", Form::named(action)}};
    if (set) links.push_back({"ASet", Form::named(*set)});
    return withReference("play", ForeignReference(std::move(links)));
}

inline ForeignStep disabled(ForeignStep step)
{
    step.isEnabled = false;
    return step;
}

inline ForeignAction actionOf(std::vector<ForeignStep> steps, std::string name = "Action")
{
    ForeignAction action;
    action.id = Uuid::random();
    action.name = std::move(name);
    action.steps = std::move(steps);
    return action;
}

} // namespace tavrin::core::foreignsteps
