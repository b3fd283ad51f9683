#include "Core/Model/CanvasInfo.h"
#include "Core/Support/Json.h"

namespace tavrin::core {

void to_json(Json& j, const CanvasInfo& v)
{
    j = Json{{"size", v.size}, {"profile", v.profile}, {"dpi", json::number(v.dpi)}};
}

void from_json(const Json& j, CanvasInfo& v)
{
    CanvasInfo result;
    result.size = json::require(j, "size").get<PixelSize>();
    result.profile = json::require(j, "profile").get<ColorProfile>();
    result.dpi = json::dbl(j, "dpi");
    v = std::move(result);
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::CanvasInfo>::operator()(const tavrin::core::CanvasInfo& v) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(v.size.width);
    h = h * 1000003u ^ std::hash<std::int64_t>{}(v.size.height);
    h = h * 1000003u ^ std::hash<tavrin::core::ColorProfile>{}(v.profile);
    return h * 1000003u ^ std::hash<double>{}(v.dpi == 0 ? 0.0 : v.dpi);
}
