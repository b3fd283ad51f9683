#include "Core/Actions/RecordedNewDocument.h"

#include "Core/Actions/Internal/RecordedCoding.h"
#include "Core/Support/UnicodeText.h"

namespace tavrin::core {

CanvasInfo RecordedNewDocument::canvas() const
{
    return CanvasInfo(size, profile.value_or(ColorProfile::sRGB()), dpi);
}

std::optional<RGBAColor> RecordedNewDocument::background(const ColorState& colors) const
{
    switch (fill) {
    case Fill::white: return RGBAColor(1, 1, 1, 1);
    case Fill::backgroundColor: return colors.background();
    case Fill::transparent: return std::nullopt;
    }
    return std::nullopt;
}

bool RecordedNewDocument::operator==(const RecordedNewDocument& o) const
{
    const bool namesEqual = name.has_value() == o.name.has_value() && (!name || canonicallyEqual(*name, *o.name));
    return size == o.size && dpi == o.dpi && fill == o.fill && namesEqual && profile == o.profile;
}

std::string_view rawValue(RecordedNewDocument::Fill fill)
{
    switch (fill) {
    case RecordedNewDocument::Fill::white: return "white";
    case RecordedNewDocument::Fill::backgroundColor: return "backgroundColor";
    case RecordedNewDocument::Fill::transparent: return "transparent";
    }
    return "white";
}

std::optional<RecordedNewDocument::Fill> newDocumentFillFromRawValue(std::string_view raw)
{
    if (raw == "white") return RecordedNewDocument::Fill::white;
    if (raw == "backgroundColor") return RecordedNewDocument::Fill::backgroundColor;
    if (raw == "transparent") return RecordedNewDocument::Fill::transparent;
    return std::nullopt;
}

void to_json(Json& j, const RecordedNewDocument& v)
{
    j = Json{{"size", Json(v.size)}, {"dpi", json::number(v.dpi)}, {"fill", std::string(rawValue(v.fill))}};
    if (v.name) j["name"] = *v.name;
    if (v.profile) j["profile"] = Json(*v.profile);
}

void from_json(const Json& j, RecordedNewDocument& v)
{
    using recorded::inside;
    RecordedNewDocument out;
    out.size = inside("size", [&] { return json::require(j, "size").get<PixelSize>(); });
    out.dpi = json::dbl(j, "dpi");
    const std::string fill = json::string(j, "fill");
    auto parsed = newDocumentFillFromRawValue(fill);
    if (!parsed)
        throw DecodingError::dataCorrupted("Cannot initialize Fill from invalid String value " + fill + ".").inside("fill");
    out.fill = *parsed;
    out.name = recorded::optionalString(j, "name");
    if (const Json* profile = json::optional(j, "profile"))
        out.profile = inside("profile", [&] { return profile->get<ColorProfile>(); });
    v = std::move(out);
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::RecordedNewDocument>::operator()(const tavrin::core::RecordedNewDocument& v) const noexcept
{
    std::size_t h = std::hash<tavrin::core::PixelSize>{}(v.size);
    h = h * 1000003u ^ std::hash<double>{}(v.dpi);
    h = h * 1000003u ^ std::size_t(v.fill);
    h = h * 1000003u ^ (v.name ? 1u + tavrin::core::canonicalHash(*v.name) : 0u);
    h = h * 1000003u ^ (v.profile ? 1u + std::hash<tavrin::core::ColorProfile>{}(*v.profile) : 0u);
    return h;
}
