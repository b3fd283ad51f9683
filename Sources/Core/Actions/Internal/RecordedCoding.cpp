#include "Core/Actions/Internal/RecordedCoding.h"

namespace tavrin::core::recorded {

std::string unionCase(const Json& j, std::initializer_list<std::string_view> caseKeys)
{
    if (!j.is_object())
        throw DecodingError::typeMismatch({}, "a keyed container");
    std::string found;
    int count = 0;
    for (std::string_view key : caseKeys) {
        if (j.contains(std::string(key))) {
            ++count;
            found = std::string(key);
        }
    }
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    return found;
}

const Json& unionPayload(const Json& j, const std::string& key)
{
    const Json& payload = j.at(key);
    if (!payload.is_object())
        throw DecodingError::typeMismatch({}, "a keyed container").inside(key);
    return payload;
}

std::optional<std::string> optionalString(const Json& j, const std::string& key)
{
    if (const Json* v = json::optional(j, key))
        return json::toString(*v, key);
    return std::nullopt;
}

} // namespace tavrin::core::recorded
