#pragma once
// Repair of flattened PSD files written by an image encoder: such a file holds
// one full-canvas layer whose channel data can be faulty beside a sound merged
// image. Where the layer's channels differ from the merged image, they are
// rewritten from it, so readers of the layer see the merged pixels. Files of
// any other shape, and sound files, are left untouched.
//
// Thread safety: pure functions; any thread.
#include "Features/FileIO/PSD/PSDRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::fileio::PSDExportRepair {

/// Rewrites the file atomically when it needs and allows a repair; answers
/// whether it did. Throws only when the file cannot be read or written.
bool repairFile(const std::filesystem::path& file);
/// The repaired bytes; none when nothing is to be or can be repaired (a
/// reading error is logged then).
std::optional<std::vector<std::uint8_t>> repaired(std::span<const std::uint8_t> bytes);
/// The repaired bytes or none; throws PSDError for a file cut short or inconsistent.
std::optional<std::vector<std::uint8_t>> rebuild(std::span<const std::uint8_t> bytes);
/// Checks that PackBits rows starting at `start` decode to exactly `width`
/// pixels each; throws PSDError naming the first row that does not.
void validateRows(std::span<const std::uint8_t> bytes, std::span<const std::uint16_t> lengths, std::int64_t start,
                  std::int64_t width);

} // namespace tavrin::fileio::PSDExportRepair
