#pragma once
// Photoshop brush files (.abr): the legacy layouts of versions 1 and 2 and
// the block layout of versions 6, 9 and 10, read into 8-bit coverage samples
// and brush presets (pairs of descriptors). A file that is not a brush file
// is refused; damage inside a readable file is counted and reading goes on.
// Decoded coverage is bounded by 64 bytes per file byte (64 MiB … 4 GiB).
//
// Thread safety: stateless; any thread.
#include "Features/Paint/Photoshop/PSDescriptor.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavrin::paint {

struct ABRSample {
    std::string guid;  ///< key in a block-layout file; empty for legacy samples
    std::optional<std::string> name;  ///< legacy version 2 only
    std::int64_t width = 0;  ///< 0 for a computed sample
    std::int64_t height = 0;
    std::vector<std::uint8_t> coverage;  ///< width × height, rows from the top, 255 = full coverage
    bool wasClipped = false;  ///< packed rows ended early; the missing rows are 0
    std::optional<double> legacySpacingPercent;  ///< legacy files only
    bool isComputed = false;  ///< a legacy brush described by numbers only
};

struct ABRPreset {
    std::string name;
    PSDescriptor brush;  ///< the value of the preset's "Brsh"
    PSDescriptor preset;  ///< the whole preset descriptor
};

struct ABRContents {
    std::string version;  ///< "1", "2", or major.sub such as "6.2"
    std::vector<ABRSample> samples;
    std::vector<ABRPreset> presets;
    std::int64_t failedSamples = 0;
    std::int64_t overBudgetSamples = 0;
    bool wasTruncated = false;
    std::int64_t coverageBytes = 0;

    /// Samples by non-empty guid (pointers into `samples`); the later of two equal guids wins.
    std::unordered_map<std::string, const ABRSample*> samplesByGUID() const;
};

namespace ABRReader {
/// Throws PSReadError for a file too short, of another version or with an
/// implausible legacy count.
ABRContents read(std::span<const std::uint8_t> data);
/// 64 × the file size, at least 64 MiB, at most 4 GiB.
std::int64_t coverageBudget(std::int64_t fileSize);
} // namespace ABRReader

} // namespace tavrin::paint
