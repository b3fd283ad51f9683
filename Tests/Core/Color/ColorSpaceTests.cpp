#include "Core/Color/ColorSpace.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

using namespace tavrin::core;

namespace {

using Bytes = ColorProfile::Bytes;

Bytes savedProfile(cmsHPROFILE h)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

/// A valid RGB profile with sRGB primaries, the given gamma and description.
Bytes rgbICC(double gamma, const char* description)
{
    cmsCIExyY white{0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    return savedProfile(h);
}

Bytes grayICC()
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return savedProfile(h);
}

void expectNear(const std::vector<double>& got, std::array<double, 3> want, double tolerance)
{
    ASSERT_GE(got.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

} // namespace

TEST(ColorSpace, BuiltInSpacesConvertKnownValues)
{
    using N = ColorSpace::Name;
    struct Case {
        N from, to;
        std::array<double, 3> in, out;
    } cases[] = {
        {N::sRGB, N::displayP3, {1, 0, 0}, {0.9175, 0.2003, 0.1386}},
        {N::extendedDisplayP3, N::extendedSRGB, {1, 0, 0}, {1.0931, -0.2267, -0.1501}},
        {N::displayP3, N::sRGB, {1, 0, 0}, {1, 0, 0}}, // standard range clamps
        {N::extendedSRGB, N::extendedDisplayP3, {-0.5, 0.5, 2}, {-0.4073, 0.4843, 1.9234}},
        {N::sRGB, N::displayP3, {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        auto color = SpaceColor::make(ColorSpace::named(c.from), {c.in[0], c.in[1], c.in[2]}, 0.5);
        ASSERT_TRUE(color);
        auto out = color->matched(ColorSpace::named(c.to));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->alpha, 0.5);
        expectNear(out->components, c.out, 2e-4);
    }
}

TEST(ColorSpace, ExtendedCurveMirrorsNegativesAndRoundTrips)
{
    auto ext = ColorSpace::named(ColorSpace::Name::extendedSRGB);
    auto p3 = ColorSpace::named(ColorSpace::Name::extendedDisplayP3);
    auto there = ColorTransform::make(ext, p3), back = ColorTransform::make(p3, ext);
    ASSERT_TRUE(there && back);
    std::vector<float> px{0.3f, -0.3f, 1.7f, 1, -0.3f, 0.3f, -1.7f, 0.25f};
    std::vector<float> mid(px.size()), out(px.size());
    there->apply(px.data(), mid.data(), 2, false);
    back->apply(mid.data(), out.data(), 2, false);
    for (std::size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(out[i], px[i], 1e-5) << i;
    // Gray axis: a mirrored curve keeps −x the negative of x through a gray-preserving matrix.
    EXPECT_NEAR(mid[4] + mid[0], 0, 1e-5);
}

TEST(ColorSpace, PremultipliedRowsKeepAlphaAndZeroAlphaGivesZeros)
{
    auto t = ColorTransform::make(ColorSpace::named(ColorSpace::Name::extendedSRGB),
                                  ColorSpace::named(ColorSpace::Name::extendedDisplayP3));
    ASSERT_TRUE(t);
    std::vector<float> px{0.5f, 0, 0, 0.5f, 0.2f, 0.2f, 0.2f, 0};
    t->apply(px.data(), px.data(), 2, true); // in place
    EXPECT_NEAR(px[0], 0.9175f * 0.5f, 2e-4);
    EXPECT_NEAR(px[1], 0.2003f * 0.5f, 2e-4);
    EXPECT_EQ(px[3], 0.5f);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(px[i], 0.0f);
}

TEST(ColorSpace, IccPathMatchesBuiltInPath)
{
    // Display P3 written out as ICC bytes and read back as a profile.
    auto p3Bytes = ColorSpace::named(ColorSpace::Name::displayP3).iccData();
    ASSERT_TRUE(p3Bytes);
    ColorProfile p3ICC = ColorProfile::icc(*p3Bytes);
    EXPECT_EQ(p3ICC.displayName(), "Display P3");
    EXPECT_EQ(ColorProfile::from(ColorSpace::fromICC(*p3Bytes)), p3ICC);

    auto t = ColorTransform::make(ColorSpace::named(ColorSpace::Name::extendedSRGB), p3ICC.colorSpace());
    ASSERT_TRUE(t);
    float px[8] = {1, 0, 0, 1, 0.2f, 0.5f, 0.8f, 0.4f};
    float out[8];
    t->apply(px, out, 2, false);
    EXPECT_NEAR(out[0], 0.9175, 2e-3);
    EXPECT_NEAR(out[1], 0.2003, 2e-3);
    EXPECT_NEAR(out[2], 0.1386, 2e-3);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[7], 0.4f);

    auto single = SpaceColor::sRGB(1, 0, 0, 1).matched(p3ICC.colorSpace());
    ASSERT_TRUE(single);
    expectNear(single->components, {0.9175, 0.2003, 0.1386}, 2e-3);
}

TEST(ColorSpace, BadIccBytesGiveNoSpaceAndTheNameICC)
{
    Bytes junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C'};
    EXPECT_FALSE(ColorSpace::fromICC(junk));
    EXPECT_FALSE(ColorSpace::fromICC({}));
    Bytes truncated = rgbICC(2.0, "Cut");
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(ColorSpace::fromICC(truncated));
    EXPECT_EQ(ColorProfile::icc(junk).displayName(), "ICC");
    auto fallback = ColorProfile::iccSpace(junk);
    EXPECT_EQ(fallback.name(), ColorSpace::Name::sRGB);
    EXPECT_EQ(ColorProfile::icc(rgbICC(1.8, "")).displayName(), "ICC");
    EXPECT_EQ(ColorProfile::icc(rgbICC(1.8, "Camera RGB")).displayName(), "Camera RGB");
}

TEST(ColorSpace, IccCacheEvictsOldestFirstAndHitsDoNotRefresh)
{
    std::vector<Bytes> profiles;
    for (int i = 0; i < 9; ++i) profiles.push_back(rgbICC(1.5 + 0.05 * i, ("Cache test " + std::to_string(i)).c_str()));
    std::vector<ColorSpace> first;
    for (int i = 0; i < 8; ++i) first.push_back(ColorProfile::iccSpace(profiles[i]));
    EXPECT_TRUE(ColorProfile::iccSpace(profiles[0]).isSameObject(first[0])); // hit, no refresh
    // Bad bytes leave the cache as it is.
    ColorProfile::iccSpace({1, 2, 3});
    EXPECT_TRUE(ColorProfile::iccSpace(profiles[1]).isSameObject(first[1]));

    ColorProfile::iccSpace(profiles[8]); // ninth: evicts the oldest despite the hit
    EXPECT_FALSE(ColorProfile::iccSpace(profiles[0]).isSameObject(first[0]));
    // Re-inserting profile 0 evicted profile 1; profile 2 … 7 are still there.
    EXPECT_TRUE(ColorProfile::iccSpace(profiles[7]).isSameObject(first[7]));
    EXPECT_FALSE(ColorProfile::iccSpace(profiles[1]).isSameObject(first[1]));
    // A cached space round-trips its bytes.
    EXPECT_EQ(ColorProfile::iccSpace(profiles[5]).iccData(), profiles[5]);
}

TEST(ColorSpace, ProfileFromSpace)
{
    using N = ColorSpace::Name;
    EXPECT_EQ(ColorProfile::from(ColorSpace()), ColorProfile::sRGB());
    EXPECT_EQ(ColorProfile::from(ColorSpace::named(N::extendedSRGB)), ColorProfile::sRGB());
    EXPECT_EQ(ColorProfile::from(ColorSpace::named(N::displayP3)), ColorProfile::displayP3());
    EXPECT_EQ(ColorProfile::from(ColorSpace::named(N::extendedDisplayP3)), ColorProfile::displayP3());
    EXPECT_EQ(ColorProfile::from(ColorSpace::named(N::genericXYZ)).kind(), ColorProfile::Kind::icc);
    EXPECT_EQ(ColorProfile::displayP3().colorSpace().name(), N::extendedDisplayP3);
    EXPECT_EQ(ColorProfile::displayP3().standardColorSpace().name(), N::displayP3);
    EXPECT_EQ(ColorProfile::sRGB().displayName(), "sRGB IEC61966-2.1");
}

TEST(ColorSpace, ColourInProfileFallsBackToSRGBForNonRGBSpaces)
{
    RGBAColor c(1.2f, 0.5f, -0.1f, 0.5f);
    SpaceColor inP3 = c.spaceColor(ColorProfile::displayP3());
    EXPECT_EQ(inP3.space.name(), ColorSpace::Name::extendedDisplayP3);
    EXPECT_EQ(inP3.components, (std::vector<double>{1.2f, 0.5f, -0.1f}));
    EXPECT_EQ(inP3.alpha, 0.5f);
    SpaceColor inGray = c.spaceColor(ColorProfile::icc(grayICC()));
    EXPECT_EQ(inGray.space.name(), ColorSpace::Name::sRGB);
    EXPECT_EQ(c.extendedSRGBCGColor().space.name(), ColorSpace::Name::extendedSRGB);
}

TEST(ColorSpace, ConvertingIntoProfileClampsAndReadsGray)
{
    // Display P3 red is outside sRGB: extended values are clamped into 0 … 1.
    auto p3Red = SpaceColor::make(ColorSpace::named(ColorSpace::Name::displayP3), {1, 0, 0}, 2.0);
    RGBAColor red(*p3Red, ColorProfile::sRGB());
    EXPECT_EQ(red, RGBAColor(1, 0, 0, 1));

    RGBAColor p3(SpaceColor::sRGB(1, 0, 0, std::nan("")), ColorProfile::displayP3());
    EXPECT_NEAR(p3.r, 0.9175f, 2e-4);
    EXPECT_EQ(p3.a, 0.0f);

    // A grey profile reads its one channel into all three.
    RGBAColor gray(SpaceColor::sRGB(0.5, 0.5, 0.5, 1), ColorProfile::icc(grayICC()));
    EXPECT_NEAR(gray.r, gray.b, 1e-6);
    EXPECT_GT(gray.r, 0.3f);
    EXPECT_LT(gray.r, 0.7f);
}
