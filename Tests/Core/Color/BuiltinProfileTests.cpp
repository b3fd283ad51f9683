#include "Core/Color/ColorSpace.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <vector>

using namespace tavrin::core;

namespace {

ColorProfile::Bytes saved(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    ColorProfile::Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

// An RGB profile with the given primaries and a curve, under a misleading name.
ColorProfile::Bytes profile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name)
{
    cmsCIExyY white{0.3127, 0.3290, 1};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", name);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return saved(h);
}

ColorProfile::Bytes greyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return saved(h);
}

cmsToneCurve* srgbCurve()
{
    const double params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// The sRGB curve as a table of 1024 entries, as many older profiles store it.
cmsToneCurve* tabulatedSRGB()
{
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double x = double(i) / 1023;
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        table[i] = cmsUInt16Number(std::lround(y * 65535));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
}

const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
const cmsCIExyYTRIPLE p3Primaries{{0.68, 0.32, 1}, {0.265, 0.69, 1}, {0.15, 0.06, 1}};

} // namespace

TEST(ColorProfile, StandardProfilesAreRecognisedByColorantsAndCurves)
{
    struct Case {
        const char* what;
        ColorProfile::Bytes bytes;
        std::optional<ColorProfile> expected;
    };
    const Case cases[] = {
        {"Little CMS sRGB", saved(cmsCreate_sRGBProfile()), ColorProfile::sRGB()},
        {"sRGB named otherwise", profile(srgbPrimaries, srgbCurve(), "Camera RGB"), ColorProfile::sRGB()},
        {"sRGB with a table curve", profile(srgbPrimaries, tabulatedSRGB(), "sRGB"), ColorProfile::sRGB()},
        {"Display P3", profile(p3Primaries, srgbCurve(), "Untitled"), ColorProfile::displayP3()},
        {"our own P3 bytes", *ColorSpace::named(ColorSpace::Name::displayP3).iccData(), ColorProfile::displayP3()},
        {"sRGB primaries, gamma 2.2", profile(srgbPrimaries, cmsBuildGamma(nullptr, 2.2), "sRGB IEC61966-2.1"), std::nullopt},
        {"Adobe primaries", profile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, srgbCurve(), "sRGB"), std::nullopt},
        {"grey", greyProfile(2.2), std::nullopt},
        {"no profile", {1, 2, 3, 4}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorProfile::builtinEquivalent(c.bytes), c.expected) << c.what;
}
