#pragma once
// Small helpers the layers library's Photoshop step mappings share: trimming
// identifiers for reasons, the common unsupported results and reading values
// the way every mapping reads them.
//
// Thread safety: pure functions; any thread.
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"

#include <optional>
#include <string>

namespace tavrin::layers::LayersActionMappings::support {

/// The text without the white space and line breaks around it.
std::string trimmed(const std::string& text);

/// Unsupported: the command cannot be played back.
core::ForeignStepTranslation notPlayable(const std::string& commandID);
/// Unsupported: the step does not carry `key` (trimmed) in a form that is read.
core::ForeignStepTranslation missing(const std::string& key);
/// Unsupported: the reference has no counterpart.
core::ForeignStepTranslation noCounterpart(const core::ForeignReference* reference);

/// The step's reference, or null.
inline const core::ForeignReference* referenceOf(const core::ForeignStep& step)
{
    return step.reference ? &*step.reference : nullptr;
}
/// The counterpart of the step's reference, else the active layer.
core::RecordedTarget referenceOrActiveLayer(const core::ForeignStep& step);

/// A boolean true, or an integer other than 0.
bool isOn(const core::ForeignValue* value);
/// A double as a float without undefined behaviour: a value beyond the float
/// range becomes an infinity of its sign (which the record encoder refuses).
float toFloat(double value);

} // namespace tavrin::layers::LayersActionMappings::support
