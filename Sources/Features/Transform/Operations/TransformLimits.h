#pragma once
// How far a geometric edit may go: the ranges of the numeric fields of the
// size dialogs and option bars, the checks that a transform or a new canvas
// stays within the coordinate and memory limits, and the memory estimate with
// the one-line explanation the size dialogs show.
//
// The physical memory is passed in (callers take
// core::SystemInfo::physicalMemory()), so a check can be asked for another
// machine's size; it is never trusted beyond this machine's own pixel budget.
//
// Thread safety: pure functions and constants; any thread.
#include "Core/Model/DocumentState.h"
#include "Core/Support/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::transform::TransformLimits {

using core::DocumentLimits::DoubleRange;

/// Largest width or height of a size, in pixels.
inline constexpr std::int64_t maxDimension = 65536;
inline constexpr DoubleRange dimensionRange{1, 65536};
inline constexpr double minScalePercent = 0.1;
inline constexpr double maxScalePercent = 100000;
/// Negative percentages mirror.
inline constexpr DoubleRange scalePercentRange{-100000, 100000};
/// Degrees.
inline constexpr DoubleRange angleRange{-360, 360};
inline constexpr double maxSkewDegrees = 89;
inline constexpr DoubleRange skewDegreesRange{-89, 89};
/// The crop ratio's width and height fields.
inline constexpr DoubleRange ratioRange{0, 300000};
/// Pixels per inch.
inline constexpr DoubleRange resolutionRange{1, 1000000};

/// The larger canvas edge raised to at least 65536, doubled, at most the
/// coordinate limit of 1200000.
double positionLimit(core::PixelSize canvas);
/// −positionLimit … positionLimit.
DoubleRange positionRange(core::PixelSize canvas);
/// The largest pixel count a transform or a new canvas may have: the smaller
/// of physicalMemory / 32 and this machine's own budget.
std::int64_t maxPixels(std::uint64_t physicalMemory);

/// Throws EditError::tooLarge for a non-finite or singular matrix, a result
/// reaching beyond ±1200000 pixels, or more pixels (with a pixel of margin on
/// every side) than `maxPixels`.
void validateTransform(const core::RectF& bounds, const core::AffineTransform& matrix, std::uint64_t physicalMemory);
/// Throws TransformError::invalidSize for an edge outside 1 … 65536, then
/// EditError::tooLarge for more pixels than `maxPixels`.
void validateCanvas(core::PixelSize size, std::uint64_t physicalMemory);
/// The whole pixel edge a field's value names (rounded half away from zero),
/// or nothing when it is not finite or outside 1 … 65536.
std::optional<std::int64_t> edge(double value);

/// What a size change would cost in memory, against the machine and the
/// program's memory budget.
struct MemoryEstimate {
    enum class Status : std::uint8_t { ok, overBudget, exceedsMemory };

    /// Bytes the layers' pixels take now, never negative.
    double documentBytes = 0;
    /// Bytes per canvas pixel of the document, at least 8.
    double bytesPerCanvasPixel = 8;
    double physicalMemory = 0;
    /// The share of physical memory the program may use.
    double budgetBytes = 0;

    MemoryEstimate() = default;
    /// The fraction is clamped: not finite → 0.6, at most 0.1 → 0.1, above 1 → 1.
    MemoryEstimate(double documentBytes, double bytesPerCanvasPixel, std::uint64_t physicalMemory,
                   double budgetFraction);
    /// Sums 8 bytes a pixel of every colour grid's and 2 of every mask grid's
    /// occupied tiles; reads no pixels.
    MemoryEstimate(const core::DocumentState& state, double budgetFraction, std::uint64_t physicalMemory);

    /// The document resampled to `size`.
    double imageSizeBytes(core::PixelSize size) const;
    /// The canvas changed from `original` to `size`; a filled new area costs 8 bytes a pixel.
    double canvasSizeBytes(core::PixelSize size, core::PixelSize original, bool filled) const;
    /// exceedsMemory above the physical memory (or not finite), overBudget
    /// above the budget, ok otherwise; a count equal to a limit is within it.
    Status status(double bytes) const;

    bool operator==(const MemoryEstimate&) const = default;
};

/// "Memory required: about …", with the reason appended when the status is
/// not ok. Byte counts are written in multiples of 1024.
std::string memoryText(double bytes, MemoryEstimate::Status status, const MemoryEstimate& estimate);
/// A byte count as the memory line writes it ("Zero KB", "512 bytes",
/// "13 KB", "1.5 MB", "2.25 GB"): the largest unit of 1024 that keeps the
/// number at least 1, KB without decimals, MB with one, larger units with
/// two, trailing zeros dropped.
std::string memoryCount(std::int64_t bytes);

} // namespace tavrin::transform::TransformLimits
