#pragma once
// A typed, versioned payload that features store inside the shared model
// without the core knowing its shape: content and adjustment layer payloads,
// layer styles, layer extension records, metadata records, parameters of
// recorded steps.
//
// The payload is the value's JSON text with sorted object keys and canonical
// numbers, so equal values always give equal bytes (payloads are compared and
// hashed by those bytes).
//
// Thread safety: plain value; copy and read on any thread. Each encode or
// decode uses its own state.
#include "Core/Support/CodingErrors.h"
#include "Core/Support/JsonFwd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tavrin::core {

struct OpaqueContent {
    /// Dotted identifier of the kind of payload; selects whoever understands it.
    std::string typeID;
    /// Format version of the payload, chosen by its writer.
    std::int64_t version = 0;
    /// The value as JSON text (bytes) with sorted keys.
    std::string payload;

    OpaqueContent() = default;
    OpaqueContent(std::string typeID, std::int64_t version, std::string payload)
        : typeID(std::move(typeID)), version(version), payload(std::move(payload)) {}

    /// Encodes `value` (through its `to_json`) as the payload. Throws
    /// EncodingError when the value holds a NaN, an infinity or text that is
    /// not UTF-8; nothing is built then. (J only defers the use of the JSON
    /// type to the caller, which includes Json.h.)
    template <typename T, typename J = Json>
    [[nodiscard]] static OpaqueContent encoding(std::string typeID, std::int64_t version, const T& value)
    {
        return {std::move(typeID), version, canonicalPayload(J(value))};
    }

    /// Decodes the payload into T (through its `from_json`). Looks at neither
    /// `typeID` nor `version`: the caller checks them first. Throws
    /// DecodingError when the payload is not JSON of T's shape.
    template <typename T, typename J = Json>
    [[nodiscard]] T decode() const
    {
        J j;
        parsePayload(payload, j);
        try {
            return j.template get<T>();
        } catch (const typename J::exception& e) {
            throw DecodingError(DecodingError::Kind::typeMismatch, e.what());
        }
    }

    /// The canonical JSON text of `j`: sorted keys, whole-number doubles as
    /// integers. Throws EncodingError for a NaN, an infinity or invalid UTF-8.
    static std::string canonicalPayload(Json j);
    /// Parses `text` into `out`; DecodingError::dataCorrupted when it is not JSON.
    static void parsePayload(const std::string& text, Json& out);

    bool operator==(const OpaqueContent&) const = default;
};

/// Coded as {"typeID", "version", "payload"}; the payload as a Base64 string.
void to_json(Json& j, const OpaqueContent& v);
void from_json(const Json& j, OpaqueContent& v);

/// Base64 text of bytes, and back; decoding refuses text that is not Base64.
std::string base64Encoded(const std::string& bytes);
std::string base64Decoded(const std::string& text, const std::string& key = {});

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::OpaqueContent> {
    std::size_t operator()(const tavrin::core::OpaqueContent& c) const noexcept;
};
