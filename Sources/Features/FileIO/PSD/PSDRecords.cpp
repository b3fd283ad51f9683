#include "Features/FileIO/PSD/PSDRecords.h"

#include <QString>

#include <algorithm>

namespace tavrin::fileio {

PSDError::PSDError(Kind kind, std::string text, std::int64_t number)
    : std::runtime_error(describe(kind, text, number)), kind_(kind), text_(std::move(text)), number_(number)
{
}

std::string PSDError::describe(Kind kind, const std::string& text, std::int64_t number)
{
    switch (kind) {
    case Kind::truncated: return "truncated: " + text;
    case Kind::invalidSignature: return "invalid signature: " + text;
    case Kind::unsupportedVersion: return "unsupported version " + std::to_string(number);
    case Kind::invalid: return "invalid: " + text;
    case Kind::unsupportedCompression: return "unsupported compression " + std::to_string(number);
    }
    return text;
}

std::optional<PSDSectionType> psdSectionType(std::int64_t raw)
{
    if (raw < 0 || raw > 3) return std::nullopt;
    return PSDSectionType(raw);
}

std::optional<PSDColorMode> psdColorMode(std::int64_t raw)
{
    if (raw < 0 || raw > 9 || raw == 5 || raw == 6) return std::nullopt;
    return PSDColorMode(raw);
}

PSDReader::PSDReader(std::span<const std::uint8_t> bytes, std::int64_t lower, std::int64_t upper) : PSDReader(bytes)
{
    // Kept within the buffer whatever the range, so that 0 ≤ offset ≤ end ≤ count holds.
    end_ = std::clamp<std::int64_t>(upper, 0, std::int64_t(bytes_.size()));
    offset_ = std::clamp<std::int64_t>(lower, 0, end_);
}

std::optional<std::string> PSDReader::peekFourCC(std::optional<std::int64_t> at) const
{
    const std::int64_t from = at.value_or(offset_);
    if (from < 0 || from > end_ - 4) return std::nullopt;
    return decodeFourCC(from);
}

std::string PSDReader::decodeFourCC(std::int64_t at) const
{
    const auto* first = reinterpret_cast<const char*>(bytes_.data() + at);
    if (std::all_of(first, first + 4, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(first, 4);
    return QString::fromUtf8(first, 4).toStdString();
}

} // namespace tavrin::fileio
