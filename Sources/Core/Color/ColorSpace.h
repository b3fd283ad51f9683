#pragma once
// Colour spaces, single colours in a space, and pixel transforms between spaces.
//
// sRGB and Display P3 (standard and extended range) and the generic CIE XYZ
// space are built in; other spaces come from ICC profile bytes (Little CMS).
// Work between the built-in RGB spaces uses our own matrices and transfer
// curves; the extended-range curves mirror for negative values
// (sign · f(|x|)), standard-range spaces clamp to 0 … 1.
//
// Thread safety: ColorSpace, SpaceColor and ColorTransform are immutable after
// construction; share and use them from any thread.
#include "Core/Color/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

/// The colour model of a space: how many components and what they mean.
enum class ColorModel : std::uint8_t { monochrome, rgb, cmyk, lab, xyz, other };

/// A colour space handle. A default-constructed handle is null (no space).
class ColorSpace {
public:
    /// The spaces that always exist and are known by name.
    enum class Name : std::uint8_t { sRGB, extendedSRGB, displayP3, extendedDisplayP3, genericXYZ };

    ColorSpace() = default;

    /// The built-in space of that name (always succeeds).
    static ColorSpace named(Name name);
    /// A space from ICC profile bytes; null when the bytes are no usable profile.
    static ColorSpace fromICC(const ColorProfile::Bytes& bytes);

    explicit operator bool() const { return impl_ != nullptr; }
    /// The name of a built-in space; none for a space made from ICC bytes.
    std::optional<Name> name() const;
    ColorModel model() const;
    /// Colour components without alpha (3 for RGB, 1 for grey, 4 for CMYK).
    int componentCount() const;
    /// True for the extended-range built-in spaces.
    bool isExtendedRange() const;
    /// The ICC bytes of the space: the bytes it was made from, or for a built-in
    /// space an ICC v4 profile of its primaries and curve. None for a null handle.
    std::optional<ColorProfile::Bytes> iccData() const;
    /// The profile description of an ICC space ("" when it has none); the
    /// display name of a built-in one.
    std::string description() const;
    /// The same underlying space object (cache hits return the same object).
    bool isSameObject(const ColorSpace& other) const { return impl_ == other.impl_; }

    /// The Little CMS profile (a cmsHPROFILE) used for matching through the
    /// profile connection space; for built-in RGB spaces it has linear curves,
    /// the transfer curve being applied by our own code. Null for a null handle.
    void* lcmsProfile() const;

    struct Impl;

private:
    explicit ColorSpace(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
    friend class ColorTransform;
    friend struct SpaceColor;
};

/// A single colour in a colour space: its components (without alpha) and alpha.
struct SpaceColor {
    ColorSpace space;
    std::vector<double> components;
    double alpha = 1;

    /// A colour from components of `space`; none when the space is null or the
    /// number of components differs from the space's.
    static std::optional<SpaceColor> make(const ColorSpace& space, std::vector<double> components, double alpha);
    /// The colour in standard sRGB.
    static SpaceColor sRGB(double r, double g, double b, double a);

    /// The colour matched into `target` with the relative colorimetric intent;
    /// none when the match cannot be made.
    std::optional<SpaceColor> matched(const ColorSpace& target) const;
};

/// Converts rows of RGBA float pixels from one space into another, alpha kept.
/// A space that is not RGB (a grey or CMYK ICC profile) is read as standard sRGB.
class ColorTransform {
public:
    /// None when no transform between the spaces can be built.
    static std::optional<ColorTransform> make(const ColorSpace& from, const ColorSpace& to);

    /// Converts `count` pixels of four floats (r, g, b, a). With `premultiplied`
    /// the colour is divided by alpha before and multiplied after (a pixel with
    /// alpha ≤ 0 comes out as zeros). `in` and `out` may be the same buffer.
    void apply(const float* in, float* out, std::size_t count, bool premultiplied) const;

    struct Impl;

private:
    explicit ColorTransform(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

} // namespace tavrin::core
