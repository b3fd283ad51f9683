#include "Core/Color/Color.h"

#include <lcms2.h>

#include <algorithm>
#include <iterator>

namespace tavrin::core {

namespace {

std::optional<ColorProfile::Bytes> saved(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size == 0) return std::nullopt;
    ColorProfile::Bytes data(size);
    if (!cmsSaveProfileToMem(h, data.data(), &size)) return std::nullopt;
    data.resize(size);
    return data;
}

std::optional<ColorProfile::Bytes> buildAdobeRGB1998()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    if (!curve) return std::nullopt;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!h) return std::nullopt;
    cmsSetProfileVersion(h, 4.3);
    if (cmsMLU* mlu = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(mlu, "en", "US", "Adobe RGB (1998)");
        cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    std::optional<ColorProfile::Bytes> first = saved(h);
    cmsCloseProfile(h);
    if (!first || first->size() < 128) return std::nullopt;
    // The header carries the creation time; a fixed one (and the profile ID
    // computed over it) keeps the bytes the same in every run.
    const std::uint8_t created[12] = {0x07, 0xCE, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 1998-01-01 00:00:00
    std::copy(std::begin(created), std::end(created), first->begin() + 24);
    cmsHPROFILE reread = cmsOpenProfileFromMem(first->data(), cmsUInt32Number(first->size()));
    if (!reread) return std::nullopt;
    std::optional<ColorProfile::Bytes> bytes;
    if (cmsMD5computeID(reread)) bytes = saved(reread);
    cmsCloseProfile(reread);
    return bytes;
}

} // namespace

std::optional<ColorProfile> ColorProfile::adobeRGB1998()
{
    // Built once: the bytes must be identical on every call, since recorded
    // steps recognise the profile by comparing them.
    static const std::optional<Bytes> bytes = buildAdobeRGB1998();
    if (!bytes) return std::nullopt;
    return ColorProfile::icc(*bytes);
}

} // namespace tavrin::core
