#pragma once
// Colours, document colour spaces and helpers for half-float pixel values.
//
// Thread safety: plain values and pure functions; use from any thread.
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class ColorProfile;
class ColorSpace;  // Core/Model/ColorSpace.h
struct SpaceColor; // Core/Model/ColorSpace.h

/// A colour as four floats with straight (not premultiplied) alpha. Components
/// are never clamped on construction: values outside 0 … 1 are extended range.
struct RGBAColor {
    float r = 0, g = 0, b = 0, a = 0;

    constexpr RGBAColor() = default;
    constexpr RGBAColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    static constexpr RGBAColor gray(float gray, float alpha) { return {gray, gray, gray, alpha}; }

    static const RGBAColor black;
    static const RGBAColor white;
    static const RGBAColor clear;

    /// (r·a, g·a, b·a, a).
    std::array<float, 4> premultiplied() const { return {r * a, g * a, b * a, a}; }
    /// Back from a premultiplied vector; `clear` when alpha ≤ 0.000001 or NaN.
    static RGBAColor fromPremultiplied(const std::array<float, 4>& p);
    float luminance() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    /// "#RRGGBB" in upper case; alpha is not written.
    std::string hexString() const;
    /// Six hexadecimal digits, optionally after "#"; alpha 1.
    static std::optional<RGBAColor> fromHex(const std::string& text);

    /// A colour converted into the working space of `profile` (relative
    /// colorimetric); components and alpha clamped to 0 … 1, NaN read as 0.
    RGBAColor(const SpaceColor& color, const ColorProfile& profile);

    /// r, g, b, a as they are, as a standard sRGB colour (`uiSRGBColor` is the same).
    SpaceColor spaceColor() const;
    SpaceColor uiSRGBColor() const;
    /// r, g, b, a as an extended-range sRGB colour.
    SpaceColor extendedSRGBCGColor() const;
    /// r, g, b, a as a colour of the working space of `profile`; as standard
    /// sRGB when that space is not a three-component RGB space.
    SpaceColor spaceColor(const ColorProfile& profile) const;

    /// Exact float comparison (a NaN component is unequal to itself).
    bool operator==(const RGBAColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline constexpr RGBAColor RGBAColor::black{0, 0, 0, 1};
inline constexpr RGBAColor RGBAColor::white{1, 1, 1, 1};
inline constexpr RGBAColor RGBAColor::clear{0, 0, 0, 0};

void to_json(nlohmann::json& j, const RGBAColor& v);
void from_json(const nlohmann::json& j, RGBAColor& v);

/// The colour space of a document: sRGB, Display P3 or an ICC profile's bytes.
/// Pixels inside the program use the working (extended-range) space; pictures
/// that leave it use the standard space.
///
/// Thread safety: immutable value, share freely; the ICC space cache is locked.
class ColorProfile {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class Kind : std::uint8_t { sRGB = 0, displayP3 = 1, icc = 2 };

    /// sRGB.
    ColorProfile() = default;
    static ColorProfile sRGB() { return {}; }
    static ColorProfile displayP3();
    static ColorProfile icc(Bytes data);
    /// An embedded Adobe RGB (1998) profile (built once from its primaries,
    /// D65 white and the 563/256 gamma); none when it cannot be built.
    static std::optional<ColorProfile> adobeRGB1998();

    Kind kind() const { return kind_; }
    /// The ICC bytes of an `icc` profile; empty for the other cases.
    const Bytes& iccData() const;

    bool operator==(const ColorProfile& o) const;

    /// "sRGB IEC61966-2.1", "Display P3", or an ICC profile's description ("ICC" without one).
    std::string displayName() const;
    /// The working space: extended sRGB, extended Display P3, or `iccSpace` of the bytes.
    ColorSpace colorSpace() const;
    /// The standard-range space: sRGB, Display P3, or `iccSpace` of the bytes.
    ColorSpace standardColorSpace() const;

    /// The profile that describes a colour space; a null space gives sRGB.
    static ColorProfile from(const ColorSpace& space);
    /// The colour space for ICC bytes through a process-wide cache of 8 entries,
    /// evicted oldest first; bytes that are no usable profile give standard sRGB
    /// and are not cached.
    static ColorSpace iccSpace(const Bytes& data);
    /// The built-in profile (sRGB or Display P3) that ICC bytes describe,
    /// judged by their colorants and tone curves rather than their name;
    /// none for any other profile or for bytes that are no usable profile.
    static std::optional<ColorProfile> builtinEquivalent(const Bytes& data);

private:
    Kind kind_ = Kind::sRGB;
    std::shared_ptr<const Bytes> data_; // set for `icc` only; shared because profiles are copied often
};

void to_json(nlohmann::json& j, const ColorProfile& v);
void from_json(const nlohmann::json& j, ColorProfile& v);

/// Helpers for pixel values stored in 16-bit half floats.
namespace PixelValue {
inline constexpr float halfMax = 65504.0f;
/// 0 for NaN, otherwise clamped to ±halfMax.
float storable(float v);
/// 0 for NaN, otherwise clamped to 0 … 1.
float unit(float v);
/// As `unit`, where a value means mask coverage.
float coverage(float v);
/// 0 … 255, rounded half away from zero; 0 for v ≤ 0.
int byte(float v);
/// The histogram bin of v among `count` bins.
int bin(float v, int count);
/// Repairs half floats in place (NaN → 0, ±inf → ±65504); returns how many changed.
std::size_t sanitizeHalf(std::uint16_t* halves, std::size_t count);
} // namespace PixelValue

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::RGBAColor> {
    std::size_t operator()(const tavrin::core::RGBAColor& c) const noexcept;
};

template <>
struct std::hash<tavrin::core::ColorProfile> {
    std::size_t operator()(const tavrin::core::ColorProfile& p) const noexcept;
};
