#pragma once
// The sentences of the Photoshop adjustment readers: looked up in the
// effects table, then filled without a locale so that numbers always carry a
// decimal point. Besides %@ and the integer conversions of the core's
// formatting, %f with a precision (%.1f, %2$.3f) is understood. The readers'
// helpers for descriptor entries and for keeping each reason once sit here
// too.
//
// Thread safety: pure functions; any thread.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::core {
class ForeignObject;
}

namespace tavrin::effects::foreigntext {

using Arg = std::variant<std::string, long long, double>;

/// `format` with its placeholders filled from `args` (in order, or by
/// position with %1$@); a directive without matching argument, or one not
/// known, is copied as it stands. Without arguments the text is returned
/// unchanged.
std::string format(std::string_view format, std::initializer_list<Arg> args);
/// The text `key` of the effects table, filled from `args`.
std::string text(std::string_view key, std::string_view englishDefault, std::initializer_list<Arg> args = {});

/// Appends `reason` unless the list holds it already.
void addReason(std::vector<std::string>& reasons, std::string reason);

/// The entry as a number: a number, a measure's value, an integer, a boolean as 1 or 0.
std::optional<double> number(const core::ForeignObject& object, const std::string& key);
/// The entry as a flag: a boolean's value, an integer other than 0; none for any other kind or no entry.
std::optional<bool> flag(const core::ForeignObject& object, const std::string& key);

} // namespace tavrin::effects::foreigntext
