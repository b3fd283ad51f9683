#pragma once
// Automatic names of new layers, groups and fill layers ("Layer 3",
// "Group 2") and of copies ("Layer 3 copy", "Layer 3 copy 2"). Each rule reads
// the names of every layer of a document value, nested ones included, and
// continues the document's numbering or avoids a clash. Callers decide when a
// name is needed: a name the user or a recorded step gives always wins.
//
// A naming pattern is a localized text with one "%lld" for the number. Only
// names that fit the current language's pattern count, and names are compared
// exactly (case and spaces matter).
//
// Thread safety: pure functions; any thread.
#include "Core/Model/DocumentState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::layers::LayerNaming {

/// "Layer %lld": new pixel layers, layer via copy and via cut.
std::string layerPattern();
/// "Group %lld": new groups and grouped layers.
std::string groupPattern();
/// "Color Fill %lld": new solid colour fill layers.
std::string fillPattern();
/// "Gradient Fill %lld": new gradient fill layers.
std::string gradientFillPattern();
/// "%@ copy": the name of a copy.
std::string copyPattern();

/// The number `name` carries under `pattern`: the text between the pattern's
/// prefix and suffix, ASCII digits only (leading zeros allowed), within the
/// 64-bit signed range. None otherwise, and for a pattern without "%lld".
std::optional<std::int64_t> number(std::string_view name, std::string_view pattern);

/// The pattern with one more than the largest number any layer's name
/// carries (1 when none does). A name carrying the largest 64-bit number
/// cannot be followed and does not advance the numbering.
std::string next(std::string_view pattern, const core::DocumentState& state);

/// "<name> copy", or "<name> copy 2", "<name> copy 3", … the first that no
/// layer of the document is named.
std::string copyName(std::string_view name, const core::DocumentState& state);

} // namespace tavrin::layers::LayerNaming
