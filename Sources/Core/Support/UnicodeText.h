#pragma once
// Text comparison by Unicode canonical equivalence: a precomposed "é" and an
// "e" followed by a combining acute accent are the same text; case still
// matters. Stored names (layer names, action names) come from many keyboards
// and file systems, so they are compared this way.
//
// Thread safety: free functions; use from any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::core {

/// The canonical composition (NFC) of UTF-8 text. Plain ASCII comes back as it is.
std::string canonicalComposition(std::string_view text);
/// Whether two UTF-8 texts are canonically equivalent (case-sensitive).
bool canonicallyEqual(std::string_view a, std::string_view b);
/// A hash of the text that agrees with `canonicallyEqual`.
std::size_t canonicalHash(std::string_view text);

} // namespace tavrin::core
