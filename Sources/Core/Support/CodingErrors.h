#pragma once
// The errors of keyed coding: a coded form of the wrong shape, a value with
// no coded form.
//
// Thread safety: plain exception values.
#include "Core/Support/Error.h"

#include <cstdint>
#include <string>

namespace tavrin::core {

/// A coded form that does not have the expected shape.
class DecodingError : public Error {
public:
    enum class Kind : std::uint8_t { keyNotFound, typeMismatch, valueNotFound, dataCorrupted };
    DecodingError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind() const { return kind_; }
    /// Where in the coded form the failure lies ("steps[2].step.command._0"),
    /// as far as the decoder tracked it; empty at the top level. The message
    /// itself stays the bare description.
    const std::string& codingPath() const { return codingPath_; }
    /// The same error, one level further out: `component` ("steps", "[2]")
    /// goes in front of the path.
    DecodingError inside(const std::string& component) const;

    [[nodiscard]] static DecodingError keyNotFound(const std::string& key);
    [[nodiscard]] static DecodingError typeMismatch(const std::string& key, const char* expected);
    [[nodiscard]] static DecodingError dataCorrupted(const std::string& description);

private:
    Kind kind_;
    std::string codingPath_;
};

/// A value that has no coded form (NaN or an infinity).
class EncodingError : public Error {
public:
    using Error::Error;
};

} // namespace tavrin::core
