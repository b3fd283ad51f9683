#include "Features/Effects/Adjustments/ColorLookupDeviceLink.h"

#include <vector>

namespace tavrin::effects::ColorLookupDeviceLink {

namespace {

constexpr std::int64_t headerBytes = 128;
constexpr std::int64_t largestTagCount = 1023;
constexpr std::int64_t tagEntryBytes = 12;
constexpr std::int64_t smallestA2B0Bytes = 32;
constexpr std::int64_t curveRecordBytes = 12;
constexpr std::int64_t clutHeaderBytes = 20;
constexpr std::int64_t matrixBytes = 48;

std::int64_t length(std::string_view data) { return std::int64_t(data.size()); }

// Whether the bytes at `position` are `text`, all of them inside the data.
bool hasText(std::string_view data, std::int64_t position, std::string_view text)
{
    if (position < 0 || position + std::int64_t(text.size()) > length(data)) return false;
    return data.substr(std::size_t(position), text.size()) == text;
}

std::uint8_t byteAt(std::string_view data, std::int64_t position)
{
    return static_cast<std::uint8_t>(data[std::size_t(position)]);
}

} // namespace

std::optional<std::uint32_t> be32(std::string_view data, std::int64_t position)
{
    if (position < 0 || position + 4 > length(data)) return std::nullopt;
    std::uint32_t v = 0;
    for (std::int64_t i = 0; i < 4; ++i) v = (v << 8) | byteAt(data, position + i);
    return v;
}

bool isIdentityMatrix(std::string_view data, std::int64_t position)
{
    static constexpr std::uint32_t one = 0x00010000;
    static constexpr std::uint32_t identity[12] = {one, 0, 0, 0, one, 0, 0, 0, one, 0, 0, 0};
    for (std::int64_t i = 0; i < 12; ++i) {
        const auto v = be32(data, position + 4 * i);
        if (!v || *v != identity[i]) return false;
    }
    return true;
}

bool isIdentityCurves(std::string_view data, std::int64_t position, std::int64_t limit)
{
    for (std::int64_t k = 0; k < 3; ++k) {
        const std::int64_t at = position + k * curveRecordBytes;
        if (at + curveRecordBytes > limit) return false;
        if (!hasText(data, at, "curv")) return false;
        const auto count = be32(data, at + 8);
        if (!count || *count != 0) return false;
    }
    return true;
}

std::optional<ColorLookupTable> clut(std::string_view data, std::int64_t position, std::int64_t limit, int inputs,
                                     int outputs)
{
    if (inputs != 3 || outputs != 3) return std::nullopt;
    if (position < 0 || position + clutHeaderBytes > limit || limit > length(data)) return std::nullopt;
    const std::int64_t g = byteAt(data, position);
    if (g < ColorLookupTable::smallestSize || g > ColorLookupTable::largestSize) return std::nullopt;
    for (int i = 1; i < inputs; ++i)
        if (byteAt(data, position + i) != g) return std::nullopt;
    const std::int64_t precision = byteAt(data, position + 16);
    if (precision != 1 && precision != 2) return std::nullopt;
    const std::int64_t values = g * g * g * outputs;
    const std::int64_t start = position + clutHeaderBytes;
    if (start + values * precision > limit) return std::nullopt;

    std::vector<float> samples(static_cast<std::size_t>(values));
    const float scale = precision == 1 ? 1.0f / 255.0f : 1.0f / 65535.0f;
    // The grid runs with the first input slowest; the table with it fastest.
    std::int64_t source = start;
    for (std::int64_t i = 0; i < g; ++i)
        for (std::int64_t j = 0; j < g; ++j)
            for (std::int64_t k = 0; k < g; ++k) {
                const std::size_t entry = std::size_t((i + g * (j + g * k)) * outputs);
                for (int c = 0; c < outputs; ++c, source += precision) {
                    const std::uint32_t v = precision == 1
                                                ? byteAt(data, source)
                                                : (std::uint32_t(byteAt(data, source)) << 8) | byteAt(data, source + 1);
                    samples[entry + std::size_t(c)] = float(v) * scale;
                }
            }
    return ColorLookupTable::make(g, std::move(samples));
}

std::optional<ColorLookupTable> lutAtoB(std::string_view data, std::int64_t position, std::int64_t size)
{
    const std::int64_t limit = position + size;
    if (position < 0 || size < smallestA2B0Bytes || limit > length(data)) return std::nullopt;
    if (!hasText(data, position, "mAB ")) return std::nullopt;
    if (byteAt(data, position + 8) != 3 || byteAt(data, position + 9) != 3) return std::nullopt;
    const auto bCurves = be32(data, position + 12);
    const auto matrix = be32(data, position + 16);
    const auto mCurves = be32(data, position + 20);
    const auto grid = be32(data, position + 24);
    const auto aCurves = be32(data, position + 28);
    if (!bCurves || !matrix || !mCurves || !grid || !aCurves) return std::nullopt;

    if (*grid == 0 || std::int64_t(*grid) + clutHeaderBytes > size) return std::nullopt;
    if (*matrix != 0) {
        if (std::int64_t(*matrix) + matrixBytes > size) return std::nullopt;
        if (!isIdentityMatrix(data, position + *matrix)) return std::nullopt;
    }
    if (*bCurves == 0 || !isIdentityCurves(data, position + *bCurves, limit)) return std::nullopt;
    if (*mCurves != 0 && !isIdentityCurves(data, position + *mCurves, limit)) return std::nullopt;
    // The grid is read as if its input curves were the identity, so curves
    // that are not would give a wrong table: none instead.
    if (*aCurves != 0 && !isIdentityCurves(data, position + *aCurves, limit)) return std::nullopt;
    return clut(data, position + *grid, limit, 3, 3);
}

std::optional<ColorLookupTable> table(std::string_view data)
{
    const std::int64_t n = length(data);
    if (n < headerBytes + 4) return std::nullopt;
    const auto declared = be32(data, 0);
    if (!declared || std::int64_t(*declared) > n) return std::nullopt;
    if (!hasText(data, 12, "link")) return std::nullopt;
    const auto count = be32(data, headerBytes);
    if (!count || *count < 1 || *count > largestTagCount) return std::nullopt;
    const std::int64_t tags = headerBytes + 4;
    if (tags + tagEntryBytes * std::int64_t(*count) > n) return std::nullopt;

    std::optional<std::pair<std::int64_t, std::int64_t>> a2b0;
    for (std::int64_t t = 0; t < std::int64_t(*count); ++t) {
        const std::int64_t entry = tags + t * tagEntryBytes;
        if (!hasText(data, entry, "A2B0")) continue;
        a2b0 = std::pair{std::int64_t(*be32(data, entry + 4)), std::int64_t(*be32(data, entry + 8))};
    }
    if (!a2b0) return std::nullopt;
    const auto [offset, size] = *a2b0;
    if (size < smallestA2B0Bytes || offset + size > n) return std::nullopt;
    return lutAtoB(data, offset, size);
}

} // namespace tavrin::effects::ColorLookupDeviceLink
