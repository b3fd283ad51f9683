#include "Core/Model/Guides.h"
#include "Core/Support/Json.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tavrin::core {

const std::array<GuideAxis, 2> allGuideAxes{GuideAxis::horizontal, GuideAxis::vertical};

std::string_view rawValue(GuideAxis axis) { return axis == GuideAxis::horizontal ? "horizontal" : "vertical"; }

std::optional<GuideAxis> guideAxisFromRawValue(std::string_view raw)
{
    if (raw == "horizontal") return GuideAxis::horizontal;
    if (raw == "vertical") return GuideAxis::vertical;
    return std::nullopt;
}

LocalizedString title(GuideAxis axis)
{
    return axis == GuideAxis::horizontal ? CoreStrings::r("guide.axis.horizontal", "Horizontal")
                                         : CoreStrings::r("guide.axis.vertical", "Vertical");
}

namespace {
std::string lowerCasedTitle(GuideAxis axis)
{
    return QString::fromStdString(title(axis).resolved()).toLower().toStdString();
}
} // namespace

bool Guide::isWithinLimits() const
{
    return std::isfinite(position) && std::fabs(position) <= double(DocumentLimits::maxCoordinate);
}

std::string Guide::accessibilityDescription() const
{
    // Halves round away from zero; a position beyond the 64-bit range (only
    // possible outside the limits) is clamped rather than overflowing.
    double rounded = std::round(position);
    std::int64_t pixels = 0;
    if (std::isfinite(rounded))
        pixels = rounded >= 9.2e18 ? INT64_MAX : rounded <= -9.2e18 ? INT64_MIN : std::int64_t(rounded);
    return formatted(CoreStrings::s("guide.accessibility", "Guide, %@, %lld px"), {lowerCasedTitle(axis), pixels});
}

std::string Guide::accessibilityDescription(RulerUnit unit, const CanvasInfo& canvas) const
{
    if (unit == RulerUnit::pixels) return accessibilityDescription();
    double extent = double(axis == GuideAxis::vertical ? canvas.size.width : canvas.size.height);
    return formatted(CoreStrings::s("guide.accessibility.unit", "Guide, %@, %@"),
                     {lowerCasedTitle(axis), format(unit, position, canvas.dpi, extent)});
}

void to_json(Json& j, GuideAxis v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, GuideAxis& v)
{
    auto raw = json::toString(j, "axis");
    auto axis = guideAxisFromRawValue(raw);
    if (!axis) throw DecodingError::dataCorrupted("Cannot initialize GuideAxis from invalid String value " + raw + ".");
    v = *axis;
}

void to_json(Json& j, const Guide& v)
{
    j = Json{{"id", uuidString(v.id)}, {"axis", v.axis}, {"position", json::number(v.position)}};
}

void from_json(const Json& j, Guide& v)
{
    auto text = json::string(j, "id");
    auto id = parseUuid(text);
    if (!id) throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    Guide result;
    result.id = *id;
    result.axis = json::require(j, "axis").get<GuideAxis>();
    result.position = json::dbl(j, "position");
    v = result;
}

std::string GuideLimits::sanitizedName(const std::string& name)
{
    // Counted in grapheme clusters, so an emoji or a letter with its accents is one character.
    if (name.size() <= std::size_t(maxChannelNameLength)) return name;  // fewer bytes than characters allowed
    QString text = QString::fromStdString(name);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::int64_t count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() != -1) {
        ++count;
        if (count == maxChannelNameLength) cut = finder.position();
        if (count > maxChannelNameLength) return text.left(cut).toStdString();
    }
    return name;
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::Guide>::operator()(const tavrin::core::Guide& v) const noexcept
{
    std::size_t h = qHash(v.id);
    h = h * 1000003u ^ std::size_t(v.axis);
    return h * 1000003u ^ std::hash<double>{}(v.position == 0 ? 0.0 : v.position);
}
