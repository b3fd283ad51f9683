#pragma once
// Photoshop pattern files (.pat, "8BPT" version 1): grey and RGB patterns as
// premultiplied RGBA images for the pattern library, with a reason counted
// for every pattern left out. Only a wrong file header fails the file;
// decoded pixels are bounded by 64 bytes per file byte (64 MiB … 1 GiB).
//
// Thread safety: stateless; any thread.
#include "Core/Painting/PatternLibrary.h"
#include "Core/Support/CoreStrings.h"
#include "Features/Paint/Photoshop/PSByteReader.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tavrin::paint {

enum class PATSkipReason : std::uint8_t {
    indexedColor, unknownMode, implausibleSize, overBudget, missingChannels, unsupportedCompression,
    unreadableEntry, truncated
};
inline constexpr std::array<PATSkipReason, 8> allPATSkipReasons = {
    PATSkipReason::indexedColor,    PATSkipReason::unknownMode,           PATSkipReason::implausibleSize,
    PATSkipReason::overBudget,      PATSkipReason::missingChannels,       PATSkipReason::unsupportedCompression,
    PATSkipReason::unreadableEntry, PATSkipReason::truncated};
std::string_view rawValue(PATSkipReason reason);
/// The reason's text (table "Paint").
core::LocalizedString text(PATSkipReason reason);

struct PATContents {
    std::string version = "1";
    std::vector<core::PatternLibrary::ImportedPattern> patterns;
    std::map<PATSkipReason, std::int64_t> skipped;
    bool wasTruncated = false;  ///< the file ended before all announced patterns
    std::map<std::int64_t, std::int64_t> modeCounts;  ///< image mode (1 or 3) → patterns read
    std::int64_t rgbaBytes = 0;
    std::int64_t largestEdge = 0;

    void skip(PATSkipReason reason, std::int64_t count = 1) { skipped[reason] += count; }
    std::int64_t skippedCount(PATSkipReason reason) const
    {
        const auto it = skipped.find(reason);
        return it == skipped.end() ? 0 : it->second;
    }
};

namespace PATReader {
/// Throws PSReadError when the file header is not acceptable.
PATContents read(std::span<const std::uint8_t> data);
/// 64 × the file size, at least 64 MiB, at most 1 GiB.
std::int64_t pixelBudget(std::int64_t fileSize);
} // namespace PATReader

} // namespace tavrin::paint
