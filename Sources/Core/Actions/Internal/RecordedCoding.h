#pragma once
// Shared pieces of the coded form of recorded actions: tagged unions (an
// object with exactly one case key whose value is an object holding the
// payload), optional keys, identifiers, and locating a decoding failure
// along its coding path.
//
// Thread safety: free functions; use from any thread.
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core::recorded {

/// The one case key of union object `j` among `caseKeys` (other keys are
/// ignored). Throws DecodingError typeMismatch "Invalid number of keys found,
/// expected one." unless exactly one is present.
std::string unionCase(const Json& j, std::initializer_list<std::string_view> caseKeys);

/// The payload object under `key`; a case without payload needs an object too.
const Json& unionPayload(const Json& j, const std::string& key);

/// An optional string key: absent when missing or null.
std::optional<std::string> optionalString(const Json& j, const std::string& key);

/// Runs `decode`; a DecodingError it throws is located one level further in,
/// under `component` ("steps", "[3]").
template <class F>
auto inside(const std::string& component, F&& decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const DecodingError& e) {
        throw e.inside(component);
    }
}

/// "[index]" as a path component.
inline std::string indexComponent(std::size_t index) { return "[" + std::to_string(index) + "]"; }

/// A UUID written in upper case.
template <typename Tag>
std::string uuidText(const Identifier<Tag>& id)
{
    return id.description();
}

/// A UUID read in either case; throws DecodingError on anything else.
template <typename Tag>
Identifier<Tag> identifier(const Json& j, const std::string& key)
{
    auto uuid = Uuid::parse(json::string(j, key));
    if (!uuid)
        throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.").inside(key);
    return Identifier<Tag>(*uuid);
}

} // namespace tavrin::core::recorded
