#pragma once
// The user's swatch sets on disk: named lists of colours, one JSON file per
// set in "local.tavrin/Farbfelder" of the user's data folder, named by the
// set's id. No index and no cache: every call goes to the disk.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::paint {

/// A named list of colours, the unit stored in one file.
struct SwatchSet {
    struct Entry {
        core::Uuid id;
        std::string name;
        core::RGBAColor color;  ///< straight alpha
        std::string space;  ///< the colour space the swatch was defined in, shown as it stands
        bool isApproximate = false;  ///< the colour is a conversion RGB cannot hold exactly

        bool operator==(const Entry&) const = default;
    };

    core::Uuid id;
    std::string name;
    std::vector<Entry> entries;  ///< in the order they were read
    std::int64_t order = 0;  ///< position among the sets, smaller first

    bool operator==(const SwatchSet&) const = default;
};
/// Keys "color", "id", "isApproximate", "name", "space"; and "entries", "id",
/// "name", "order"; all required, other keys ignored.
void to_json(core::Json& j, const SwatchSet::Entry& v);
void from_json(const core::Json& j, SwatchSet::Entry& v);
void to_json(core::Json& j, const SwatchSet& v);
void from_json(const core::Json& j, SwatchSet& v);

namespace SwatchSetLibrary {

inline constexpr std::int64_t formatVersion = 1;

struct Listing {
    std::vector<SwatchSet> sets;  ///< by order, then name, then file name
    /// In file-name order: the file name without extension of a file that
    /// could not be read or decoded, the set's name of a newer file.
    std::vector<std::string> skipped;
};

/// "local.tavrin/Farbfelder" in the user's data folder; nothing is created.
std::filesystem::path userDirectory();
/// Every readable set of the folder; never throws.
Listing list(const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Writes the set's file atomically, creating the folder; answers the file.
/// Throws the file system's or the encoder's error.
std::filesystem::path write(const SwatchSet& set, const std::optional<std::filesystem::path>& directory = std::nullopt);
/// Removes the set's file when there is one; throws when removing fails.
void deleteSet(const SwatchSet& set, const std::optional<std::filesystem::path>& directory = std::nullopt);

} // namespace SwatchSetLibrary
} // namespace tavrin::paint
