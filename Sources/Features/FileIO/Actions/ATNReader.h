#pragma once
// Reads Photoshop action files ("atn", format version 16): one action set of
// named actions, each a list of steps, each an event with an optional
// descriptor of parameters, into the core's Photoshop action model. It only
// decodes; what a step means is decided by the action import.
//
// The descriptor reader is also used on its own by the decoding of adjustment
// layers in Photoshop documents, with a cursor positioned at a descriptor;
// there its errors stay `PSDError`s with their (German) field labels.
//
// Every function returns a complete value or throws; no partial set ever
// reaches a caller. Counts never allocate by themselves: they are bounded and
// lists grow as items really arrive.
//
// Thread safety: no shared state; any thread.
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Features/FileIO/PSD/PSDRecords.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavrin::fileio {

/// The error of the action file reader, with a localized text.
class ATNReadError : public std::runtime_error {
public:
    enum class Kind { truncated, notAnActionFile, unsupportedVersion, damaged, notSupported, tooLarge, empty };

    static ATNReadError truncated(std::int64_t position) { return {Kind::truncated, {}, position}; }
    static ATNReadError notAnActionFile(std::string detail) { return {Kind::notAnActionFile, std::move(detail), 0}; }
    static ATNReadError unsupportedVersion(std::int64_t version) { return {Kind::unsupportedVersion, {}, version}; }
    static ATNReadError damaged(std::string detail) { return {Kind::damaged, std::move(detail), 0}; }
    static ATNReadError notSupported(std::string detail) { return {Kind::notSupported, std::move(detail), 0}; }
    static ATNReadError tooLarge(std::int64_t bytes) { return {Kind::tooLarge, {}, bytes}; }
    static ATNReadError empty() { return {Kind::empty, {}, 0}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    std::int64_t number() const { return number_; }

    bool operator==(const ATNReadError& other) const
    {
        return kind_ == other.kind_ && detail_ == other.detail_ && number_ == other.number_;
    }

private:
    ATNReadError(Kind kind, std::string detail, std::int64_t number);
    Kind kind_;
    std::string detail_;
    std::int64_t number_;
};

/// The strings and keys of action files, read through a Photoshop cursor.
namespace ATNText {
/// u32 count of UTF-16 units, the units; one final zero unit is dropped.
std::string unicodeString(PSDReader& reader);
/// u32 length; 0: a four-character code follows, else text of that many bytes.
std::string key(PSDReader& reader);
/// `length` bytes as ASCII, else UTF-8 when valid, else Mac OS Roman.
std::string text(PSDReader& reader, std::int64_t length);
/// A text beginning "$$$/" with an "=" becomes what follows the first "=".
std::string cleaned(std::string text);
} // namespace ATNText

namespace ATNDescriptorReader {
/// The deepest nesting of values below a step's descriptor.
inline constexpr int maximumDepth = 31;
/// One descriptor at a nesting depth (a step's descriptor is depth 0).
core::ForeignObject read(PSDReader& reader, int depth);
/// One value: its type code and data.
core::ForeignValue value(PSDReader& reader, int depth);
/// One reference: its links in file order.
core::ForeignReference reference(PSDReader& reader);
} // namespace ATNDescriptorReader

namespace ATNReader {
/// Files larger than this are refused before they are read.
inline constexpr std::int64_t maximumBytes = 268'435'456;
/// Counts above this are refused as damaged.
inline constexpr std::uint32_t maximumCount = 1'048'576;

struct WithTail {
    core::ForeignActionSet set;
    std::int64_t trailingBytes = 0;
};

/// Reads the file through a bounded read (never mapped, so a pipe or a file
/// cut while it is read cannot hurt); an empty set name becomes the file's name.
core::ForeignActionSet read(const std::filesystem::path& file);
/// Decodes a whole file's bytes.
WithTail readWithTail(std::span<const std::uint8_t> bytes);
/// "Ctrl+Shift+F5" and the like; none for keys outside 1 … 12.
std::optional<std::string> functionKey(std::uint16_t key, bool shift, bool command);
/// A count of at most `maximumCount`, else damaged "<label>: <count>".
std::uint32_t count(PSDReader& reader, const char* label);
/// A length no larger than the bytes that remain, else damaged "<label>: Länge <n>".
std::uint32_t length(PSDReader& reader, const char* label);
} // namespace ATNReader

} // namespace tavrin::fileio
