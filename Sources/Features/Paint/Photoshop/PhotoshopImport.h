#pragma once
// The preset import's reading side: which of the chosen files and folders are
// Photoshop preset files, one file read into what it holds, and the running
// totals of one import with their one-line summary.
//
// Thread safety: `PhotoshopImporter` keeps no state and may run on any thread;
// a report is a plain value owned by one thread at a time.
#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/PatternLibrary.h"
#include "Features/Paint/Model/GradientDefinition.h"
#include "Features/Paint/Photoshop/ACOReader.h"
#include "Features/Paint/Photoshop/PATReader.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::paint {

enum class PhotoshopPresetKind : std::uint8_t { brushes, gradients, swatches, patterns };

inline constexpr std::array<PhotoshopPresetKind, 4> allPhotoshopPresetKinds = {
    PhotoshopPresetKind::brushes, PhotoshopPresetKind::gradients, PhotoshopPresetKind::swatches,
    PhotoshopPresetKind::patterns};
/// "abr", "grd", "aco", "pat".
std::string_view rawValue(PhotoshopPresetKind kind);
/// Exactly the four raw values; anything else (also upper case) is none.
std::optional<PhotoshopPresetKind> photoshopPresetKind(std::string_view rawValue);
/// The raw values in case order.
std::vector<std::string> allowedPhotoshopExtensions();

/// What one preset file holds; the fields of other kinds stay empty.
struct PhotoshopParsedFile {
    std::filesystem::path url;
    PhotoshopPresetKind kind = PhotoshopPresetKind::brushes;
    std::string setName;  ///< the file name without its last extension
    std::vector<core::BrushLibrary::ImportedTip> tips;
    std::vector<GradientDefinition> gradients;
    std::vector<PSSwatchColor> swatches;
    std::vector<core::PatternLibrary::ImportedPattern> patterns;
    std::map<PATSkipReason, std::int64_t> skippedPatterns;
    std::map<std::int64_t, std::int64_t> patternModes;
    std::int64_t largestPatternEdge = 0;
    std::int64_t skippedTips = 0;
    std::int64_t skippedNoiseGradients = 0;
    std::string version;
    bool wasTruncated = false;
    std::int64_t clippedTips = 0;
    std::int64_t overBudgetTips = 0;
};

/// One file that could not be imported.
struct PhotoshopImportFailure {
    std::string file;  ///< the file name with its extension
    std::string reason;
    bool operator==(const PhotoshopImportFailure&) const = default;
};

/// The totals of one import run.
struct PhotoshopImportReport {
    std::int64_t filesTotal = 0;
    std::int64_t filesRead = 0;
    std::int64_t brushFiles = 0;
    std::int64_t gradientFiles = 0;
    std::int64_t swatchFiles = 0;
    std::int64_t patternFiles = 0;
    std::int64_t tips = 0;
    std::int64_t approximatedTips = 0;
    std::int64_t skippedTips = 0;
    std::int64_t gradients = 0;
    std::int64_t skippedNoiseGradients = 0;
    std::int64_t swatches = 0;
    std::int64_t approximatedSwatches = 0;
    std::int64_t patterns = 0;
    std::map<PATSkipReason, std::int64_t> skippedPatterns;
    std::map<std::int64_t, std::int64_t> patternModes;
    std::int64_t largestPatternEdge = 0;
    std::vector<PhotoshopImportFailure> failures;
    bool wasCancelled = false;
    double duration = 0;  ///< seconds
    std::map<std::string, std::int64_t> tipsByVersion;
    std::int64_t truncatedFiles = 0;
    std::int64_t clippedTips = 0;
    std::int64_t overBudgetTips = 0;
    std::vector<std::string> fullyApproximatedSets;

    /// Counts a read and committed file in.
    void add(const PhotoshopParsedFile& file);
    std::int64_t skippedPatternsTotal() const;
    /// One line: what came in, joined with " · ", or "Nothing imported".
    std::string summary() const;
};

namespace PhotoshopImporter {

/// A folder scan stops when the list reaches this many files.
inline constexpr std::size_t scanLimit = 5000;
/// Largest file read: 1 GiB.
inline constexpr std::int64_t maxFileBytes = 1'073'741'824;

/// The preset files among the chosen files and folders, sorted by path, each
/// once. Folders are walked without hidden entries and without following
/// links to folders; never fails.
std::vector<std::filesystem::path> scan(const std::vector<std::filesystem::path>& chosen);
/// Reads one preset file with the reader of its kind. Throws PSReadError
/// (notSupported for an unknown extension or anything but a regular file,
/// implausible for a file above 1 GiB or a brush or pattern file that gives
/// nothing) or core::Error for a file that cannot be read.
PhotoshopParsedFile parse(const std::filesystem::path& file);
/// The bytes of a file that may be anything: opened without waiting, refused
/// unless it is a regular file, at most `limit` + 1 bytes read. Throws as `parse`.
std::vector<std::uint8_t> readPresetBytes(const std::filesystem::path& file, std::int64_t limit = maxFileBytes);

} // namespace PhotoshopImporter
} // namespace tavrin::paint
