#pragma once
// The automatic tone corrections: Auto Tone, Auto Contrast and Auto Color read
// a tone histogram and produce Levels parameters that the caller applies as an
// ordinary Levels adjustment. Each channel is stretched to the levels that
// clip 0.1 % of the counted pixels at each end; Auto Color then bends each
// colour's gamma so that its mean lands on the common mean.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Storage/PixelExport.h"
#include "Features/Effects/Adjustments/LevelsAdjustment.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::effects {

/// Counts per bin of red, green, blue and luma. With n bins, a centred bin i
/// stands for the level i / (n − 1); otherwise bin i covers [i / n, (i + 1) / n).
struct ToneHistogram {
    std::vector<double> red;
    std::vector<double> green;
    std::vector<double> blue;
    std::vector<double> luminance;
    std::int64_t bins = 0;
    bool isCentered = true;

    ToneHistogram() = default;
    /// The core's 256-level histogram, centred bins.
    explicit ToneHistogram(const core::Histogram& histogram);
    /// Pixels as premultiplied RGBA floats (four per pixel); pixels with
    /// alpha at most 0.0001 are not counted. `bins` is at least 1.
    ToneHistogram(const std::vector<float>& pixels, std::int64_t bins);

    /// `rgb` reads the luma counts.
    const std::vector<double>& operator[](ToneChannel channel) const;
};

namespace AutoAdjustments {

enum class Kind : std::uint8_t { tone, contrast, color };
inline constexpr std::array<Kind, 3> allKinds{Kind::tone, Kind::contrast, Kind::color};

/// "Auto Tone", "Auto Contrast", "Auto Color".
core::LocalizedString title(Kind kind);
/// The Levels parameters the kind makes of the histogram.
LevelsParameters parameters(Kind kind, const ToneHistogram& histogram);

inline constexpr double clipFraction = 0.001;
inline constexpr double smallestClipDistance = 2.0 / 255.0;
inline constexpr int gammaSearchSteps = 40;

/// The levels (0 … 1) below and above which `clip` of the counts lie; none
/// for fewer than two bins, no counts, or points closer than 2/255.
std::optional<std::pair<double, double>> clipPoints(const std::vector<double>& counts, double clip, bool isCentered);
/// The mean level of the counts mapped through the channel's input range
/// (and its gamma when `applyGamma`); 0.5 without counts.
double mean(const std::vector<double>& counts, bool isCentered, const LevelsChannel& channel, bool applyGamma);
/// The gamma (0.1 … 9.99, two decimals, exactly 1 near 1) with which the
/// channel's mapped mean reaches `target`.
double gamma(double target, const std::vector<double>& counts, bool isCentered, const LevelsChannel& channel,
             int steps);
/// Red, green and blue stretched to their clip points with gamma 1.
LevelsParameters autoTone(const ToneHistogram& histogram, const LevelsParameters& base);
/// Auto Tone, then each colour's gamma brought to the common mean.
LevelsParameters autoColor(const ToneHistogram& histogram, const LevelsParameters& base);

} // namespace AutoAdjustments

} // namespace tavrin::effects
