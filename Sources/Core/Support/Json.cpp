#include "Core/Support/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tavrin::core {

DecodingError DecodingError::keyNotFound(const std::string& key)
{
    return {Kind::keyNotFound, "No value associated with key \"" + key + "\"."};
}

DecodingError DecodingError::typeMismatch(const std::string& key, const char* expected)
{
    std::string where = key.empty() ? std::string("a value") : "the value of \"" + key + "\"";
    return {Kind::typeMismatch, "Expected to decode " + std::string(expected) + " but found another type for " + where + "."};
}

DecodingError DecodingError::dataCorrupted(const std::string& description)
{
    return {Kind::dataCorrupted, "The data couldn’t be read because it isn’t in the correct format. " + description};
}

DecodingError DecodingError::inside(const std::string& component) const
{
    DecodingError outer = *this;
    if (codingPath_.empty())
        outer.codingPath_ = component;
    else if (codingPath_.front() == '[')
        outer.codingPath_ = component + codingPath_;
    else
        outer.codingPath_ = component + "." + codingPath_;
    return outer;
}

namespace json {

const Json& require(const Json& j, const std::string& key)
{
    if (!j.is_object()) throw DecodingError::typeMismatch(key, "a keyed container");
    auto it = j.find(key);
    if (it == j.end()) throw DecodingError::keyNotFound(key);
    if (it->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, "Value of \"" + key + "\" is null.");
    return *it;
}

const Json* optional(const Json& j, const std::string& key)
{
    if (!j.is_object()) throw DecodingError::typeMismatch(key, "a keyed container");
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

std::int64_t toInt64(const Json& v, const std::string& key)
{
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw DecodingError::dataCorrupted("Number does not fit in Int64" + (key.empty() ? "" : " for \"" + key + "\"") + ".");
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        // A whole number written with a fraction part (13.0) is still an integer.
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return std::int64_t(d);
        throw DecodingError::dataCorrupted("Number " + v.dump() + " is not representable in Int64" + (key.empty() ? "" : " for \"" + key + "\"") + ".");
    }
    throw DecodingError::typeMismatch(key, "an integer");
}

std::int32_t toInt32(const Json& v, const std::string& key)
{
    std::int64_t x = toInt64(v, key);
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
        throw DecodingError::dataCorrupted("Number " + std::to_string(x) + " does not fit in Int32" + (key.empty() ? "" : " for \"" + key + "\"") + ".");
    return std::int32_t(x);
}

double toDouble(const Json& v, const std::string& key)
{
    if (!v.is_number()) throw DecodingError::typeMismatch(key, "a number");
    return v.get<double>();
}

float toFloat(const Json& v, const std::string& key)
{
    if (!v.is_number()) throw DecodingError::typeMismatch(key, "a number");
    double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        throw DecodingError::dataCorrupted("Number " + v.dump() + " does not fit in Float" + (key.empty() ? "" : " for \"" + key + "\"") + ".");
    return float(d);
}

bool toBool(const Json& v, const std::string& key)
{
    if (!v.is_boolean()) throw DecodingError::typeMismatch(key, "a Bool");
    return v.get<bool>();
}

std::string toString(const Json& v, const std::string& key)
{
    if (!v.is_string()) throw DecodingError::typeMismatch(key, "a String");
    return v.get<std::string>();
}

Json number(double v)
{
    if (!std::isfinite(v)) throw EncodingError("Unable to encode a non-finite number in JSON.");
    if (v == std::trunc(v) && std::fabs(v) < 9.0e18) return Json(std::int64_t(v));
    return Json(v);
}

Json number(float v)
{
    if (!std::isfinite(v)) throw EncodingError("Unable to encode a non-finite number in JSON.");
    if (v == std::trunc(v) && std::fabs(v) < 9.0e18f) return Json(std::int64_t(v));
    // The double nearest to the float's shortest decimal prints as that decimal.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return Json(d);
}

std::string dump(const Json& j) { return j.dump(); }

Json parse(const std::string& text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers beyond a double's range.
        throw DecodingError::dataCorrupted(std::string("The given data was not valid JSON. ") + e.what());
    }
}

} // namespace json
} // namespace tavrin::core
