#pragma once
// The user's gradient presets on disk: named sets of gradient definitions,
// one JSON file per set in "local.tavrin/Verlaeufe" of the user's data folder,
// named by the set's id. The library holds no state: every call works on the
// files as they are.
//
// Thread safety: main thread only.
#include "Features/Paint/Model/GradientDefinition.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::paint {

/// A named set of gradients, the unit stored in one file.
struct GradientSet {
    core::Uuid id;
    std::string name;
    std::vector<GradientDefinition> gradients;  ///< in display order
    std::int64_t order = 0;  ///< position among the sets, smaller first

    bool operator==(const GradientSet&) const = default;
};
/// Keys "gradients", "id", "name", "order", all required.
void to_json(core::Json& j, const GradientSet& v);
void from_json(const core::Json& j, GradientSet& v);

namespace GradientLibrary {

inline constexpr std::int64_t formatVersion = 1;

struct Listing {
    std::vector<GradientSet> sets;  ///< by order, then name, then file name
    /// In file-name order: the file name without extension of a file that
    /// could not be read or decoded, the set's name of a newer file.
    std::vector<std::string> skipped;
};

/// "local.tavrin/Verlaeufe" in the user's data folder; nothing is created.
std::filesystem::path userDirectory();
/// Every readable set of the folder; never throws.
Listing list(const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Writes the set's file ("<UPPER-CASE UUID>.json", compact, keys sorted)
/// atomically, creating the folder; answers the file. Throws the file
/// system's or the encoder's error.
std::filesystem::path write(const GradientSet& set, const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Removes the set's file when there is one; throws when removing fails.
void deleteSet(const GradientSet& set, const std::optional<std::filesystem::path>& directory = std::nullopt);

} // namespace GradientLibrary
} // namespace tavrin::paint
