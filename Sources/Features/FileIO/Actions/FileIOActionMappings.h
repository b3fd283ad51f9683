#pragma once
// What becomes of Photoshop's file steps (open, close, save, revert, purge,
// batch, trim, convert to smart object, replace contents) when an action is
// imported: none becomes a command here; each is translated as unsupported
// with a reason shown to the user for that step.
//
// Thread safety: the mappings hold no state; their translations run on any thread.
#include "Core/Extensibility/ForeignMappings.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::fileio {

/// The placed-file path that a "Replace Contents" step records: "txtu", the
/// data's length, a count of UTF-16 units and the units, all little-endian.
struct ForeignPlacedPath {
    std::string marker;  ///< always "txtu"
    std::string path;

    /// None when the data is not a placed path of that form.
    static std::optional<ForeignPlacedPath> make(std::span<const std::uint8_t> data);
    /// A letter (of any script), ":", then "\" or "/" — in user-perceived characters.
    bool isWindowsDrivePath() const;
    /// The unsigned little-endian 32-bit number at `at`; the four bytes must lie in `data`.
    static std::int64_t littleEndian32(std::span<const std::uint8_t> data, std::size_t at);
};

namespace FileIOActionMappings {
/// Registers the nine mappings in their order.
void registerIn(core::FeatureRegistry& registry);
/// The mapping of "placedLayerReplaceContents".
core::ForeignCommandMapping replaceContentsRefusal();
} // namespace FileIOActionMappings

} // namespace tavrin::fileio
