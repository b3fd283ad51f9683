#include "Core/Extensibility/WellKnownID.h"

#include <algorithm>

namespace tavrin::core::PackagePrefix {

std::string_view firstPiece(std::string_view text, char separator)
{
    const auto start = text.find_first_not_of(separator);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(separator, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<std::string> owner(std::string_view identifier)
{
    const std::string_view first = firstPiece(identifier, '.');
    if (first.empty()) return std::nullopt;
    if (std::find(all.begin(), all.end(), first) == all.end()) return std::nullopt;
    return std::string(first);
}

} // namespace tavrin::core::PackagePrefix
