#pragma once
// Strict keyed coding on top of nlohmann::json.
//
// Decoding is as strict as the stored formats need: an integer field refuses
// 2.5 and `true`, a string field refuses a number, and a missing required key
// fails with DecodingError. Encoding writes numbers in canonical form: a float
// as its shortest decimal (0.6f → 0.6), a whole double as an integer (13, not
// 13.0); a NaN or infinity throws EncodingError. Object keys are always sorted
// (nlohmann::json keeps them in a std::map), so equal values give equal bytes.
//
// Thread safety: free functions; use from any thread.
#include "Core/Support/CodingErrors.h"
#include "Core/Support/JsonFwd.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::core {

namespace json {

/// The member `key` of object `j`; throws keyNotFound (or typeMismatch when `j` is no object).
const Json& require(const Json& j, const std::string& key);
/// The member `key`, or nullptr when absent or null.
const Json* optional(const Json& j, const std::string& key);

// Strict conversions of one value; `key` only names the field in the error.
std::int64_t toInt64(const Json& v, const std::string& key = {});
std::int32_t toInt32(const Json& v, const std::string& key = {});
double toDouble(const Json& v, const std::string& key = {});
float toFloat(const Json& v, const std::string& key = {});
bool toBool(const Json& v, const std::string& key = {});
std::string toString(const Json& v, const std::string& key = {});

inline std::int64_t int64(const Json& j, const std::string& key) { return toInt64(require(j, key), key); }
inline std::int32_t int32(const Json& j, const std::string& key) { return toInt32(require(j, key), key); }
inline double dbl(const Json& j, const std::string& key) { return toDouble(require(j, key), key); }
inline float flt(const Json& j, const std::string& key) { return toFloat(require(j, key), key); }
inline bool boolean(const Json& j, const std::string& key) { return toBool(require(j, key), key); }
inline std::string string(const Json& j, const std::string& key) { return toString(require(j, key), key); }

/// Canonical number forms; throw EncodingError for NaN and infinities.
Json number(double v);
Json number(float v);

/// Compact text of `j` (sorted keys, canonical numbers as stored).
std::string dump(const Json& j);
/// Parses text; a syntax error becomes DecodingError::dataCorrupted.
Json parse(const std::string& text);

} // namespace json
} // namespace tavrin::core
