#pragma once
// Units in which the user measures the canvas, and the tick layout of a
// ruler. Document coordinates are pixels; the other units go through the
// document's resolution (dpi) or, for percentages, the canvas extent along
// the measured axis (width for horizontal measures and vertical guides,
// height for vertical measures and horizontal guides).
//
// Thread safety: plain values and pure functions; any thread.
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

enum class RulerUnit : std::uint8_t { pixels, percent, inches, centimeters, millimeters, points };

extern const std::array<RulerUnit, 6> allRulerUnits;

/// The raw value ("pixels", "percent", …), which is also the unit's id.
std::string_view rawValue(RulerUnit unit);
/// The unit of a raw value; nullopt for any other text.
std::optional<RulerUnit> rulerUnitFromRawValue(std::string_view raw);
LocalizedString title(RulerUnit unit);
/// "px", "%", "in", "cm", "mm", "pt".
std::string_view abbreviation(RulerUnit unit);
/// Digits after the decimal separator when a length in the unit is shown.
int fractionDigits(RulerUnit unit);
/// The unit's step size.
double step(RulerUnit unit);

/// Document pixels per unit. A dpi that is not positive and finite counts
/// as 72; an extent of 1 or less as 1; a result that is not positive and
/// finite becomes 1.
double pixelsPerUnit(RulerUnit unit, double dpi, double extent);
/// value × pixels per unit, unrounded.
double pixelsFromValue(RulerUnit unit, double value, double dpi, double extent);
/// pixels ÷ pixels per unit, unrounded.
double valueFromPixels(RulerUnit unit, double pixels, double dpi, double extent);
/// A pixel length in the unit for display, in the current locale, with
/// `fractionDigits` digits, a blank and the abbreviation: "12.50 cm".
std::string format(RulerUnit unit, double pixels, double dpi, double extent);

/// Coded as the raw value.
void to_json(Json& j, RulerUnit v);
void from_json(const Json& j, RulerUnit& v);

/// Where a ruler puts its ticks and what its labels say, for one unit and zoom.
struct RulerScale {
    /// View points: labels are at least this far apart.
    static constexpr double minLabelSpacing = 64;
    /// View points: minor ticks are shown only when at least this far apart.
    static constexpr double minMinorSpacing = 4;

    RulerUnit unit = RulerUnit::pixels;
    /// Document pixels per unit; positive and finite.
    double pixelsPerUnit = 1;
    /// View points per document pixel; 1 when the given value was not positive and finite.
    double pointsPerPixel = 1;
    /// Distance between labelled major ticks, in units.
    double majorStepInUnits = 1;
    /// Minor intervals per major interval; 1 means no minor ticks.
    int minorTicks = 1;

    RulerScale(RulerUnit unit, double dpi, double extent, double pointsPerPixel);

    double majorStepInPixels() const { return majorStepInUnits * pixelsPerUnit; }
    double minorStepInPixels() const { return majorStepInPixels() / (minorTicks > 1 ? minorTicks : 1); }

    struct LabelFormat {
        /// A C format such as "%.1f".
        std::string format;
        /// The unit value at the pixel, snapped to the nearest major step; never −0.
        double argument = 0;
        bool operator==(const LabelFormat&) const = default;
    };
    LabelFormat labelFormat(double pixel) const;
    /// The label text; a point is the decimal separator whatever the locale.
    std::string label(double pixel) const;

    struct Tick {
        double position = 0;  // document pixels
        bool isMajor = false;
        bool operator==(const Tick&) const = default;
    };
    /// The ticks in from … to (both included), multiples of the minor step
    /// counted from pixel 0, ascending, at most `limit` of them.
    std::vector<Tick> ticks(double from, double to, int limit) const;

    bool operator==(const RulerScale&) const = default;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RulerScale> {
    std::size_t operator()(const tavrin::core::RulerScale& v) const noexcept;
};
