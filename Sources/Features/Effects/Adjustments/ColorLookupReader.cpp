#include "Features/Effects/Adjustments/ColorLookupReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tavrin::effects::ColorLookupReader {

namespace {

Failure damagedLookup(std::string detail) { return {Failure::Kind::damaged, std::move(detail)}; }

Failure countsDetail(std::size_t values, std::int64_t size)
{
    // Sizes come from the file: the cube is formed in 128 bits so no product wraps.
    unsigned __int128 cube = static_cast<unsigned __int128>(size < 0 ? 0 : size);
    cube = cube * cube * cube;
    std::string expected;
    do {
        expected.insert(expected.begin(), char('0' + int(cube % 10)));
        cube /= 10;
    } while (cube != 0);
    return damagedLookup(std::to_string(values / 3) + " / " + expected);
}

// Splits at line breaks (LF, VT, FF, CR, NEL, LS, PS), trims spaces and tabs,
// drops empty and comment lines.
std::vector<std::string_view> lookupLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        std::string_view line = text.substr(start, end - start);
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line.front() != '#') lines.push_back(line);
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;
        if (c >= 0x0A && c <= 0x0D) width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) width = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        flush(i);
        i += width;
        start = i;
    }
    if (start < text.size()) flush(text.size());
    return lines;
}

std::vector<std::string_view> lookupTokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > s) tokens.push_back(line.substr(s, i - s));
    }
    return tokens;
}

// The program may run under a locale with a decimal comma; files use a point.
locale_t lookupCLocale()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

std::optional<float> lookupNumber(std::string_view token)
{
    if (token.empty() || token.size() > 256) return std::nullopt;
    char buffer[257];
    std::copy(token.begin(), token.end(), buffer);
    buffer[token.size()] = '\0';
    if (std::isspace(static_cast<unsigned char>(buffer[0]))) return std::nullopt;
    char* end = nullptr;
    const float v = strtof_l(buffer, &end, lookupCLocale());
    if (end != buffer + token.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> lookupInteger(std::string_view token)
{
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || end != token.data() + token.size() || token.empty()) return std::nullopt;
    return v;
}

std::vector<float> lookupNumbers(std::string_view line)
{
    std::vector<float> numbers;
    for (std::string_view t : lookupTokens(line))
        if (const auto v = lookupNumber(t)) numbers.push_back(*v);
    return numbers;
}

std::string upperLookup(std::string_view s)
{
    std::string u(s);
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Whether `s` begins with the upper-case ASCII `prefix`, ignoring case.
bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool containsNoCase(std::string_view s, std::string_view word)
{
    const char lower = char(std::tolower(static_cast<unsigned char>(word[0])));
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
        if ((s[i] == word[0] || s[i] == lower) && startsWithNoCase(s.substr(i), word)) return true;
    return false;
}

// The numbers of a line when there are exactly three; rows are most lines of a
// table, so this avoids building token lists.
bool threeNumbers(std::string_view line, std::array<float, 3>& out)
{
    int count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t s = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i == s) break;
        if (const auto v = lookupNumber(line.substr(s, i - s))) {
            if (count == 3) return false;
            out[std::size_t(count++)] = *v;
        }
    }
    return count == 3;
}

} // namespace

Result read(std::string_view bytes)
{
    if (bytes.find("<look") != std::string_view::npos) return look(bytes);
    if (containsNoCase(bytes, "LUT_3D_SIZE")) return cube(bytes);
    return threeDL(bytes);
}

Result cube(std::string_view text)
{
    const auto lines = lookupLines(text);
    std::int64_t size = 0;
    std::vector<float> domain, samples;
    std::array<float, 3> row{};
    for (std::string_view line : lines) {
        if (startsWithNoCase(line, "LUT_3D_SIZE")) {
            const auto tokens = lookupTokens(line);
            size = lookupInteger(tokens.back()).value_or(0);
            if (size >= 2 && size <= ColorLookupTable::largestSize) samples.reserve(std::size_t(size * size * size * 3));
        } else if (startsWithNoCase(line, "DOMAIN_MIN") || startsWithNoCase(line, "DOMAIN_MAX")) {
            const auto numbers = lookupNumbers(line);
            domain.insert(domain.end(), numbers.begin(), numbers.end());
        } else if (startsWithNoCase(line, "TITLE") || startsWithNoCase(line, "LUT_1D_SIZE")) {
            continue;
        } else if (threeNumbers(line, row)) {
            samples.insert(samples.end(), row.begin(), row.end());
        }
    }
    if (lines.empty() || size < 2) return damagedLookup("LUT_3D_SIZE");
    for (std::size_t i = 0; i < domain.size(); ++i)
        if (domain[i] != (i < 3 ? 0.0f : 1.0f)) return damagedLookup("DOMAIN_MIN/DOMAIN_MAX");
    const std::size_t count = samples.size();
    if (auto table = ColorLookupTable::make(size, std::move(samples))) return std::move(*table);
    return countsDetail(count, size);
}

Result threeDL(std::string_view text)
{
    const auto lines = lookupLines(text);
    std::int64_t n = 0, depth = 0;
    bool uneven = false;
    std::vector<float> data;
    float largest = 0;
    for (std::string_view line : lines) {
        const std::string upper = upperLookup(line);
        if (startsWith(upper, "MESH ")) {
            std::vector<std::int64_t> integers;
            for (std::string_view t : lookupTokens(line))
                if (const auto v = lookupInteger(t)) integers.push_back(*v);
            if (integers.size() == 2) depth = integers[1];
            continue;
        }
        if (upper == "3DMESH" || startsWith(upper, "LUT8") || startsWith(upper, "LUT16") || startsWith(upper, "GAMMA"))
            continue;
        const auto numbers = lookupNumbers(line);
        if (numbers.size() == 3) {
            // Rows before the grid line or beyond a full table are dropped; n ≤ 2^31 keeps n³ × 3 in range.
            const std::uint64_t full = std::uint64_t(n) * std::uint64_t(n) * std::uint64_t(n) * 3;
            if (std::uint64_t(data.size()) < full) {
                data.insert(data.end(), numbers.begin(), numbers.end());
                largest = std::max({largest, numbers[0], numbers[1], numbers[2]});
            }
        } else if (numbers.size() >= 4 && n == 0) {
            // Only the grid's count matters; a count above 65 is refused by the table later.
            n = std::int64_t(std::min<std::size_t>(numbers.size(), 1u << 20));
            const float first = numbers.front(), last = numbers.back();
            if (first < last) {
                const float step = (last - first) / float(numbers.size() - 1);
                uneven = false;
                for (std::size_t j = 0; j < numbers.size(); ++j)
                    if (std::fabs(numbers[j] - (first + step * float(j))) > 1.0f) uneven = true;
            }
        }
    }
    if (n < 2) {
        if (!lines.empty()) return damagedLookup("Mesh");
        return Failure{};
    }
    const bool inferred = !(depth >= 1 && depth <= 16);
    float divisor = 0;
    if (!inferred) divisor = float((1u << depth) - 1);
    else if (largest <= 255) divisor = 255;
    else if (largest <= 1023) divisor = 1023;
    else if (largest <= 4095) divisor = 4095;
    else if (largest <= 65535) divisor = 65535;
    else divisor = 4095;
    if (n > ColorLookupTable::largestSize || std::int64_t(data.size()) != n * n * n * 3)
        return countsDetail(data.size(), n);
    std::vector<float> samples(data.size());
    for (std::int64_t r = 0; r < n; ++r)
        for (std::int64_t g = 0; g < n; ++g)
            for (std::int64_t b = 0; b < n; ++b) {
                const std::size_t from = std::size_t((r * n * n + g * n + b) * 3);
                const std::size_t to = std::size_t((r + n * (g + n * b)) * 3);
                for (std::size_t c = 0; c < 3; ++c) samples[to + c] = data[from + c] / divisor;
            }
    auto table = ColorLookupTable::make(n, std::move(samples));
    if (!table) return countsDetail(data.size(), n);
    table->depthWasInferred = inferred;
    table->gridWasAssumedUniform = uneven;
    return std::move(*table);
}

Result look(std::string_view text)
{
    const auto open = text.find("<LUT>");
    const auto close = open == std::string_view::npos ? open : text.find("</LUT>", open);
    if (close == std::string_view::npos) {
        if (text.find("<LUT1D>") != std::string_view::npos) return damagedLookup("<LUT1D>/<LUT>");
        return Failure{};
    }
    const std::string_view element = text.substr(open + 5, close - open - 5);
    const auto between = [&](std::string_view from, std::string_view to) -> std::optional<std::string_view> {
        const auto a = element.find(from);
        if (a == std::string_view::npos) return std::nullopt;
        const auto b = element.find(to, a + from.size());
        if (b == std::string_view::npos) return std::nullopt;
        return element.substr(a + from.size(), b - a - from.size());
    };
    const auto sizeText = between("<size>", "</size>");
    const auto dataText = between("<data>", "</data>");
    if (!sizeText || !dataText) return damagedLookup("<size>/<data>");
    std::string digits;
    for (char c : *sizeText)
        if (c >= '0' && c <= '9') digits.push_back(c);
    std::int64_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (digits.empty() || ec != std::errc() || size <= 1) return damagedLookup("<size>");
    auto floats = littleEndianFloats(*dataText);
    if (!floats) return damagedLookup("<data>");
    const std::size_t count = floats->size();
    if (auto table = ColorLookupTable::make(size, std::move(*floats))) return std::move(*table);
    return countsDetail(count, size);
}

std::optional<std::vector<float>> littleEndianFloats(std::string_view hex)
{
    std::vector<float> floats;
    floats.reserve(hex.size() / 8);
    std::uint32_t bits = 0;
    int digits = 0;
    for (char ch : hex) {
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ' || ch == '"') continue;
        else return std::nullopt;
        // Digit pairs are bytes, least significant first: pair k fills byte k.
        const int pair = digits % 8 / 2;
        const int high = digits % 2 == 0;
        bits |= std::uint32_t(v) << (pair * 8 + (high ? 4 : 0));
        if (++digits % 8 == 0) {
            floats.push_back(std::bit_cast<float>(bits));
            bits = 0;
        }
    }
    if (digits == 0 || digits % 8 != 0) return std::nullopt;
    return floats;
}

} // namespace tavrin::effects::ColorLookupReader
