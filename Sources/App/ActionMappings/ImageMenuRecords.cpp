#include "App/ActionMappings/ImageMenuActionMappings.h"

#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <nlohmann/json.hpp>

#include <array>

namespace tavrin::app {

using Json = nlohmann::json;
namespace json = core::json;

namespace {

constexpr std::array<const char*, 3> resampleEdgeCases{"pixels", "points", "factor"};

} // namespace

void to_json(Json& j, const ActionApplyImageParameters& v)
{
    j = Json{{"sourceLayer", v.sourceLayer},
             {"calculation", v.calculation == ActionApplyImageParameters::Calculation::add ? "add" : "subtract"},
             {"scale", json::number(v.scale)},
             {"offset", json::number(v.offset)},
             {"invertsSource", v.invertsSource}};
}

void from_json(const Json& j, ActionApplyImageParameters& v)
{
    ActionApplyImageParameters out;
    out.sourceLayer = json::string(j, "sourceLayer");
    const std::string calculation = json::string(j, "calculation");
    if (calculation == "add")
        out.calculation = ActionApplyImageParameters::Calculation::add;
    else if (calculation == "subtract")
        out.calculation = ActionApplyImageParameters::Calculation::subtract;
    else
        throw core::DecodingError(core::DecodingError::Kind::dataCorrupted,
                                  "Cannot initialize Calculation from invalid String value " + calculation);
    out.scale = json::dbl(j, "scale");
    out.offset = json::dbl(j, "offset");
    out.invertsSource = json::boolean(j, "invertsSource");
    v = out;
}

void to_json(Json& j, const ActionConvertModeParameters& v)
{
    j = Json{{"mode", v.mode == ActionConvertModeParameters::Mode::rgb ? "rgb" : "grayscale"}};
}

void from_json(const Json& j, ActionConvertModeParameters& v)
{
    const std::string mode = json::string(j, "mode");
    if (mode == "rgb")
        v.mode = ActionConvertModeParameters::Mode::rgb;
    else if (mode == "grayscale")
        v.mode = ActionConvertModeParameters::Mode::grayscale;
    else
        throw core::DecodingError(core::DecodingError::Kind::dataCorrupted,
                                  "Cannot initialize Mode from invalid String value " + mode);
}

void to_json(Json& j, const ActionImageResampleParameters::Edge& v)
{
    j = Json::object();
    j[resampleEdgeCases[static_cast<std::size_t>(v.kind)]] = Json{{"_0", json::number(v.value)}};
}

void from_json(const Json& j, ActionImageResampleParameters::Edge& v)
{
    std::optional<ActionImageResampleParameters::Edge> found;
    int keys = 0;
    if (j.is_object())
        for (std::size_t i = 0; i < resampleEdgeCases.size(); ++i)
            if (const Json* payload = json::optional(j, resampleEdgeCases[i])) {
                ++keys;
                found = ActionImageResampleParameters::Edge{static_cast<ActionImageResampleParameters::Edge::Kind>(i),
                                                            json::dbl(*payload, "_0")};
            }
    if (keys != 1)
        throw core::DecodingError(core::DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    v = *found;
}

void to_json(Json& j, const ActionImageResampleParameters& v)
{
    j = Json{{"keepsAspectRatio", v.keepsAspectRatio}, {"interpolation", v.interpolation}};
    if (v.width) j["width"] = *v.width;
    if (v.height) j["height"] = *v.height;
    if (v.dpi) j["dpi"] = json::number(*v.dpi);
}

void from_json(const Json& j, ActionImageResampleParameters& v)
{
    ActionImageResampleParameters out;
    out.keepsAspectRatio = json::boolean(j, "keepsAspectRatio");
    out.interpolation = json::string(j, "interpolation");
    if (const Json* width = json::optional(j, "width")) out.width = width->get<ActionImageResampleParameters::Edge>();
    if (const Json* height = json::optional(j, "height")) out.height = height->get<ActionImageResampleParameters::Edge>();
    if (const Json* dpi = json::optional(j, "dpi")) out.dpi = json::toDouble(*dpi, "dpi");
    v = out;
}

} // namespace tavrin::app
