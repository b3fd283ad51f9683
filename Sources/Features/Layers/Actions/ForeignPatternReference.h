#pragma once
// The pattern a Photoshop step names (a pattern overlay, a bevel's texture, a
// pattern fill layer) and one sentence saying whether, and how surely, that
// pattern is in the user's pattern library. The steps themselves are not
// carried over; the sentence is appended to their reasons.
//
// Thread safety: pure functions of their arguments; any thread.
#include "Core/Painting/PatternLibrary.h"

#include <optional>
#include <string>

namespace tavrin::core {
class ForeignObject;
}

namespace tavrin::layers::ForeignPatternReference {

struct Reading {
    /// As the step gives it; empty when it gives none.
    std::string name;
    /// Trimmed of white space and line breaks; empty when the step gives none.
    std::string identifier;
    bool operator==(const Reading&) const = default;
};

/// The "Ptrn" object of `object`: none when it is missing, not an object, or
/// gives neither a name nor an identifier.
std::optional<Reading> read(const core::ForeignObject* object);
/// The pattern of the overlay effect ("patternFill"), directly in `properties`
/// or else inside its "Lefx".
std::optional<Reading> inPatternOverlay(const core::ForeignObject& properties);
/// The texture pattern of bevel and emboss ("ebbl"), looked for alike.
std::optional<Reading> inStyleTexture(const core::ForeignObject& properties);
/// Whether and how the pattern is in `library`, as one localized sentence.
std::string sentence(const Reading& reading, const core::PatternLibrary::Listing& library);

} // namespace tavrin::layers::ForeignPatternReference
