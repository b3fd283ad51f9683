#include "Core/Model/RulerUnit.h"
#include "Core/Support/Json.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>

namespace tavrin::core {

namespace {

struct UnitInfo {
    std::string_view raw;
    std::string_view titleKey;
    std::string_view english;
    std::string_view abbreviation;
    int fractionDigits;
    double step;
};

constexpr std::array<UnitInfo, 6> unitTable{{
    {"pixels", "ruler.unit.pixels", "Pixels", "px", 0, 1},
    {"percent", "ruler.unit.percent", "Percent", "%", 0, 1},
    {"inches", "ruler.unit.inches", "Inches", "in", 2, 0.1},
    {"centimeters", "ruler.unit.centimeters", "Centimeters", "cm", 2, 0.1},
    {"millimeters", "ruler.unit.millimeters", "Millimeters", "mm", 1, 0.5},
    {"points", "ruler.unit.points", "Points", "pt", 2, 0.1},
}};

const UnitInfo& info(RulerUnit unit) { return unitTable[std::size_t(unit)]; }

bool isPositiveFinite(double v) { return std::isfinite(v) && v > 0; }

} // namespace

const std::array<RulerUnit, 6> allRulerUnits{RulerUnit::pixels,      RulerUnit::percent,     RulerUnit::inches,
                                             RulerUnit::centimeters, RulerUnit::millimeters, RulerUnit::points};

std::string_view rawValue(RulerUnit unit) { return info(unit).raw; }

std::optional<RulerUnit> rulerUnitFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < unitTable.size(); ++i)
        if (unitTable[i].raw == raw) return RulerUnit(i);
    return std::nullopt;
}

LocalizedString title(RulerUnit unit) { return CoreStrings::r(info(unit).titleKey, info(unit).english); }
std::string_view abbreviation(RulerUnit unit) { return info(unit).abbreviation; }
int fractionDigits(RulerUnit unit) { return info(unit).fractionDigits; }
double step(RulerUnit unit) { return info(unit).step; }

double pixelsPerUnit(RulerUnit unit, double dpi, double extent)
{
    const double d = isPositiveFinite(dpi) ? dpi : 72;
    double result = 1;
    switch (unit) {
    case RulerUnit::pixels: result = 1; break;
    case RulerUnit::percent: result = (extent > 1 ? extent : 1) / 100; break;
    case RulerUnit::inches: result = d; break;
    case RulerUnit::centimeters: result = d / 2.54; break;
    case RulerUnit::millimeters: result = d / 25.4; break;
    case RulerUnit::points: result = d / 72; break;
    }
    return isPositiveFinite(result) ? result : 1;
}

double pixelsFromValue(RulerUnit unit, double value, double dpi, double extent)
{
    return value * pixelsPerUnit(unit, dpi, extent);
}

double valueFromPixels(RulerUnit unit, double pixels, double dpi, double extent)
{
    return pixels / pixelsPerUnit(unit, dpi, extent);
}

std::string format(RulerUnit unit, double pixels, double dpi, double extent)
{
    // A default-made QLocale follows the current default, so changes of the locale show at once.
    QString number = QLocale().toString(valueFromPixels(unit, pixels, dpi, extent), 'f', fractionDigits(unit));
    return number.toStdString() + " " + std::string(abbreviation(unit));
}

void to_json(Json& j, RulerUnit v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, RulerUnit& v)
{
    auto raw = json::toString(j);
    auto unit = rulerUnitFromRawValue(raw);
    if (!unit) throw DecodingError::dataCorrupted("Cannot initialize RulerUnit from invalid String value " + raw + ".");
    v = *unit;
}

// ------------------------------------------------------------ scale

RulerScale::RulerScale(RulerUnit unit, double dpi, double extent, double pointsPerPixel)
    : unit(unit)
{
    const double u = core::pixelsPerUnit(unit, dpi, extent);
    const double p = isPositiveFinite(pointsPerPixel) ? pointsPerPixel : 1;

    // The smallest of 1, 2, 5 times a power of ten whose length on screen is at least 64 points.
    const double f = minLabelSpacing / (p * u);
    double g = 1;
    if (isPositiveFinite(f)) {
        const double b = std::pow(10.0, std::floor(std::log10(f)));
        const double r = f / b;
        const double m = r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10;
        g = b * m;
    }
    double major = unit == RulerUnit::pixels ? std::max(std::round(g), 1.0) : g;

    double mantissa = 1;
    if (isPositiveFinite(major)) mantissa = std::round(major / std::pow(10.0, std::floor(std::log10(major))));
    const int n = mantissa == 1 ? 10 : mantissa == 2 ? 4 : 5;

    this->pixelsPerUnit = u;
    this->pointsPerPixel = p;
    this->majorStepInUnits = major;
    this->minorTicks = (major * u * p) / n >= minMinorSpacing ? n : 1;
}

RulerScale::LabelFormat RulerScale::labelFormat(double pixel) const
{
    int decimals = 0;
    if (!(majorStepInUnits >= 1)) {
        // The small allowance keeps a step of exactly 0.1 at one decimal
        // despite the rounding of log10.
        double d = std::ceil(-std::log10(majorStepInUnits) - 1e-9);
        decimals = std::isfinite(d) ? int(std::clamp(d, 0.0, 4.0)) : 4;
    }
    double argument = majorStepInUnits * std::round(pixel / pixelsPerUnit / majorStepInUnits);
    if (argument == 0 || std::isnan(argument)) argument = 0;
    return {"%." + std::to_string(decimals) + "f", argument};
}

std::string RulerScale::label(double pixel) const
{
    auto [fmt, argument] = labelFormat(pixel);
    const int decimals = fmt[2] - '0';
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, argument, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    std::string text(buffer, result.ptr);
    // A tiny negative value printed with too few digits must not read "-0.00".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::vector<RulerScale::Tick> RulerScale::ticks(double from, double to, int limit) const
{
    std::vector<Tick> result;
    const double major = majorStepInPixels();
    const double s = minorStepInPixels();
    if (!isPositiveFinite(s) || !std::isfinite(from) || !std::isfinite(to) || !(from < to) || limit <= 0) return result;

    double k = std::floor(from / s);
    double x = s * k;
    while (x <= to && result.size() < std::size_t(limit)) {
        if (x >= from) result.push_back({x, std::abs(major * std::round(x / major) - x) < s * 0.125});
        const double next = s * (k + 1);
        // Far from the origin k + 1 may round back to k; stop rather than loop forever.
        if (!(next > x)) break;
        k += 1;
        x = next;
    }
    return result;
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::RulerScale>::operator()(const tavrin::core::RulerScale& v) const noexcept
{
    std::size_t h = std::size_t(v.unit);
    for (double d : {v.pixelsPerUnit, v.pointsPerPixel, v.majorStepInUnits})
        h = h * 1000003u ^ std::hash<double>{}(d == 0 ? 0.0 : d);
    return h * 1000003u ^ std::hash<int>{}(v.minorTicks);
}
