#include "Core/Color/Color.h"

#include "Core/Support/Json.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tavrin::core {

// ---------------------------------------------------------------- RGBAColor

RGBAColor RGBAColor::fromPremultiplied(const std::array<float, 4>& p)
{
    // `!(a > eps)` also catches NaN.
    if (!(p[3] > 0.000001f)) return clear;
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

std::string RGBAColor::hexString() const
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", PixelValue::byte(r), PixelValue::byte(g), PixelValue::byte(b));
    return buf;
}

namespace {

/// Length in bytes of a white-space character (Unicode space separator or tab)
/// starting at `s[i]`, or 0. Line breaks are deliberately not white space here.
std::size_t spaceAt(std::string_view s, std::size_t i)
{
    auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t n = s.size() - i;
    if (n >= 1 && (u(i) == 0x20 || u(i) == 0x09)) return 1;
    if (n >= 2 && u(i) == 0xC2 && u(i + 1) == 0xA0) return 2; // U+00A0
    if (n >= 3) {
        unsigned c0 = u(i), c1 = u(i + 1), c2 = u(i + 2);
        if ((c0 & 0xF0) != 0xE0 || (c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
        unsigned cp = ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
        if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000) return 3;
    }
    return 0;
}

/// Length in bytes of a white-space character ending just before `s[end]`, or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end)
{
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (spaceAt(s, end - len) == len) return len;
    return 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<RGBAColor> RGBAColor::fromHex(const std::string& text)
{
    std::string_view s = text;
    std::size_t begin = 0, end = s.size();
    while (begin < end) {
        std::size_t n = spaceAt(s.substr(0, end), begin);
        if (n == 0) break;
        begin += n;
    }
    while (end > begin) {
        std::size_t n = spaceBefore(s.substr(begin, end - begin), end - begin);
        if (n == 0) break;
        end -= n;
    }
    s = s.substr(begin, end - begin);
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    // Six bytes; a non-ASCII character among them fails the digit parse below
    // just as it would fail the length test when counted as one character.
    if (s.size() != 6) return std::nullopt;

    // The integer parser allows one leading sign; "-" only for a zero value.
    bool negative = false;
    std::string_view digits = s;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::uint32_t v = 0;
    for (char c : digits) {
        int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = v * 16 + std::uint32_t(d);
    }
    if (negative && v != 0) return std::nullopt;
    return RGBAColor(float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f, 1.0f);
}

void to_json(nlohmann::json& j, const RGBAColor& v)
{
    nlohmann::json out = nlohmann::json::object();
    out["r"] = json::number(v.r);
    out["g"] = json::number(v.g);
    out["b"] = json::number(v.b);
    out["a"] = json::number(v.a);
    // Assigned only when whole: a throw above, inside the JSON value the
    // caller is still constructing, would otherwise leak what was built.
    j = std::move(out);
}

void from_json(const nlohmann::json& j, RGBAColor& v)
{
    v = RGBAColor(json::flt(j, "r"), json::flt(j, "g"), json::flt(j, "b"), json::flt(j, "a"));
}

// ---------------------------------------------------------------- ColorProfile

ColorProfile ColorProfile::displayP3()
{
    ColorProfile p;
    p.kind_ = Kind::displayP3;
    return p;
}

ColorProfile ColorProfile::icc(Bytes data)
{
    ColorProfile p;
    p.kind_ = Kind::icc;
    p.data_ = std::make_shared<const Bytes>(std::move(data));
    return p;
}

const ColorProfile::Bytes& ColorProfile::iccData() const
{
    static const Bytes none;
    return data_ ? *data_ : none;
}

bool ColorProfile::operator==(const ColorProfile& o) const
{
    if (kind_ != o.kind_) return false;
    return kind_ != Kind::icc || data_ == o.data_ || iccData() == o.iccData();
}

void to_json(nlohmann::json& j, const ColorProfile& v)
{
    switch (v.kind()) {
    case ColorProfile::Kind::sRGB: j = {{"sRGB", nlohmann::json::object()}}; return;
    case ColorProfile::Kind::displayP3: j = {{"displayP3", nlohmann::json::object()}}; return;
    case ColorProfile::Kind::icc: {
        const auto& bytes = v.iccData();
        QByteArray base64 = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64();
        j = {{"icc", {{"_0", std::string(base64.constData(), std::size_t(base64.size()))}}}};
        return;
    }
    }
}

void from_json(const nlohmann::json& j, ColorProfile& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    // Only the recognised case names count; other keys are ignored.
    const char* names[] = {"sRGB", "displayP3", "icc"};
    int found = -1, count = 0;
    for (int i = 0; i < 3; ++i) {
        if (j.contains(names[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1) throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    const nlohmann::json& payload = j.at(names[found]);
    if (!payload.is_object()) throw DecodingError::typeMismatch(names[found], "a keyed container");
    switch (found) {
    case 0: v = ColorProfile::sRGB(); return;
    case 1: v = ColorProfile::displayP3(); return;
    default: break;
    }
    std::string text = json::string(payload, "_0");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw DecodingError::dataCorrupted("Encountered Data is not valid Base64.");
    const QByteArray& bytes = *decoded;
    v = ColorProfile::icc(ColorProfile::Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                              reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()));
}

// ---------------------------------------------------------------- PixelValue

namespace PixelValue {

float storable(float v)
{
    if (std::isnan(v)) return 0;
    return std::clamp(v, -halfMax, halfMax);
}

float unit(float v)
{
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

float coverage(float v) { return unit(v); }

int byte(float v)
{
    if (std::isnan(v) || v <= 0) return 0;
    return int(std::round(std::min(v, 1.0f) * 255.0f));
}

int bin(float v, int count)
{
    if (count <= 1 || std::isnan(v)) return 0;
    return int(std::round(std::clamp(v, 0.0f, 1.0f) * float(count - 1)));
}

namespace {

inline bool nonFinite(std::uint16_t h) { return (h & 0x7C00) == 0x7C00; }

/// NaN → +0; ±infinity → ±65504 (sign kept). Callers pass only non-finite values.
inline std::uint16_t repaired(std::uint16_t h) { return (h & 0x03FF) ? std::uint16_t(0) : std::uint16_t((h & 0x8000) | 0x7BFF); }

} // namespace

std::size_t sanitizeHalf(std::uint16_t* halves, std::size_t count)
{
    constexpr std::size_t block = 32;
    std::size_t changed = 0;
    std::size_t whole = count - count % block;
    for (std::size_t i = 0; i < whole; i += block) {
        // Branch-free test over the block so the common clean case vectorises.
        unsigned any = 0;
        for (std::size_t k = 0; k < block; ++k) any |= unsigned(nonFinite(halves[i + k]));
        if (!any) continue;
        for (std::size_t k = 0; k < block; ++k) {
            std::uint16_t h = halves[i + k];
            if (nonFinite(h)) {
                halves[i + k] = repaired(h);
                ++changed;
            }
        }
    }
    for (std::size_t i = whole; i < count; ++i) {
        if (nonFinite(halves[i])) {
            halves[i] = repaired(halves[i]);
            ++changed;
        }
    }
    return changed;
}

} // namespace PixelValue
} // namespace tavrin::core

std::size_t std::hash<tavrin::core::RGBAColor>::operator()(const tavrin::core::RGBAColor& c) const noexcept
{
    // +0 and −0 compare equal, so they must hash alike: adding 0.0f turns −0 into +0.
    auto bits = [](float f) { return std::uint64_t(std::bit_cast<std::uint32_t>(f + 0.0f)); };
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t part : {bits(c.r), bits(c.g), bits(c.b), bits(c.a)}) {
        h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0x100000001b3ull;
    }
    return std::size_t(h);
}

std::size_t std::hash<tavrin::core::ColorProfile>::operator()(const tavrin::core::ColorProfile& p) const noexcept
{
    std::size_t h = std::size_t(p.kind());
    if (p.kind() == tavrin::core::ColorProfile::Kind::icc) {
        const auto& bytes = p.iccData();
        std::size_t bh = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        h ^= bh + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    return h;
}
