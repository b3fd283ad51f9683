#pragma once
// The automatic names of layer copies ("Layer 1 copy", "Ebene 1 Kopie") that
// later steps of a Photoshop action call, bound to the copying steps where
// the association is unambiguous, so the copy can be made under that name.
//
// Thread safety: pure functions over constant tables; any thread.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace tavrin::core {

struct ForeignAction;

namespace ForeignCopyNames {

/// The suffixes of automatic copy names, each starting with a blank.
inline constexpr std::array<std::string_view, 2> copyMarkers{" copy", " Kopie"};

/// 0-based index of an enabled copying step → the copy name a later step
/// calls; empty when nothing can be bound.
std::map<int, std::string> bindings(const ForeignAction& action);

} // namespace ForeignCopyNames
} // namespace tavrin::core
