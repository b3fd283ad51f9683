#pragma once
// The values of a colour range selection: the remembered options, the sampled
// and subtracted colours with their positions, and the flattened description
// the colour mask engine matches against. Positions are document pixels while
// in use and fractions of the canvas inside a recorded step, so that a step
// stays valid on a document of another size.
//
// Thread safety: plain values.
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Selection/Model/SelectionOptions.h"

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::selection {

/// How the colour range sheet shows the match; stored as its raw text.
enum class ColorRangePreviewStyle : std::uint8_t { grayscale, redMask };

std::string_view rawValue(ColorRangePreviewStyle style);
std::optional<ColorRangePreviewStyle> colorRangePreviewStyle(std::string_view raw);

/// The colour range sheet's active eyedropper; never stored.
enum class ColorRangePicker : std::uint8_t { replace, add, subtract };

inline constexpr std::array<ColorRangePicker, 3> allColorRangePickers{ColorRangePicker::replace, ColorRangePicker::add,
                                                                      ColorRangePicker::subtract};
inline constexpr std::array<ColorRangePreviewStyle, 2> allColorRangePreviewStyles{ColorRangePreviewStyle::grayscale,
                                                                                  ColorRangePreviewStyle::redMask};

std::string_view rawValue(ColorRangePicker picker);
std::optional<ColorRangePicker> colorRangePicker(std::string_view raw);
core::LocalizedString title(ColorRangePicker picker);

struct ColorRangeOptions {
    /// Colour distance in steps of 1/255 per channel; used within 0…255.
    std::int64_t tolerance = 40;
    bool invert = false;
    /// Keep only matches near a sample point.
    bool localized = false;
    /// Radius of those clusters in percent of the canvas diagonal; used within 1…100.
    double range = 100;
    ColorRangePreviewStyle preview = ColorRangePreviewStyle::grayscale;
    SelectionModeOption mode = SelectionModeOption::newSelection;

    /// Tolerance within 0…255, range within 1…100 (100 when it is not finite).
    ColorRangeOptions cleaned() const;
    bool operator==(const ColorRangeOptions&) const = default;
};

/// One sampled colour: the sample image's value at the clicked point.
struct ColorSample {
    QUuid id;
    std::array<float, 4> color{0, 0, 0, 0};
    core::PointF point;
    bool operator==(const ColorSample&) const = default;
};

/// What the colour mask engine matches: colours, excluded colours, the
/// tolerance and, for localized clusters, the points and their radius, all in
/// the pixels of the matched image.
struct ColorMaskSpec {
    std::vector<std::array<float, 4>> colors;
    std::vector<std::array<float, 4>> excludedColors;
    std::int64_t tolerance = 0;
    std::vector<core::PointF> points;
    std::optional<double> radius;
    bool operator==(const ColorMaskSpec&) const = default;
};

/// The downscaled copy of the document the sheet samples from.
struct SampleImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    /// Sample pixels per document pixel, at most 1.
    double scale = 1;
    /// Row-major from the top row, four floats per pixel.
    std::vector<std::array<float, 4>> pixels;
    bool operator==(const SampleImage&) const = default;
};

struct ColorRangeParameters {
    ColorRangeOptions options;
    std::vector<ColorSample> samples;
    std::vector<ColorSample> exclusions;

    /// Every point divided by the canvas width and height (a side below 2 counts as 1).
    ColorRangeParameters relative(core::PixelSize canvas) const;
    /// The inverse of `relative`.
    ColorRangeParameters absolute(core::PixelSize canvas) const;
    /// The description for matching an image `scale` times the document size.
    ColorMaskSpec maskSpec(double scale, core::PixelSize canvas) const;
    bool operator==(const ColorRangeParameters&) const = default;
};

void to_json(core::Json& j, ColorRangePreviewStyle v);
void to_json(core::Json& j, const ColorRangeOptions& v);
/// Tolerant: missing keys take their defaults, an unknown preview or mode the
/// first case; a present tolerance, invert, localized or range of the wrong type fails.
void from_json(const core::Json& j, ColorRangeOptions& v);
void to_json(core::Json& j, const ColorSample& v);
void from_json(const core::Json& j, ColorSample& v);
void to_json(core::Json& j, const ColorRangeParameters& v);
void from_json(const core::Json& j, ColorRangeParameters& v);

namespace SelectionSettings {
/// The colour range options confirmed last ("qv.selection.colorRange").
extern const core::SettingKey<ColorRangeOptions> colorRange;
} // namespace SelectionSettings

} // namespace tavrin::selection
