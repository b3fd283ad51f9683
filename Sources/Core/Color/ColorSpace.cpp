#include "Core/Color/ColorSpace.h"

#include "Core/Support/BudgetedCache.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_COLOR_X86 1
#endif

namespace tavrin::core {

namespace {

using Bytes = ColorProfile::Bytes;
using Mat3 = std::array<double, 9>; // row-major

// ---------------------------------------------------------------- transfer curves and matrices

/// How the components of a space relate to its linear light.
enum class Curve : std::uint8_t {
    linear,           ///< components are already what the lcms profile expects
    sRGBStandard,     ///< the sRGB curve on components clamped to 0 … 1
    sRGBExtended,     ///< the sRGB curve mirrored for negatives: sign · f(|x|)
};

/// Primaries of the built-in RGB spaces; both have the D65 white and the sRGB curve.
enum class Primaries : std::uint8_t { sRGB = 0, displayP3 = 1 };

template <typename T> inline T decodeSRGB(T x)
{
    return x <= T(0.04045) ? x / T(12.92) : std::pow((x + T(0.055)) / T(1.055), T(2.4));
}

template <typename T> inline T encodeSRGB(T y)
{
    return y <= T(0.0031308) ? y * T(12.92) : T(1.055) * std::pow(y, T(1) / T(2.4)) - T(0.055);
}

template <typename T> inline T decode(Curve c, T x)
{
    switch (c) {
    case Curve::linear: return x;
    case Curve::sRGBStandard: return decodeSRGB(std::clamp(x, T(0), T(1)));
    case Curve::sRGBExtended: return std::copysign(decodeSRGB(std::fabs(x)), x);
    }
    return x;
}

template <typename T> inline T encode(Curve c, T y)
{
    switch (c) {
    case Curve::linear: return y;
    case Curve::sRGBStandard: return std::clamp(encodeSRGB(y), T(0), T(1));
    case Curve::sRGBExtended: return std::copysign(encodeSRGB(std::fabs(y)), y);
    }
    return y;
}

struct Chromaticities {
    double rx, ry, gx, gy, bx, by;
};
constexpr Chromaticities chromaticities[2] = {
    {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}, // sRGB (IEC 61966-2.1)
    {0.680, 0.320, 0.265, 0.690, 0.150, 0.060}, // Display P3
};
constexpr double whiteX = 0.3127, whiteY = 0.3290; // D65

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return m;
}

Mat3 inverse(const Mat3& m)
{
    double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

/// Linear RGB → CIE XYZ (D65) from the primaries.
Mat3 rgbToXYZ(Primaries p)
{
    const Chromaticities& c = chromaticities[int(p)];
    auto column = [](double x, double y) { return std::array<double, 3>{x / y, 1.0, (1 - x - y) / y}; };
    auto R = column(c.rx, c.ry), G = column(c.gx, c.gy), B = column(c.bx, c.by), W = column(whiteX, whiteY);
    Mat3 P{R[0], G[0], B[0], R[1], G[1], B[1], R[2], G[2], B[2]};
    Mat3 Pi = inverse(P);
    double s[3];
    for (int r = 0; r < 3; ++r) s[r] = Pi[r * 3] * W[0] + Pi[r * 3 + 1] * W[1] + Pi[r * 3 + 2] * W[2];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) P[r * 3 + k] *= s[k];
    return P;
}

/// Linear RGB of `from` → linear RGB of `to` (same white, so no adaptation).
const Mat3& rgbMatrix(Primaries from, Primaries to)
{
    static const std::array<Mat3, 4> matrices = [] {
        std::array<Mat3, 4> m{};
        for (int f = 0; f < 2; ++f)
            for (int t = 0; t < 2; ++t) m[f * 2 + t] = multiply(inverse(rgbToXYZ(Primaries(t))), rgbToXYZ(Primaries(f)));
        return m;
    }();
    return matrices[int(from) * 2 + int(to)];
}

// ---------------------------------------------------------------- Little CMS helpers

using Profile = std::shared_ptr<void>;

Profile adopt(cmsHPROFILE h)
{
    if (!h) return nullptr;
    return Profile(h, [](void* p) { cmsCloseProfile(p); });
}

cmsHPROFILE rgbProfile(Primaries p, bool linear, const char* description)
{
    const Chromaticities& c = chromaticities[int(p)];
    cmsCIExyY white{whiteX, whiteY, 1.0};
    cmsCIExyYTRIPLE primaries{{c.rx, c.ry, 1.0}, {c.gx, c.gy, 1.0}, {c.bx, c.by, 1.0}};
    // IEC 61966-2.1 as a parametric curve of type 4.
    const double sRGBParams[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = linear ? cmsBuildGamma(nullptr, 1.0) : cmsBuildParametricToneCurve(nullptr, 4, sRGBParams);
    if (!curve) return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!h) return nullptr;
    cmsSetProfileVersion(h, 4.3);
    if (cmsMLU* mlu = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(mlu, "en", "US", description);
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    return h;
}

std::optional<Bytes> save(cmsHPROFILE h)
{
    if (!h) return std::nullopt;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size == 0) return std::nullopt;
    Bytes bytes(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size)) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

ColorModel modelOf(cmsHPROFILE h)
{
    switch (cmsGetColorSpace(h)) {
    case cmsSigGrayData: return ColorModel::monochrome;
    case cmsSigRgbData: return ColorModel::rgb;
    case cmsSigCmykData: return ColorModel::cmyk;
    case cmsSigLabData: return ColorModel::lab;
    case cmsSigXYZData: return ColorModel::xyz;
    default: return ColorModel::other;
    }
}

std::string descriptionOf(cmsHPROFILE h)
{
    cmsUInt32Number n = cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", nullptr, 0);
    if (n <= 1) return {};
    std::string text(n, '\0');
    cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", text.data(), n);
    text.resize(std::strlen(text.c_str()));
    return text;
}

const char* builtinDescription(ColorSpace::Name name)
{
    switch (name) {
    case ColorSpace::Name::sRGB:
    case ColorSpace::Name::extendedSRGB: return "sRGB IEC61966-2.1";
    case ColorSpace::Name::displayP3:
    case ColorSpace::Name::extendedDisplayP3: return "Display P3";
    case ColorSpace::Name::genericXYZ: return "Generic XYZ";
    }
    return "";
}

} // namespace

struct ColorSpace::Impl {
    std::optional<Name> name;
    std::optional<Primaries> primaries; // built-in RGB spaces
    Curve curve = Curve::linear;
    ColorModel model = ColorModel::other;
    int components = 0;
    Profile profile;     // what lcms matches with (linear-curve profile for built-in RGB spaces)
    Bytes icc;           // the bytes of a space made from ICC data
    std::string description;
};

// ---------------------------------------------------------------- ColorSpace

ColorSpace ColorSpace::named(Name name)
{
    static const std::array<std::shared_ptr<const Impl>, 5> spaces = [] {
        std::array<std::shared_ptr<const Impl>, 5> all;
        for (int i = 0; i < 5; ++i) {
            auto impl = std::make_shared<Impl>();
            Name n = Name(i);
            impl->name = n;
            impl->description = builtinDescription(n);
            if (n == Name::genericXYZ) {
                impl->profile = adopt(cmsCreateXYZProfile());
                impl->model = ColorModel::xyz;
            } else {
                Primaries p = (n == Name::sRGB || n == Name::extendedSRGB) ? Primaries::sRGB : Primaries::displayP3;
                impl->primaries = p;
                impl->curve = (n == Name::extendedSRGB || n == Name::extendedDisplayP3) ? Curve::sRGBExtended : Curve::sRGBStandard;
                impl->profile = adopt(rgbProfile(p, true, impl->description.c_str()));
                impl->model = ColorModel::rgb;
            }
            impl->components = 3;
            all[i] = std::move(impl);
        }
        return all;
    }();
    return ColorSpace(spaces[int(name)]);
}

ColorSpace ColorSpace::fromICC(const ColorProfile::Bytes& bytes)
{
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return {};
    Profile profile = adopt(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (!profile) return {};
    switch (cmsGetDeviceClass(profile.get())) {
    case cmsSigLinkClass:
    case cmsSigAbstractClass:
    case cmsSigNamedColorClass: return {};
    default: break;
    }
    int components = cmsChannelsOfColorSpace(cmsGetColorSpace(profile.get()));
    if (components <= 0) return {};
    // A profile that cannot reach the connection space is of no use to us.
    {
        Profile xyz = adopt(cmsCreateXYZProfile());
        cmsHTRANSFORM t = cmsCreateTransform(profile.get(), cmsFormatterForColorspaceOfProfile(profile.get(), 0, TRUE),
                                             xyz.get(), TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        if (!t) return {};
        cmsDeleteTransform(t);
    }
    auto impl = std::make_shared<Impl>();
    impl->model = modelOf(profile.get());
    impl->components = components;
    impl->description = descriptionOf(profile.get());
    impl->profile = std::move(profile);
    impl->icc = bytes;
    return ColorSpace(std::move(impl));
}

std::optional<ColorSpace::Name> ColorSpace::name() const { return impl_ ? impl_->name : std::nullopt; }
ColorModel ColorSpace::model() const { return impl_ ? impl_->model : ColorModel::other; }
int ColorSpace::componentCount() const { return impl_ ? impl_->components : 0; }
bool ColorSpace::isExtendedRange() const { return impl_ && impl_->curve == Curve::sRGBExtended; }
std::string ColorSpace::description() const { return impl_ ? impl_->description : std::string(); }
void* ColorSpace::lcmsProfile() const { return impl_ ? impl_->profile.get() : nullptr; }

std::optional<ColorProfile::Bytes> ColorSpace::iccData() const
{
    if (!impl_) return std::nullopt;
    if (!impl_->name) return impl_->icc;
    // Built-in spaces publish a real (non-linear) profile of their primaries and
    // curve, made once; the extended variants share the standard one's bytes.
    static const std::array<std::optional<Bytes>, 3> builtin = [] {
        std::array<std::optional<Bytes>, 3> all;
        for (int i = 0; i < 2; ++i) {
            cmsHPROFILE h = rgbProfile(Primaries(i), false, i == 0 ? "sRGB IEC61966-2.1" : "Display P3");
            all[i] = save(h);
            if (h) cmsCloseProfile(h);
        }
        cmsHPROFILE x = cmsCreateXYZProfile();
        all[2] = save(x);
        if (x) cmsCloseProfile(x);
        return all;
    }();
    if (impl_->primaries) return builtin[int(*impl_->primaries)];
    return builtin[2];
}

// ---------------------------------------------------------------- single colours

std::optional<SpaceColor> SpaceColor::make(const ColorSpace& space, std::vector<double> components, double alpha)
{
    if (!space || int(components.size()) != space.componentCount()) return std::nullopt;
    return SpaceColor{space, std::move(components), alpha};
}

SpaceColor SpaceColor::sRGB(double r, double g, double b, double a)
{
    return SpaceColor{ColorSpace::named(ColorSpace::Name::sRGB), {r, g, b}, a};
}

namespace {

/// One lcms double-precision match of a single colour; components of ink spaces
/// (CMYK and the like) are 0 … 100 for lcms and 0 … 1 for us.
bool lcmsMatch(cmsHPROFILE from, cmsHPROFILE to, const double* in, double* out, int inCount, int outCount)
{
    cmsUInt32Number inFormat = cmsFormatterForColorspaceOfProfile(from, 0, TRUE);
    cmsUInt32Number outFormat = cmsFormatterForColorspaceOfProfile(to, 0, TRUE);
    if (inFormat == 0 || outFormat == 0) return false;
    cmsHTRANSFORM t = cmsCreateTransform(from, inFormat, to, outFormat, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (!t) return false;
    double inScale = T_COLORSPACE(inFormat) == PT_CMYK || T_COLORSPACE(inFormat) == PT_CMY ? 100.0 : 1.0;
    double outScale = T_COLORSPACE(outFormat) == PT_CMYK || T_COLORSPACE(outFormat) == PT_CMY ? 0.01 : 1.0;
    std::array<double, cmsMAXCHANNELS> src{}, dst{};
    for (int i = 0; i < inCount; ++i) src[i] = in[i] * inScale;
    cmsDoTransform(t, src.data(), dst.data(), 1);
    cmsDeleteTransform(t);
    for (int i = 0; i < outCount; ++i) out[i] = dst[i] * outScale;
    return true;
}

} // namespace

std::optional<SpaceColor> SpaceColor::matched(const ColorSpace& target) const
{
    if (!space || !target || int(components.size()) != space.componentCount()) return std::nullopt;
    const ColorSpace::Impl& from = *space.impl_;
    const ColorSpace::Impl& to = *target.impl_;
    SpaceColor result{target, std::vector<double>(std::size_t(to.components)), alpha};

    if (from.primaries && to.primaries) {
        const Mat3& m = rgbMatrix(*from.primaries, *to.primaries);
        double lin[3];
        for (int i = 0; i < 3; ++i) lin[i] = decode(from.curve, components[i]);
        for (int r = 0; r < 3; ++r)
            result.components[r] = encode(to.curve, m[r * 3] * lin[0] + m[r * 3 + 1] * lin[1] + m[r * 3 + 2] * lin[2]);
        return result;
    }
    if (from.components > cmsMAXCHANNELS || to.components > cmsMAXCHANNELS) return std::nullopt;
    std::array<double, cmsMAXCHANNELS> in{};
    for (int i = 0; i < from.components; ++i) in[i] = decode(from.curve, components[i]);
    if (!lcmsMatch(from.profile.get(), to.profile.get(), in.data(), result.components.data(), from.components, to.components))
        return std::nullopt;
    for (double& c : result.components) c = encode(to.curve, c);
    return result;
}

// ---------------------------------------------------------------- pixel transforms

struct ColorTransform::Impl {
    Curve inCurve = Curve::linear, outCurve = Curve::linear;
    std::array<float, 9> matrix{};
    Profile transform; // cmsHTRANSFORM; null for the matrix path
    ~Impl() = default;
};

std::optional<ColorTransform> ColorTransform::make(const ColorSpace& fromSpace, const ColorSpace& toSpace)
{
    if (!fromSpace || !toSpace) return std::nullopt;
    // Pixels are RGBA: a space of another model reads and writes as standard sRGB.
    auto rgbOrSRGB = [](const ColorSpace& s) {
        return s.model() == ColorModel::rgb && s.componentCount() == 3 ? s : ColorSpace::named(ColorSpace::Name::sRGB);
    };
    ColorSpace fs = rgbOrSRGB(fromSpace), ts = rgbOrSRGB(toSpace);
    const ColorSpace::Impl& from = *fs.impl_;
    const ColorSpace::Impl& to = *ts.impl_;

    auto impl = std::make_shared<Impl>();
    impl->inCurve = from.curve;
    impl->outCurve = to.curve;
    if (from.primaries && to.primaries) {
        const Mat3& m = rgbMatrix(*from.primaries, *to.primaries);
        for (int i = 0; i < 9; ++i) impl->matrix[i] = float(m[i]);
    } else {
        cmsHTRANSFORM t = cmsCreateTransform(from.profile.get(), TYPE_RGBA_FLT, to.profile.get(), TYPE_RGBA_FLT,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
        if (!t) return std::nullopt;
        impl->transform = Profile(t, [](void* p) { cmsDeleteTransform(p); });
    }
    return ColorTransform(std::move(impl));
}

namespace {

// The sRGB curve and its inverse for whole rows through tables that are
// linear within 512 slices of every octave: a float's exponent and top nine
// mantissa bits pick the slice, the remaining bits interpolate. The error is
// below two millionths of the value, far below what half floats store, at a
// fraction of the cost of pow(). Values outside the tables' octaves take the
// exact formulas.
class CurveTable {
public:
    template <typename F>
    CurveTable(float lowest, float highest, F&& f) : lo_(bits(lowest)), hi_(bits(highest))
    {
        const std::uint32_t slices = (hi_ - lo_) >> kShift;
        values_.resize(slices + 1);
        for (std::uint32_t i = 0; i <= slices; ++i) {
            float x;
            const std::uint32_t b = lo_ + (i << kShift);
            std::memcpy(&x, &b, 4);
            values_[i] = float(f(double(x)));
        }
        // Each slice's start and rise side by side, for the vector rows: one
        // 64-bit load per value instead of a gather (slow on some processors).
        pairs_.resize(2 * std::size_t(slices));
        for (std::uint32_t i = 0; i < slices; ++i) {
            pairs_[2 * i] = values_[i];
            pairs_[2 * i + 1] = values_[i + 1] - values_[i];
        }
    }
    /// f(x) for lowest ≤ x < highest; `exact` elsewhere.
    template <typename Exact>
    float operator()(float x, Exact&& exact) const
    {
        const std::uint32_t b = bits(x);
        if (b < lo_ || b >= hi_) return exact(x);
        const std::uint32_t offset = b - lo_;
        const std::uint32_t i = offset >> kShift;
        const float t = float(offset & kMask) * (1.0f / float(kMask + 1));
        return values_[i] + (values_[i + 1] - values_[i]) * t;
    }

    // For the vector rows, which read the table eight values at a time.
    static constexpr std::uint32_t kShift = 14, kMask = (1u << kShift) - 1;
    std::uint32_t lowBits() const { return lo_; }
    std::uint32_t highBits() const { return hi_; }
    const float* pairs() const { return pairs_.data(); }

private:
    static std::uint32_t bits(float x)
    {
        std::uint32_t b;
        std::memcpy(&b, &x, 4);
        return b;
    }
    std::uint32_t lo_, hi_;
    std::vector<float> values_, pairs_;
};

const CurveTable& decodeTable()
{
    static const CurveTable t(1.0f / 64, 2.0f, [](double x) { return decodeSRGB(x); });
    return t;
}

const CurveTable& encodeTable()
{
    static const CurveTable t(1.0f / 512, 2.0f, [](double y) { return encodeSRGB(y); });
    return t;
}

inline float decodeMagnitude(float m)
{
    return decodeTable()(m, [](float v) { return decodeSRGB(v); });
}

inline float encodeMagnitude(float m)
{
    return encodeTable()(m, [](float v) { return encodeSRGB(v); });
}

void decodeRow(Curve c, float* px, std::size_t n)
{
    if (c == Curve::linear) return;
    const bool standard = c == Curve::sRGBStandard;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            float& v = px[i * 4 + std::size_t(k)];
            const float x = standard ? std::clamp(v, 0.0f, 1.0f) : v;
            v = x != x ? x : std::copysign(decodeMagnitude(std::fabs(x)), x);
        }
}

void encodeRow(Curve c, float* px, std::size_t n)
{
    if (c == Curve::linear) return;
    const bool standard = c == Curve::sRGBStandard;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            float& v = px[i * 4 + std::size_t(k)];
            const float y = v != v ? v : std::copysign(encodeMagnitude(std::fabs(v)), v);
            v = standard ? std::clamp(y, 0.0f, 1.0f) : y;
        }
}

void applyRows(const ColorTransform::Impl& t, const float* in, float* out, std::size_t count, bool premultiplied)
{
    constexpr std::size_t chunk = 1024;
    std::array<float, chunk * 4> a, b;
    for (std::size_t start = 0; start < count; start += chunk) {
        std::size_t n = std::min(chunk, count - start);
        const float* src = in + start * 4;
        std::copy(src, src + n * 4, a.data());
        if (premultiplied) {
            for (std::size_t i = 0; i < n; ++i) {
                float alpha = a[i * 4 + 3];
                float inv = alpha > 0 ? 1.0f / alpha : 0.0f;
                a[i * 4] *= inv;
                a[i * 4 + 1] *= inv;
                a[i * 4 + 2] *= inv;
            }
        }
        decodeRow(t.inCurve, a.data(), n);
        if (t.transform) {
            cmsDoTransform(t.transform.get(), a.data(), b.data(), cmsUInt32Number(n));
        } else {
            const auto& m = t.matrix;
            for (std::size_t i = 0; i < n; ++i) {
                const float* p = a.data() + i * 4;
                float* q = b.data() + i * 4;
                q[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2];
                q[1] = m[3] * p[0] + m[4] * p[1] + m[5] * p[2];
                q[2] = m[6] * p[0] + m[7] * p[1] + m[8] * p[2];
                q[3] = p[3];
            }
        }
        encodeRow(t.outCurve, b.data(), n);
        if (premultiplied) {
            for (std::size_t i = 0; i < n; ++i) {
                float alpha = b[i * 4 + 3];
                float keep = alpha > 0 ? alpha : 0.0f;
                b[i * 4] *= keep;
                b[i * 4 + 1] *= keep;
                b[i * 4 + 2] *= keep;
            }
        }
        std::copy(b.data(), b.data() + n * 4, out + start * 4);
    }
}

#if TAVRIN_COLOR_X86
// Eight pixels at a time for the matrix path: the same operations in the same
// order as the rows above (no fused multiply-adds, a true division for the
// reciprocal of alpha), so both give the same bits. Values the curve tables do
// not cover (beyond 2, infinities, NaN) take the scalar formula lane by lane.

struct alignas(32) Lanes {
    float v[8];
};

__attribute__((target("avx2"), always_inline)) inline __m256 tableLookup(const CurveTable& table, __m256 magnitude, __m256i& inTable)
{
    const __m256i b = _mm256_castps_si256(magnitude);
    // Magnitudes have no sign bit, so signed comparisons order them as floats.
    inTable = _mm256_and_si256(_mm256_cmpgt_epi32(b, _mm256_set1_epi32(int(table.lowBits()) - 1)),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(int(table.highBits())), b));
    const __m256i offset = _mm256_and_si256(_mm256_sub_epi32(b, _mm256_set1_epi32(int(table.lowBits()))), inTable);
    alignas(32) std::uint32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_srli_epi32(offset, int(CurveTable::kShift)));
    const double* pairs = reinterpret_cast<const double*>(table.pairs());
    // Lanes 0 1 | 4 5 and 2 3 | 6 7, each a (start, rise) pair; then split
    // into starts and rises in lane order.
    const __m256d a = _mm256_setr_pd(pairs[index[0]], pairs[index[1]], pairs[index[4]], pairs[index[5]]);
    const __m256d c = _mm256_setr_pd(pairs[index[2]], pairs[index[3]], pairs[index[6]], pairs[index[7]]);
    const __m256 start = _mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(c), 0x88);
    const __m256 rise = _mm256_shuffle_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(c), 0xDD);
    const __m256 fraction = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_and_si256(offset, _mm256_set1_epi32(int(CurveTable::kMask)))),
        _mm256_set1_ps(1.0f / float(CurveTable::kMask + 1)));
    return _mm256_add_ps(start, _mm256_mul_ps(rise, fraction));
}

__attribute__((target("avx2"), always_inline)) inline __m256 decodeLanes(const CurveTable& table, Curve c, __m256 v)
{
    if (c == Curve::linear) return v;
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    // max(0, v) then min(1, ·) keep NaN, as std::clamp does.
    const __m256 x = c == Curve::sRGBStandard ? _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v)) : v;
    const __m256 magnitude = _mm256_andnot_ps(signBit, x);
    __m256i inTable;
    __m256 m = tableLookup(table, magnitude, inTable);
    const __m256 straight = _mm256_cmp_ps(magnitude, _mm256_set1_ps(0.04045f), _CMP_LE_OQ);
    m = _mm256_blendv_ps(_mm256_div_ps(magnitude, _mm256_set1_ps(12.92f)), m, _mm256_castsi256_ps(inTable));
    __m256 result = _mm256_or_ps(m, _mm256_and_ps(signBit, x));
    const int slow = ~(_mm256_movemask_ps(_mm256_castsi256_ps(inTable)) | _mm256_movemask_ps(straight)) & 0xFF;
    if (slow) {
        Lanes xs, rs;
        _mm256_store_ps(xs.v, x);
        _mm256_store_ps(rs.v, result);
        for (int i = 0; i < 8; ++i)
            if (slow & (1 << i)) rs.v[i] = xs.v[i] != xs.v[i] ? xs.v[i] : std::copysign(decodeMagnitude(std::fabs(xs.v[i])), xs.v[i]);
        result = _mm256_load_ps(rs.v);
    }
    return result;
}

__attribute__((target("avx2"), always_inline)) inline __m256 encodeLanes(const CurveTable& table, Curve c, __m256 v)
{
    if (c == Curve::linear) return v;
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 magnitude = _mm256_andnot_ps(signBit, v);
    __m256i inTable;
    __m256 m = tableLookup(table, magnitude, inTable);
    const __m256 straight = _mm256_cmp_ps(magnitude, _mm256_set1_ps(0.0031308f), _CMP_LE_OQ);
    m = _mm256_blendv_ps(_mm256_mul_ps(magnitude, _mm256_set1_ps(12.92f)), m, _mm256_castsi256_ps(inTable));
    __m256 y = _mm256_or_ps(m, _mm256_and_ps(signBit, v));
    const int slow = ~(_mm256_movemask_ps(_mm256_castsi256_ps(inTable)) | _mm256_movemask_ps(straight)) & 0xFF;
    if (slow) {
        Lanes vs, ys;
        _mm256_store_ps(vs.v, v);
        _mm256_store_ps(ys.v, y);
        for (int i = 0; i < 8; ++i)
            if (slow & (1 << i)) ys.v[i] = vs.v[i] != vs.v[i] ? vs.v[i] : std::copysign(encodeMagnitude(std::fabs(vs.v[i])), vs.v[i]);
        y = _mm256_load_ps(ys.v);
    }
    if (c == Curve::sRGBStandard) y = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), y));
    return y;
}

/// Converts whole groups of eight pixels; returns how many pixels it did.
__attribute__((target("avx2"))) std::size_t applyMatrixAVX2(const ColorTransform::Impl& t, const float* in, float* out,
                                                             std::size_t count, bool premultiplied)
{
    const auto& m = t.matrix;
    __m256 M[9];
    for (int i = 0; i < 9; ++i) M[i] = _mm256_set1_ps(m[std::size_t(i)]);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const CurveTable &decoding = decodeTable(), &encoding = encodeTable();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const float* src = in + i * 4;
        // Four registers of two pixels each into one register per channel
        // (lanes in the order 0 2 4 6 1 3 5 7, undone on the way out).
        const __m256 p0 = _mm256_loadu_ps(src), p1 = _mm256_loadu_ps(src + 8), p2 = _mm256_loadu_ps(src + 16),
                     p3 = _mm256_loadu_ps(src + 24);
        const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
        const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
        __m256 r = _mm256_shuffle_ps(t0, t2, 0x44), g = _mm256_shuffle_ps(t0, t2, 0xEE);
        __m256 b = _mm256_shuffle_ps(t1, t3, 0x44);
        const __m256 a = _mm256_shuffle_ps(t1, t3, 0xEE);
        const __m256 positive = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        if (premultiplied) {
            const __m256 inv = _mm256_and_ps(positive, _mm256_div_ps(one, a));
            r = _mm256_mul_ps(r, inv);
            g = _mm256_mul_ps(g, inv);
            b = _mm256_mul_ps(b, inv);
        }
        r = decodeLanes(decoding, t.inCurve, r);
        g = decodeLanes(decoding, t.inCurve, g);
        b = decodeLanes(decoding, t.inCurve, b);
        __m256 R = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(M[0], r), _mm256_mul_ps(M[1], g)), _mm256_mul_ps(M[2], b));
        __m256 G = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(M[3], r), _mm256_mul_ps(M[4], g)), _mm256_mul_ps(M[5], b));
        __m256 B = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(M[6], r), _mm256_mul_ps(M[7], g)), _mm256_mul_ps(M[8], b));
        R = encodeLanes(encoding, t.outCurve, R);
        G = encodeLanes(encoding, t.outCurve, G);
        B = encodeLanes(encoding, t.outCurve, B);
        if (premultiplied) {
            const __m256 keep = _mm256_and_ps(positive, a);
            R = _mm256_mul_ps(R, keep);
            G = _mm256_mul_ps(G, keep);
            B = _mm256_mul_ps(B, keep);
        }
        const __m256 u0 = _mm256_unpacklo_ps(R, G), u1 = _mm256_unpackhi_ps(R, G);
        const __m256 u2 = _mm256_unpacklo_ps(B, a), u3 = _mm256_unpackhi_ps(B, a);
        float* dst = out + i * 4;
        _mm256_storeu_ps(dst, _mm256_shuffle_ps(u0, u2, 0x44));
        _mm256_storeu_ps(dst + 8, _mm256_shuffle_ps(u0, u2, 0xEE));
        _mm256_storeu_ps(dst + 16, _mm256_shuffle_ps(u1, u3, 0x44));
        _mm256_storeu_ps(dst + 24, _mm256_shuffle_ps(u1, u3, 0xEE));
    }
    return i;
}

bool hasAVX2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

} // namespace

void ColorTransform::apply(const float* in, float* out, std::size_t count, bool premultiplied) const
{
    const Impl& t = *impl_;
    std::size_t done = 0;
#if TAVRIN_COLOR_X86
    if (!t.transform && count >= 8 && hasAVX2()) done = applyMatrixAVX2(t, in, out, count, premultiplied);
#endif
    if (done < count) applyRows(t, in + done * 4, out + done * 4, count - done, premultiplied);
}

// ---------------------------------------------------------------- ColorProfile's spaces

namespace {

struct BytesHash {
    std::size_t operator()(const Bytes& b) const noexcept
    {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
};

/// The process-wide cache of spaces built from ICC bytes: eight spaces, the
/// oldest stored goes first. Any thread may ask for a document's space; lcms
/// parses a profile outside the cache's lock.
BudgetedCache<Bytes, ColorSpace, BytesHash>& iccCache()
{
    static BudgetedCache<Bytes, ColorSpace, BytesHash> cache(CacheLimits{.budget = 8, .refreshOnHit = false});
    return cache;
}

} // namespace

ColorSpace ColorProfile::iccSpace(const Bytes& data)
{
    const auto space = iccCache().findOrCompute(
        data,
        [&]() -> std::optional<ColorSpace> {
            ColorSpace made = ColorSpace::fromICC(data);
            if (!made) return std::nullopt;
            return made;
        },
        [](const ColorSpace&) { return std::int64_t(1); }, CacheConflict::keepExisting);
    // Bytes that are no usable profile are tried again next time.
    return space ? *space : ColorSpace::named(ColorSpace::Name::sRGB);
}

namespace {

// Whether an RGB matrix-shaper profile has the primaries and the curve of the
// built-in space with `primaries`, within what 16-bit profile storage and
// tabulated curves round to.
bool matchesBuiltin(cmsHPROFILE h, Primaries primaries)
{
    Profile reference = adopt(rgbProfile(primaries, false, ""));
    if (!reference) return false;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* own = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, colorants[c]));
        const auto* want = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference.get(), colorants[c]));
        if (!own || !want) return false;
        if (std::fabs(own->X - want->X) > 0.002 || std::fabs(own->Y - want->Y) > 0.002 || std::fabs(own->Z - want->Z) > 0.002)
            return false;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(h, curves[c]));
        if (!curve) return false;
        for (int i = 0; i <= 64; ++i) {
            const double x = double(i) / 64;
            if (std::fabs(double(cmsEvalToneCurveFloat(curve, float(x))) - decodeSRGB(x)) > 0.002) return false;
        }
    }
    return true;
}

} // namespace

std::optional<ColorProfile> ColorProfile::builtinEquivalent(const Bytes& data)
{
    if (data.empty() || data.size() > 0xFFFFFFFFu) return std::nullopt;
    Profile profile = adopt(cmsOpenProfileFromMem(data.data(), cmsUInt32Number(data.size())));
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData || !cmsIsMatrixShaper(profile.get()))
        return std::nullopt;
    if (matchesBuiltin(profile.get(), Primaries::sRGB)) return sRGB();
    if (matchesBuiltin(profile.get(), Primaries::displayP3)) return displayP3();
    return std::nullopt;
}

ColorSpace ColorProfile::colorSpace() const
{
    switch (kind_) {
    case Kind::sRGB: return ColorSpace::named(ColorSpace::Name::extendedSRGB);
    case Kind::displayP3: return ColorSpace::named(ColorSpace::Name::extendedDisplayP3);
    case Kind::icc: return iccSpace(iccData());
    }
    return ColorSpace::named(ColorSpace::Name::extendedSRGB);
}

ColorSpace ColorProfile::standardColorSpace() const
{
    switch (kind_) {
    case Kind::sRGB: return ColorSpace::named(ColorSpace::Name::sRGB);
    case Kind::displayP3: return ColorSpace::named(ColorSpace::Name::displayP3);
    case Kind::icc: return iccSpace(iccData());
    }
    return ColorSpace::named(ColorSpace::Name::sRGB);
}

std::string ColorProfile::displayName() const
{
    switch (kind_) {
    case Kind::sRGB: return "sRGB IEC61966-2.1";
    case Kind::displayP3: return "Display P3";
    case Kind::icc: break;
    }
    // Built fresh: the name must not depend on what happens to be cached.
    ColorSpace space = ColorSpace::fromICC(iccData());
    std::string name = space ? space.description() : std::string();
    return name.empty() ? "ICC" : name;
}

ColorProfile ColorProfile::from(const ColorSpace& space)
{
    if (!space) return sRGB();
    if (auto name = space.name()) {
        switch (*name) {
        case ColorSpace::Name::sRGB:
        case ColorSpace::Name::extendedSRGB: return sRGB();
        case ColorSpace::Name::displayP3:
        case ColorSpace::Name::extendedDisplayP3: return displayP3();
        case ColorSpace::Name::genericXYZ: break;
        }
    }
    if (auto data = space.iccData(); data && !data->empty()) return icc(std::move(*data));
    return sRGB();
}

// ---------------------------------------------------------------- RGBAColor's platform colours

SpaceColor RGBAColor::spaceColor() const { return SpaceColor::sRGB(r, g, b, a); }
SpaceColor RGBAColor::uiSRGBColor() const { return spaceColor(); }

SpaceColor RGBAColor::extendedSRGBCGColor() const
{
    return SpaceColor{ColorSpace::named(ColorSpace::Name::extendedSRGB), {r, g, b}, a};
}

SpaceColor RGBAColor::spaceColor(const ColorProfile& profile) const
{
    ColorSpace space = profile.colorSpace();
    if (space.model() == ColorModel::rgb && space.componentCount() == 3) return SpaceColor{space, {r, g, b}, a};
    return spaceColor();
}

namespace {

std::optional<std::array<double, 3>> reading(const std::optional<SpaceColor>& c)
{
    if (!c || c->components.empty() || !c->space) return std::nullopt;
    switch (c->space.model()) {
    case ColorModel::monochrome: return std::array<double, 3>{c->components[0], c->components[0], c->components[0]};
    case ColorModel::rgb:
        if (c->components.size() >= 3) return std::array<double, 3>{c->components[0], c->components[1], c->components[2]};
        return std::nullopt;
    default: return std::nullopt;
    }
}

float unitOf(double v) { return std::isnan(v) ? 0.0f : float(std::clamp(v, 0.0, 1.0)); }

} // namespace

RGBAColor::RGBAColor(const SpaceColor& color, const ColorProfile& profile)
{
    float alpha = unitOf(color.alpha);
    auto read = reading(color.matched(profile.colorSpace()));
    if (!read) read = reading(color.matched(ColorSpace::named(ColorSpace::Name::sRGB)));
    std::array<double, 3> v = read.value_or(std::array<double, 3>{0, 0, 0});
    r = unitOf(v[0]);
    g = unitOf(v[1]);
    b = unitOf(v[2]);
    a = alpha;
}

} // namespace tavrin::core
