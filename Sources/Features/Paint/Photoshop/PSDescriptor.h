#pragma once
// Action descriptors inside Photoshop preset files (typed, nested key–value
// trees) and the conversion of Photoshop colours into the editor's colours.
//
// Thread safety: plain values and stateless functions; any thread.
#include "Core/Color/Color.h"
#include "Features/Paint/Photoshop/PSByteReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::core {
class ForeignObject;
} // namespace tavrin::core

namespace tavrin::paint {

struct PSValue;

/// A decoded descriptor: its name, class and items in file order (duplicate keys kept).
struct PSDescriptor {
    std::string name;
    std::string classID;
    std::vector<std::pair<std::string, PSValue>> entries;

    /// The value of the first entry with exactly this key, or null.
    const PSValue* operator[](std::string_view key) const;
    bool operator==(const PSDescriptor&) const;
};

/// One value of a descriptor.
struct PSValue {
    enum class Kind : std::uint8_t {
        descriptor, list, double_, unitDouble, text, enumeration, integer, largeInteger, boolean, reference,
        classValue, raw
    };
    Kind kind = Kind::integer;
    std::shared_ptr<PSDescriptor> object;  ///< `descriptor`
    std::vector<PSValue> items;  ///< `list`
    double number = 0;  ///< `double_`, `unitDouble`
    std::int64_t integerValue = 0;  ///< `integer`, `largeInteger`, `boolean` (0 or 1)
    std::string unit;  ///< `unitDouble`: the unit code; `enumeration`: the type
    std::string string;  ///< `text`, `enumeration` value, `classValue`
    std::vector<std::string> references;  ///< `reference`
    std::vector<std::uint8_t> bytes;  ///< `raw`

    const PSDescriptor* descriptor() const { return kind == Kind::descriptor ? object.get() : nullptr; }
    const std::vector<PSValue>* list() const { return kind == Kind::list ? &items : nullptr; }
    /// Numbers of every numeric kind, a boolean as 1 or 0; otherwise nothing.
    std::optional<double> doubleValue() const;
    /// Text (without a "$$$/…=" prefix), an enumeration's value or a class ID; otherwise nothing.
    std::optional<std::string> stringValue() const;

    bool operator==(const PSValue& other) const;
};

/// Decodes descriptors from a byte reader; nesting is limited to depths 0 … 31.
namespace PSDescriptorReader {
inline constexpr int maxDepth = 31;
inline constexpr std::int64_t maxCount = 1048576;
/// A u32 version that must be 16, then a descriptor.
PSDescriptor readVersioned(PSByteReader& reader, int depth);
PSDescriptor read(PSByteReader& reader, int depth);
PSValue value(PSByteReader& reader, int depth);
std::string key(PSByteReader& reader);
} // namespace PSDescriptorReader

/// Photoshop colours as the editor's colours: each channel limited to 0 … 1, alpha 1.
namespace PSColor {
core::RGBAColor rgb(double r, double g, double b);
/// Hue in degrees, saturation and brightness in percent.
core::RGBAColor hsb(double h, double s, double b);
/// CIE Lab (D50) to sRGB; any input that is not finite gives black.
core::RGBAColor lab(double l, double a, double b);
/// Ink percentages, no profile.
core::RGBAColor cmyk(double c, double m, double y, double k);
/// A grey level in percent, 100 giving white.
core::RGBAColor gray(double percent);
/// A colour descriptor of class "RGBC", "CMYC", "HSBC", "LbCl", "GRYC" or
/// "Grsc"; nothing for any other class.
std::optional<core::RGBAColor> fromDescriptor(const PSDescriptor& descriptor);

/// A colour of an imported action and whether it is one definite colour here.
struct ForeignColor {
    core::RGBAColor color;
    /// False for CMYK and Lab, which are converted without a profile.
    bool isExact = true;
    bool operator==(const ForeignColor&) const = default;
};
/// A colour object of an action step, by its class: "RGBC", "HSBC" and
/// "Grsc" exactly, "CMYC" and "LbCl" not exactly; nothing for any other
/// class. A missing or non-numeric component reads as 0.
std::optional<ForeignColor> foreign(const core::ForeignObject& object);
} // namespace PSColor

} // namespace tavrin::paint
