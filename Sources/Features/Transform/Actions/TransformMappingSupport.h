#pragma once
// What the transform library's Photoshop step mappings share: a reading
// result that is either a value or a finished reason, the common results, the
// reading of flags, lengths and angles, and the locale form of numbers in
// reasons.
//
// Thread safety: pure functions; any thread.
#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Actions/RecordedTarget.h"
#include "Core/Extensibility/ForeignDescriptor.h"

#include <optional>
#include <string>
#include <variant>

namespace tavrin::transform::TransformActionMappings::support {

/// One finished reason text: a reading that ends with it ends the translation as unsupported.
struct Reason {
    std::string text;
};

/// A value read from a descriptor, or the reason it cannot be read.
template <typename T>
using Read = std::variant<T, Reason>;

template <typename T>
const Reason* failure(const Read<T>& read)
{
    return std::get_if<Reason>(&read);
}

inline core::ForeignStepTranslation refusal(const Reason& reason)
{
    return core::ForeignStepTranslation::unsupported(reason.text);
}

/// The text without the white space around it.
std::string trimmedCode(const std::string& text);
/// The missing-value reason of `key`.
Reason missingValue(const std::string& key);
/// The unknown-unit reason of `unit`.
Reason unknownUnit(const core::ForeignUnit& unit);
/// Unsupported: the command cannot be played back.
core::ForeignStepTranslation notPlayable(const std::string& commandID);
/// Unsupported: the step's reference (or "—" without one) has no counterpart.
core::ForeignStepTranslation unsupportedReference(const core::ForeignStep& step);

/// A boolean true, or an integer other than 0.
bool isFlagOn(const core::ForeignObject& descriptor, const std::string& key);
/// The trimmed value of an enumeration entry; none when absent or not an enumeration.
std::optional<std::string> enumerated(const core::ForeignObject* descriptor, const std::string& key);

/// A horizontal and vertical distance in one ruler unit.
struct LengthPoint {
    double dx = 0;
    double dy = 0;
    std::string unit = "pixels";
};
/// An object of "Hrzn" and "Vrtc" measures in one convertible unit.
Read<LengthPoint> lengthPoint(const core::ForeignValue& value);
/// The step's "Angl": a measure in "#Ang" or a plain number. Without it 0,
/// or the missing-value reason when `required`.
Read<double> degrees(const core::ForeignStep& step, bool required);

/// A number in the user's locale with zero to two fraction digits.
std::string localeNumber(double value);

} // namespace tavrin::transform::TransformActionMappings::support
