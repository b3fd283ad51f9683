#pragma once
// What the brush and the pattern library share beside their groups on disk
// (GroupLibrary): where a library lives, the name rule, bounded file reads and
// images decoded within side limits.
//
// Thread safety: free functions without state; use from any thread.
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core::LibraryStorage {

/// The folder named by the environment variable `variable` when it is set and
/// not empty, else `folderName` below "local.tavrin" in the user's data folder.
std::filesystem::path rootFolder(const char* variable, const char* folderName);

/// The library name rule: control and format characters removed, "/" and ":"
/// made "-", white space trimmed, at most 200 characters; an empty result
/// becomes the core text `emptyKey`.
std::string cleanedName(std::string_view name, std::string_view emptyKey, std::string_view emptyDefault);

/// The whole file, or nothing when it cannot be read or is larger than `maxBytes`.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path, std::uint64_t maxBytes);

/// The largest side of a thumbnail: far beyond what any picker shows, and
/// small enough that a wild size never asks for gigabytes.
inline constexpr std::int64_t maxThumbnailSide = 8192;

/// Receives decoded rows as straight 8-bit RGBA; called once per row from the top.
using RowHandler = std::function<void(std::int64_t y, const std::uint8_t* rgba)>;
/// Decodes the first image of `bytes` row by row after checking its stored
/// size against `maxEdge` per side, before any pixel memory exists. `begin`
/// learns the size first and may refuse it (returning false). Answers whether
/// the whole image was decoded.
bool decodeRows(std::span<const std::uint8_t> bytes, std::int64_t maxEdge,
                const std::function<bool(std::int64_t width, std::int64_t height)>& begin, const RowHandler& row);

/// The upper-case text of a UUID and its reading in either case (throws
/// DecodingError for a malformed one).
std::string uuidText(const Uuid& id);
Uuid uuidFromJson(const Json& j, const std::string& key);

} // namespace tavrin::core::LibraryStorage
