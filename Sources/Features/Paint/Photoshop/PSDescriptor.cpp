#include "Features/Paint/Photoshop/PSDescriptor.h"

#include "Core/Extensibility/ForeignDescriptor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tavrin::paint {

const PSValue* PSDescriptor::operator[](std::string_view key) const
{
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

bool PSDescriptor::operator==(const PSDescriptor& other) const
{
    return name == other.name && classID == other.classID && entries == other.entries;
}

bool PSValue::operator==(const PSValue& o) const
{
    if (kind != o.kind) return false;
    switch (kind) {
    case Kind::descriptor: return *object == *o.object;
    case Kind::list: return items == o.items;
    case Kind::double_: return number == o.number;
    case Kind::unitDouble: return unit == o.unit && number == o.number;
    case Kind::text: case Kind::classValue: return string == o.string;
    case Kind::enumeration: return unit == o.unit && string == o.string;
    case Kind::integer: case Kind::largeInteger: case Kind::boolean: return integerValue == o.integerValue;
    case Kind::reference: return references == o.references;
    case Kind::raw: return bytes == o.bytes;
    }
    return false;
}

std::optional<double> PSValue::doubleValue() const
{
    switch (kind) {
    case Kind::double_: case Kind::unitDouble: return number;
    case Kind::integer: case Kind::largeInteger: case Kind::boolean: return double(integerValue);
    default: return std::nullopt;
    }
}

std::optional<std::string> PSValue::stringValue() const
{
    switch (kind) {
    case Kind::text: return psResourceStripped(string);
    case Kind::enumeration: case Kind::classValue: return string;
    default: return std::nullopt;
    }
}

namespace PSDescriptorReader {
namespace {

std::int64_t checkedCount(PSByteReader& reader, const char* what, const char* unitWord)
{
    const std::int64_t n = reader.uint32();
    if (n > maxCount) throw PSReadError::implausible(std::string(what) + std::to_string(n) + unitWord);
    return n;
}

double readDouble(PSByteReader& reader)
{
    return std::bit_cast<double>(reader.uint64());
}

} // namespace

std::string key(PSByteReader& reader)
{
    const std::int64_t length = reader.uint32();
    if (length == 0) return reader.fourCC();
    if (length > reader.remaining()) throw PSReadError::implausible("Schlüssellänge " + std::to_string(length));
    return reader.ascii(length);
}

PSDescriptor readVersioned(PSByteReader& reader, int depth)
{
    const std::uint32_t version = reader.uint32();
    if (version != 16) throw PSReadError::unsupportedVersion(version);
    return read(reader, depth);
}

PSDescriptor read(PSByteReader& reader, int depth)
{
    if (depth > maxDepth) throw PSReadError::implausible("Deskriptor zu tief verschachtelt");
    PSDescriptor d;
    d.name = reader.unicodeString();
    d.classID = key(reader);
    const std::int64_t n = checkedCount(reader, "Deskriptor mit ", " Einträgen");
    d.entries.reserve(std::size_t(std::min<std::int64_t>(n, 256)));
    for (std::int64_t i = 0; i < n; ++i) {
        std::string k = key(reader);
        PSValue v = value(reader, depth + 1);
        d.entries.emplace_back(std::move(k), std::move(v));
    }
    return d;
}

PSValue value(PSByteReader& reader, int depth)
{
    if (depth > maxDepth) throw PSReadError::implausible("Wert zu tief verschachtelt");
    const std::string tag = reader.fourCC();
    PSValue v;
    using K = PSValue::Kind;
    if (tag == "Objc" || tag == "GlbO") {
        v.kind = K::descriptor;
        v.object = std::make_shared<PSDescriptor>(read(reader, depth));
    } else if (tag == "VlLs") {
        v.kind = K::list;
        const std::int64_t n = checkedCount(reader, "Liste mit ", " Einträgen");
        v.items.reserve(std::size_t(std::min<std::int64_t>(n, 256)));
        for (std::int64_t i = 0; i < n; ++i) v.items.push_back(value(reader, depth + 1));
    } else if (tag == "doub") {
        v.kind = K::double_;
        v.number = readDouble(reader);
    } else if (tag == "UntF") {
        v.kind = K::unitDouble;
        v.unit = reader.fourCC();
        v.number = readDouble(reader);
    } else if (tag == "TEXT") {
        v.kind = K::text;
        v.string = reader.unicodeString();
    } else if (tag == "enum") {
        v.kind = K::enumeration;
        v.unit = key(reader);
        v.string = key(reader);
    } else if (tag == "long") {
        v.kind = K::integer;
        v.integerValue = reader.int32();
    } else if (tag == "comp") {
        v.kind = K::largeInteger;
        v.integerValue = std::int64_t(reader.uint64());
    } else if (tag == "bool") {
        v.kind = K::boolean;
        v.integerValue = reader.byte() != 0;
    } else if (tag == "type" || tag == "GlbC") {
        v.kind = K::classValue;
        reader.unicodeString();
        v.string = key(reader);
    } else if (tag == "alis" || tag == "tdta") {
        v.kind = K::raw;
        const std::int64_t length = reader.uint32();
        if (length > reader.remaining()) throw PSReadError::implausible(tag + "-Länge " + std::to_string(length));
        const auto span = reader.bytes(length);
        v.bytes.assign(span.begin(), span.end());
    } else if (tag == "obj ") {
        v.kind = K::reference;
        const std::int64_t n = checkedCount(reader, "Referenz mit ", " Gliedern");
        for (std::int64_t i = 0; i < n; ++i) {
            const std::string form = reader.fourCC();
            if (form == "prop") {
                reader.unicodeString();
                key(reader);
                v.references.push_back(key(reader));
            } else if (form == "Clss") {
                reader.unicodeString();
                v.references.push_back(key(reader));
            } else if (form == "Enmr") {
                reader.unicodeString();
                key(reader);
                key(reader);
                v.references.push_back(key(reader));
            } else if (form == "rele" || form == "Idnt" || form == "indx") {
                reader.unicodeString();
                v.references.push_back(key(reader));
                reader.uint32();
            } else if (form == "name") {
                reader.unicodeString();
                key(reader);
                v.references.push_back(reader.unicodeString());
            } else {
                throw PSReadError::notSupported("Referenzform „" + form + "“");
            }
        }
    } else {
        throw PSReadError::notSupported("Deskriptortyp „" + tag + "“");
    }
    return v;
}

} // namespace PSDescriptorReader

namespace PSColor {
namespace {

float clamp01(double x)
{
    if (!std::isfinite(x) || x <= 0) return 0;
    if (x > 1) return 1;
    return float(x);
}

core::RGBAColor opaque(double r, double g, double b)
{
    return {clamp01(r), clamp01(g), clamp01(b), 1};
}

double numberOf(const PSDescriptor& d, std::string_view key)
{
    const PSValue* v = d[key];
    if (!v) return 0;
    return v->doubleValue().value_or(0);
}

} // namespace

core::RGBAColor rgb(double r, double g, double b)
{
    return opaque(r / 255, g / 255, b / 255);
}

core::RGBAColor hsb(double h, double s, double b)
{
    double hue = std::isfinite(h) ? std::fmod(h, 360.0) : 0;
    if (hue < 0) hue += 360;
    const double p = hue / 60;
    const double sat = clamp01(s / 100), v = clamp01(b / 100);
    const double C = v * sat, m = v - C;
    const double X = C * (1 - std::fabs((p - 2 * std::trunc(p / 2)) - 1));
    double r, g, bl;
    switch (int(std::trunc(p))) {
    case 0: r = C; g = X; bl = 0; break;
    case 1: r = X; g = C; bl = 0; break;
    case 2: r = 0; g = C; bl = X; break;
    case 3: r = 0; g = X; bl = C; break;
    case 4: r = X; g = 0; bl = C; break;
    default: r = C; g = 0; bl = X; break;
    }
    return opaque(r + m, g + m, bl + m);
}

core::RGBAColor lab(double L, double a, double b)
{
    if (!std::isfinite(L) || !std::isfinite(a) || !std::isfinite(b)) return core::RGBAColor::black;
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const auto finv = [](double t) {
        return t > 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
    };
    const double X = finv(fx) * 0.9642, Y = finv(fy), Z = finv(fz) * 0.8249;
    const auto compand = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    };
    return opaque(compand(3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z),
                  compand(-0.9787684 * X + 1.9161415 * Y + 0.033454 * Z),
                  compand(0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z));
}

core::RGBAColor cmyk(double c, double m, double y, double k)
{
    const double kk = clamp01(k / 100);
    return opaque(1 - std::min(clamp01(c / 100) + kk, 1.0), 1 - std::min(clamp01(m / 100) + kk, 1.0),
                  1 - std::min(clamp01(y / 100) + kk, 1.0));
}

core::RGBAColor gray(double percent)
{
    const float g = clamp01(percent / 100);
    return {g, g, g, 1};
}

std::optional<core::RGBAColor> fromDescriptor(const PSDescriptor& d)
{
    const std::string& c = d.classID;
    if (c == "RGBC") return rgb(numberOf(d, "Rd  "), numberOf(d, "Grn "), numberOf(d, "Bl  "));
    if (c == "CMYC")
        return cmyk(numberOf(d, "Cyn "), numberOf(d, "Mgnt"), numberOf(d, "Ylw "), numberOf(d, "Blck"));
    if (c == "HSBC") return hsb(numberOf(d, "H   "), numberOf(d, "Strt"), numberOf(d, "Brgh"));
    if (c == "LbCl") return lab(numberOf(d, "Lmnc"), numberOf(d, "A   "), numberOf(d, "B   "));
    // Files write the grey class as "Grsc"; "GRYC" is read by the same rule.
    if (c == "GRYC" || c == "Grsc") return gray(numberOf(d, "Gry "));
    return std::nullopt;
}

std::optional<ForeignColor> foreign(const core::ForeignObject& object)
{
    const auto component = [&object](const char* key) {
        const core::ForeignValue* value = object[key];
        return value ? value->doubleValue().value_or(0) : 0.0;
    };
    const std::string& c = object.classID;
    if (c == "RGBC") return ForeignColor{rgb(component("Rd  "), component("Grn "), component("Bl  ")), true};
    if (c == "HSBC") return ForeignColor{hsb(component("H   "), component("Strt"), component("Brgh")), true};
    if (c == "Grsc") return ForeignColor{gray(component("Gry ")), true};
    if (c == "CMYC")
        return ForeignColor{cmyk(component("Cyn "), component("Mgnt"), component("Ylw "), component("Blck")), false};
    if (c == "LbCl") return ForeignColor{lab(component("Lmnc"), component("A   "), component("B   ")), false};
    return std::nullopt;
}

} // namespace PSColor
} // namespace tavrin::paint
