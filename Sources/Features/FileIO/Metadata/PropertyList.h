#pragma once
// Property-list values and our own reader and writer of their binary form
// ("bplist00"), the stored form of a photo's captured metadata.
//
// The reader faces bytes from files and documents of unknown origin: every
// offset, count and size is checked against the data before it is used, nested
// containers are limited in depth, an object that contains itself is refused,
// and nothing is allocated beyond what the data can hold.
//
// Thread safety: plain values and pure functions; use from any thread.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tavrin::fileio {

class PlistValue;
using PlistArray = std::vector<PlistValue>;
/// Dictionaries have text keys only, as the property lists we store do.
using PlistDictionary = std::map<std::string, PlistValue>;
using PlistData = std::vector<std::uint8_t>;

/// A date as seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
    double seconds = 0;
    bool operator==(const PlistDate&) const = default;
};

class PlistValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, PlistData, PlistDate, PlistArray, PlistDictionary>;

    PlistValue() : value_(false) {}
    PlistValue(bool v) : value_(v) {}
    PlistValue(int v) : value_(std::int64_t(v)) {}
    PlistValue(std::int64_t v) : value_(v) {}
    PlistValue(double v) : value_(v) {}
    PlistValue(const char* v) : value_(std::string(v)) {}
    PlistValue(std::string v) : value_(std::move(v)) {}
    PlistValue(PlistData v) : value_(std::move(v)) {}
    PlistValue(PlistDate v) : value_(v) {}
    PlistValue(PlistArray v) : value_(std::move(v)) {}
    PlistValue(PlistDictionary v) : value_(std::move(v)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    template <typename T> const T* get() const { return std::get_if<T>(&value_); }
    template <typename T> T* get() { return std::get_if<T>(&value_); }
    const Storage& storage() const { return value_; }

    bool operator==(const PlistValue&) const = default;

private:
    Storage value_;
};

/// Bytes that are not a binary property list we can read.
class PropertyListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace BinaryPropertyList {

/// Containers nested deeper than this are refused.
inline constexpr int maxDepth = 256;

/// The value stored in `bytes`. Throws PropertyListError for anything that is
/// not a well-formed "bplist00" file: bad header or trailer, offsets or
/// counts beyond the data, unknown object markers, nesting beyond `maxDepth`,
/// an object that contains itself, a dictionary key that is not text, text
/// that is not valid UTF-16.
PlistValue read(const std::uint8_t* bytes, std::size_t size);
PlistValue read(const std::string& bytes);

/// `value` as a "bplist00" file. Throws PropertyListError for a real or date
/// that is not finite or for text that is not UTF-8.
std::string write(const PlistValue& value);

} // namespace BinaryPropertyList
} // namespace tavrin::fileio
