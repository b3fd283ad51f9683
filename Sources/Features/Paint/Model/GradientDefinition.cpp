#include "Features/Paint/Model/GradientDefinition.h"

#include "Core/Support/Json.h"
#include "Features/Paint/PaintStrings.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tavrin::paint {

namespace {

double gradientLocation(double v)
{
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

double gradientMidpoint(double v)
{
    if (!std::isfinite(v)) return 0.5;
    return std::clamp(v, 0.05, 0.95);
}

template <class Stop>
void sortStopsByLocation(std::vector<Stop>& stops)
{
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

/// The value of the stops at `t` (stops taken in list order), nothing without stops.
template <class Stop, class Value, class Blend>
auto interpolateStops(const std::vector<Stop>& stops, double t, Value&& value, Blend&& blend)
    -> std::optional<decltype(value(stops.front()))>
{
    using Result = decltype(value(stops.front()));
    const std::size_t n = stops.size();
    if (n == 0) return std::nullopt;
    if (t <= stops.front().location) return Result(value(stops.front()));
    if (t >= stops.back().location) return Result(value(stops.back()));
    std::size_t j = 0;
    while (j + 1 < n - 1 && stops[j + 1].location < t) ++j;
    const double a = stops[j].location, b = stops[j + 1].location;
    if (!(a < b)) return Result(value(stops[j + 1]));
    double f = (t - a) / (b - a);
    const double m = stops[j].midpoint;
    // The midpoint moves the half-way point of the blend: a piecewise linear
    // remap sending the stop to 0, the midpoint to 0.5 and the next stop to 1.
    if (m > 0 && m < 1 && std::abs(m - 0.5) > 0.000001) f = f <= m ? 0.5 * f / m : 0.5 + 0.5 * (f - m) / (1 - m);
    const double w = f <= 0 ? 0.0 : (f > 1 ? 1.0 : f);
    return Result(blend(value(stops[j]), value(stops[j + 1]), w));
}

} // namespace

GradientColorStop::GradientColorStop(double location, double midpoint, core::RGBAColor color)
    : location(gradientLocation(location)), midpoint(gradientMidpoint(midpoint)), color(color)
{
}

GradientAlphaStop::GradientAlphaStop(double location, double midpoint, double opacity)
    : location(gradientLocation(location)), midpoint(gradientMidpoint(midpoint)),
      opacity(std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0)
{
}

GradientDefinition::GradientDefinition(const core::Uuid& id, std::string_view name,
                                       std::vector<GradientColorStop> colorStops,
                                       std::vector<GradientAlphaStop> alphaStops, bool usesForegroundColor,
                                       bool usesBackgroundColor)
    : id(id), name(sanitized(name)), colorStops(std::move(colorStops)), alphaStops(std::move(alphaStops)),
      usesForegroundColor(usesForegroundColor), usesBackgroundColor(usesBackgroundColor)
{
    sortStopsByLocation(this->colorStops);
    if (this->colorStops.empty()) this->colorStops.emplace_back(0.0, 0.5, core::RGBAColor::black);
    sortStopsByLocation(this->alphaStops);
}

std::string GradientDefinition::sanitized(std::string_view name)
{
    constexpr qsizetype maxCharacters = 200;
    std::string_view text = name;
    if (text.starts_with("$$$/")) {
        if (const std::size_t equals = text.find('='); equals != std::string_view::npos) text = text.substr(equals + 1);
    }
    const QString input = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::u32string kept;
    kept.reserve(std::size_t(input.size()));
    for (const uint code : input.toUcs4()) {
        const QChar::Category category = QChar::category(char32_t(code));
        if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
        kept.push_back(char32_t(code));
    }
    // QString::trimmed trims white space of category Z and U+0009 … U+000D, U+0085.
    QString cleaned = QString::fromUcs4(kept.data(), qsizetype(kept.size())).trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    while (count < maxCharacters && graphemes.toNextBoundary() != -1) ++count;
    if (count == maxCharacters && graphemes.position() < cleaned.size()) cleaned.truncate(graphemes.position());
    if (cleaned.isEmpty()) return PaintStrings::s("paint.gradient.unnamed", "Untitled gradient");
    return cleaned.toStdString();
}

core::RGBAColor GradientDefinition::colorAt(double position, const core::RGBAColor& foreground,
                                            const core::RGBAColor&) const
{
    double p = position;
    if (std::isnan(p) || p == INFINITY) p = 0;
    p = p <= 0 ? 0.0 : (p > 1 ? 1.0 : p);

    struct Rgb {
        float r, g, b;
    };
    const std::optional<Rgb> rgb = interpolateStops(
        colorStops, p, [](const GradientColorStop& s) { return Rgb{s.color.r, s.color.g, s.color.b}; },
        [](const Rgb& a, const Rgb& b, double weight) {
            const auto w = float(weight);
            return Rgb{a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
        });
    const Rgb colour = rgb ? *rgb : Rgb{foreground.r, foreground.g, foreground.b};

    float alpha = 1;
    if (const std::optional<double> opacity = interpolateStops(
            alphaStops, p, [](const GradientAlphaStop& s) { return s.opacity; },
            [](double a, double b, double w) { return a + w * (b - a); })) {
        const double o = *opacity <= 0 ? 0.0 : (*opacity > 1 ? 1.0 : *opacity);
        alpha = float(o);
    }
    return {colour.r, colour.g, colour.b, alpha};
}

// ------------------------------------------------------------ coding

void to_json(core::Json& j, const GradientColorStop& v)
{
    core::Json out = core::Json::object();
    out["location"] = core::json::number(v.location);
    out["midpoint"] = core::json::number(v.midpoint);
    out["color"] = v.color;
    j = std::move(out);
}

void from_json(const core::Json& j, GradientColorStop& v)
{
    GradientColorStop s;
    s.location = core::json::dbl(j, "location");
    s.midpoint = core::json::dbl(j, "midpoint");
    s.color = core::json::require(j, "color").get<core::RGBAColor>();
    v = s;
}

void to_json(core::Json& j, const GradientAlphaStop& v)
{
    core::Json out = core::Json::object();
    out["location"] = core::json::number(v.location);
    out["midpoint"] = core::json::number(v.midpoint);
    out["opacity"] = core::json::number(v.opacity);
    j = std::move(out);
}

void from_json(const core::Json& j, GradientAlphaStop& v)
{
    GradientAlphaStop s;
    s.location = core::json::dbl(j, "location");
    s.midpoint = core::json::dbl(j, "midpoint");
    s.opacity = core::json::dbl(j, "opacity");
    v = s;
}

namespace {

template <class Stop>
std::vector<Stop> decodedStops(const core::Json& j, const std::string& key)
{
    const core::Json& list = core::json::require(j, key);
    if (!list.is_array()) throw core::DecodingError::typeMismatch(key, "an Array");
    std::vector<Stop> stops;
    stops.reserve(list.size());
    for (const core::Json& s : list) stops.push_back(s.get<Stop>());
    return stops;
}

} // namespace

void to_json(core::Json& j, const GradientDefinition& v)
{
    core::Json out = core::Json::object();
    out["id"] = core::uuidString(v.id);
    out["name"] = v.name;
    out["colorStops"] = v.colorStops;
    out["alphaStops"] = v.alphaStops;
    out["usesForegroundColor"] = v.usesForegroundColor;
    out["usesBackgroundColor"] = v.usesBackgroundColor;
    j = std::move(out);
}

void from_json(const core::Json& j, GradientDefinition& v)
{
    GradientDefinition d;
    const std::optional<core::Uuid> id = core::Uuid::parse(core::json::string(j, "id"));
    if (!id) throw core::DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    d.id = *id;
    d.name = core::json::string(j, "name");
    d.colorStops = decodedStops<GradientColorStop>(j, "colorStops");
    d.alphaStops = decodedStops<GradientAlphaStop>(j, "alphaStops");
    d.usesForegroundColor = core::json::boolean(j, "usesForegroundColor");
    d.usesBackgroundColor = core::json::boolean(j, "usesBackgroundColor");
    v = std::move(d);
}

} // namespace tavrin::paint
