#include "Core/Extensibility/InputEvents.h"

namespace tavrin::core {

void to_json(Json& j, const PointerSample& v)
{
    Json out = Json::object();
    out["location"] = Json::array({json::number(v.location.x), json::number(v.location.y)});
    out["timestamp"] = json::number(v.timestamp);
    out["pressure"] = json::number(v.pressure);
    out["tilt"] = Json::array({json::number(v.tilt.x), json::number(v.tilt.y)});
    out["rotation"] = json::number(v.rotation);
    out["tangentialPressure"] = json::number(v.tangentialPressure);
    // Assigned only when whole: a throw above, inside the JSON value the
    // caller is still constructing, would otherwise leak what was built.
    j = std::move(out);
}

namespace {

template <typename T, typename Convert>
std::pair<T, T> pair(const Json& j, const std::string& key, Convert convert)
{
    const Json& value = json::require(j, key);
    if (!value.is_array() || value.size() != 2) throw DecodingError::typeMismatch(key, "array of two numbers");
    return {convert(value[0], key), convert(value[1], key)};
}

} // namespace

void from_json(const Json& j, PointerSample& v)
{
    const auto [x, y] = pair<double>(j, "location", json::toDouble);
    const auto [tx, ty] = pair<float>(j, "tilt", json::toFloat);
    v.location = {x, y};
    v.timestamp = json::dbl(j, "timestamp");
    v.pressure = json::flt(j, "pressure");
    v.tilt = {tx, ty};
    v.rotation = json::flt(j, "rotation");
    v.tangentialPressure = json::flt(j, "tangentialPressure");
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::PointerSample>::operator()(const tavrin::core::PointerSample& s) const noexcept
{
    // Adding 0.0 turns −0 into +0, so equal samples hash alike.
    std::size_t h = 0;
    auto mix = [&h](auto value) { h = h * 1000003u ^ std::hash<decltype(value)>()(value + decltype(value)(0)); };
    mix(s.location.x);
    mix(s.location.y);
    mix(s.timestamp);
    mix(s.pressure);
    mix(s.tilt.x);
    mix(s.tilt.y);
    mix(s.rotation);
    mix(s.tangentialPressure);
    return h;
}
