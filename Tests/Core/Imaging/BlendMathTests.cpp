#include "Core/Imaging/BlendMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace tavrin::core;
using BlendMath::Color3;
using BlendMath::Pixel4;
using M = LayerBlendMode;

namespace {

struct ChannelCase {
    M mode;
    float b, s, expected;
};

std::vector<M> allModes()
{
    std::vector<M> modes;
    for (int i = 0; i < int(layerBlendModeCount); ++i) modes.push_back(M(i));
    return modes;
}

} // namespace

TEST(BlendMath, SeparableModesFollowTheirFormulasAtTheEdges)
{
    const ChannelCase cases[] = {
        {M::darken, 0.3f, 0.6f, 0.3f},
        {M::multiply, 0.5f, 0.5f, 0.25f},
        {M::colorBurn, 1.0f, 0.0f, 1.0f},   // b ≥ 1 is tested before s ≤ 0
        {M::colorBurn, 0.5f, 0.0f, 0.0f},
        {M::colorBurn, 0.5f, 1.0f, 0.5f},
        {M::colorBurn, 0.0f, 0.25f, 0.0f},  // (1 − b) / s above 1 clamps
        {M::linearBurn, 0.25f, 0.5f, 0.0f},
        {M::lighten, 0.3f, 0.6f, 0.6f},
        {M::screen, 0.5f, 0.5f, 0.75f},
        {M::colorDodge, 0.0f, 1.0f, 0.0f},  // b ≤ 0 is tested before s ≥ 1
        {M::colorDodge, 0.5f, 1.0f, 1.0f},
        {M::colorDodge, 0.25f, 0.5f, 0.5f},
        {M::colorDodge, 0.75f, 0.5f, 1.0f},
        {M::linearDodge, 0.75f, 0.5f, 1.0f},
        {M::overlay, 0.5f, 0.5f, 0.5f},
        {M::overlay, 0.75f, 0.5f, 0.75f},
        {M::softLight, 0.25f, 0.5f, 0.25f},
        {M::softLight, 0.25f, 1.0f, 0.5f},  // the square-root form
        {M::hardLight, 0.4f, 0.5f, 0.4f},
        {M::hardLight, 0.4f, 1.0f, 1.0f},
        {M::vividLight, 0.5f, 0.5f, 0.5f},
        {M::vividLight, 0.5f, 0.0f, 0.0f},
        {M::vividLight, 1.0f, 0.0f, 1.0f},
        {M::vividLight, 0.25f, 0.75f, 0.5f},
        {M::vividLight, 0.5f, 1.0f, 1.0f},
        {M::vividLight, 0.0f, 1.0f, 0.0f},
        {M::linearLight, 0.5f, 0.75f, 1.0f},
        {M::linearLight, 0.1f, 0.2f, 0.0f},
        {M::pinLight, 0.8f, 0.25f, 0.5f},
        {M::pinLight, 0.2f, 0.75f, 0.5f},
        {M::hardMix, 0.25f, 0.75f, 1.0f},  // b + s exactly 1
        {M::hardMix, 0.25f, 0.5f, 0.0f},
        {M::difference, 0.25f, 0.75f, 0.5f},
        {M::exclusion, 0.5f, 0.5f, 0.5f},
        {M::subtract, 0.25f, 0.5f, 0.0f},
        {M::subtract, 0.75f, 0.5f, 0.25f},
        {M::divide, 0.3f, 0.0f, 1.0f},
        {M::divide, 0.0f, 0.0f, 0.0f},
        {M::divide, 0.25f, 0.5f, 0.5f},
        {M::divide, 0.75f, 0.5f, 1.0f},
        {M::normal, 0.2f, 0.7f, 0.7f},
        {M::hue, 0.2f, 0.7f, 0.7f},
        {M::passThrough, 0.2f, 0.7f, 0.7f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(BlendMath::separable(c.mode, c.b, c.s), c.expected)
            << "mode " << int(c.mode) << " b " << c.b << " s " << c.s;
}

TEST(BlendMath, OnlyDissolveAndTheColourComparisonsAreNotCalculated)
{
    for (M mode : allModes())
        EXPECT_EQ(isCalculated(mode), mode != M::dissolve && mode != M::darkerColor && mode != M::lighterColor);
}

TEST(BlendMath, LuminanceUsesTheWeightsInOrder)
{
    EXPECT_EQ(BlendMath::lum({1, 1, 1}), (0.3f + 0.59f) + 0.11f);
    EXPECT_FLOAT_EQ(BlendMath::lum({0, 1, 0}), 0.59f);
}

TEST(BlendMath, ColourComparisonsWithEqualLuminanceKeepTheBackdrop)
{
    const Color3 backdrop{0.5f, 0.5f, 0.5f}, source{0.5f, 0.5f, 0.5f};
    const Color3 other{0.2f, 0.7f, 0.3f};
    for (M mode : {M::darkerColor, M::lighterColor}) {
        auto r = BlendMath::blend(mode, backdrop, source);
        EXPECT_EQ(r, backdrop);
    }
    EXPECT_EQ(BlendMath::blend(M::darkerColor, Color3{0.9f, 0.9f, 0.9f}, other), other);
    EXPECT_EQ(BlendMath::blend(M::lighterColor, Color3{0.9f, 0.9f, 0.9f}, other), (Color3{0.9f, 0.9f, 0.9f}));
}

TEST(BlendMath, HueOfAGreySourceIsTheGreyOfTheBackdropLuminance)
{
    const Color3 backdrop{0.8f, 0.2f, 0.4f};
    const float l = BlendMath::lum(backdrop);
    const Color3 r = BlendMath::blend(M::hue, backdrop, {0.3f, 0.3f, 0.3f});
    for (float v : r) EXPECT_NEAR(v, l, 1e-6f);
}

TEST(BlendMath, NonSeparableModesKeepTheLuminanceTheyAreGiven)
{
    const Color3 cb{0.8f, 0.2f, 0.4f}, cs{0.1f, 0.6f, 0.9f};
    EXPECT_NEAR(BlendMath::lum(BlendMath::blend(M::color, cb, cs)), BlendMath::lum(cb), 1e-6f);
    EXPECT_NEAR(BlendMath::lum(BlendMath::blend(M::luminosity, cb, cs)), BlendMath::lum(cs), 1e-6f);
    EXPECT_NEAR(BlendMath::lum(BlendMath::blend(M::saturation, cb, cs)), BlendMath::lum(cb), 1e-6f);
    // Clipping keeps every channel inside 0 … 1 for in-range luminance.
    for (M mode : {M::hue, M::saturation, M::color, M::luminosity})
        for (float v : BlendMath::blend(mode, {1, 0, 0}, {0, 0, 1})) {
            EXPECT_GE(v, -1e-6f);
            EXPECT_LE(v, 1 + 1e-6f);
        }
}

TEST(BlendMath, SourceAboveOneIsClampedForSeparableModesOnly)
{
    const Color3 cb{0.5f, 0.5f, 0.5f};
    EXPECT_EQ(BlendMath::blend(M::multiply, cb, {2, 2, 2}), BlendMath::blend(M::multiply, cb, {1, 1, 1}));
    EXPECT_EQ(BlendMath::blend(M::multiply, cb, {NAN, 0.5f, 0.5f})[0], 0.0f);
    EXPECT_NE(BlendMath::blend(M::color, cb, {2, 0, 0}), BlendMath::blend(M::color, cb, {1, 0, 0}));
    EXPECT_NE(BlendMath::blend(M::luminosity, cb, {2, 2, 2}), BlendMath::blend(M::luminosity, cb, {1, 1, 1}));
}

TEST(BlendMath, TransparentSourceOrZeroWeightLeavesTheDestination)
{
    const Pixel4 dst{0.1f, 0.2f, 0.3f, 0.6f};
    for (M mode : allModes()) {
        EXPECT_EQ(BlendMath::composite({0.5f, 0.5f, 0.5f, 0}, dst, 1, mode, 3, 4), dst) << int(mode);
        EXPECT_EQ(BlendMath::composite({0.5f, 0.5f, 0.5f, 1}, dst, 0, mode, 3, 4), dst) << int(mode);
        EXPECT_EQ(BlendMath::composite({0.5f, 0.5f, 0.5f, 1}, dst, NAN, mode, 3, 4), dst) << int(mode);
    }
}

TEST(BlendMath, AnyModeOverTransparentGivesTheWeightedSource)
{
    const Pixel4 src{0.2f, 0.4f, 0.1f, 0.5f};
    const Pixel4 clear{0, 0, 0, 0};
    const float w = 0.5f;
    EXPECT_EQ(BlendMath::composite(src, clear, w, M::normal, 0, 0), (Pixel4{0.1f, 0.2f, 0.05f, 0.25f}));
    for (M mode : allModes()) {
        if (mode == M::dissolve) continue;
        const Pixel4 r = BlendMath::composite(src, clear, w, mode, 7, 9);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(r[c], src[c] * w, 1e-6f) << "mode " << int(mode) << " channel " << c;
    }
}

TEST(BlendMath, GeneralRuleMixesSourceAndBlendByBackdropAlpha)
{
    // Cb = 0.5, Cs = (0.5, 0.25, 0), m = 0.4, B = Cb × Cs.
    const Pixel4 r = BlendMath::composite({0.4f, 0.2f, 0, 0.8f}, {0.25f, 0.25f, 0.25f, 0.5f}, 0.5f, M::multiply, 0, 0);
    EXPECT_NEAR(r[0], 0.15f + 0.1f + 0.05f, 1e-6f);
    EXPECT_NEAR(r[1], 0.15f + 0.05f + 0.025f, 1e-6f);
    EXPECT_NEAR(r[2], 0.15f, 1e-6f);
    EXPECT_NEAR(r[3], 0.7f, 1e-6f);
}

TEST(BlendMath, DissolveThresholdIsFixedPerPixelAndZeroAtOrigin)
{
    EXPECT_EQ(BlendMath::dissolveThreshold(0, 0), 0.0f);
    EXPECT_EQ(BlendMath::dissolveThreshold(5, 9), BlendMath::dissolveThreshold(5, 9));
    // Coordinates wrap to their low 32 bits.
    EXPECT_EQ(BlendMath::dissolveThreshold(std::int64_t(1) << 32 | 5, 9), BlendMath::dissolveThreshold(5, 9));
    // Worked by hand: h = 73856093; h ^= h >> 13; h *= 0x5BD1E995; h ^= h >> 15.
    std::uint32_t h = 73856093u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    EXPECT_EQ(BlendMath::dissolveThreshold(1, 0), float(h & 0xFFFF) / 65536.0f);
}

TEST(BlendMath, DissolveShowsOpaqueSourceBelowTheWeight)
{
    const Pixel4 src{0.2f, 0.1f, 0.05f, 0.5f}, dst{0, 0, 1, 1};
    int shown = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Full weight and full alpha: m = 1 shows every pixel.
            EXPECT_EQ(BlendMath::composite({0.2f, 0.1f, 0.05f, 1}, dst, 1, M::dissolve, x, y), (Pixel4{0.2f, 0.1f, 0.05f, 1}));
            const Pixel4 r = BlendMath::composite(src, dst, 1, M::dissolve, x, y);
            if (r == dst) continue;
            EXPECT_EQ(r, (Pixel4{0.4f, 0.2f, 0.1f, 1}));
            EXPECT_LT(BlendMath::dissolveThreshold(x, y), 0.5f);
            ++shown;
        }
    EXPECT_GT(shown, 1024 / 4);
    EXPECT_LT(shown, 1024 * 3 / 4);
    // Any weight above 0 shows the source at the origin.
    EXPECT_EQ(BlendMath::composite(src, dst, 0.001f, M::dissolve, 0, 0)[3], 1.0f);
}

TEST(BlendMath, RowGivesExactlyThePixelValuesOfEveryMode)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    constexpr int n = 37;
    std::vector<float> src(n * 4), dst(n * 4), mask(n);
    for (int i = 0; i < n; ++i) {
        const float sa = i % 5 == 0 ? 0 : unit(random), da = i % 7 == 0 ? 0 : unit(random);
        for (int c = 0; c < 3; ++c) {
            src[i * 4 + c] = unit(random) * sa * (i % 11 == 0 ? 2 : 1);  // some extended values
            dst[i * 4 + c] = unit(random) * da;
        }
        src[i * 4 + 3] = sa;
        dst[i * 4 + 3] = da;
        mask[i] = i % 3 == 0 ? 0 : unit(random);
    }
    for (M mode : allModes()) {
        for (const float* m : {static_cast<const float*>(nullptr), static_cast<const float*>(mask.data())}) {
            std::vector<float> row = dst;
            BlendMath::compositeRow(mode, src.data(), row.data(), m, 0.8f, n, -3, 11);
            for (int i = 0; i < n; ++i) {
                const Pixel4 s{src[i * 4], src[i * 4 + 1], src[i * 4 + 2], src[i * 4 + 3]};
                const Pixel4 d{dst[i * 4], dst[i * 4 + 1], dst[i * 4 + 2], dst[i * 4 + 3]};
                const Pixel4 expected = BlendMath::composite(s, d, 0.8f * (m ? m[i] : 1.0f), mode, -3 + i, 11);
                EXPECT_EQ(std::memcmp(expected.data(), row.data() + i * 4, sizeof expected), 0)
                    << "mode " << int(mode) << " pixel " << i;
            }
        }
    }
}

// Rows go through the rule eight pixels at a time; awkward values (NaN,
// infinities, negative and signed zero channels, alphas outside 0 … 1) must
// come out bit for bit as one pixel at a time gives them.
TEST(BlendMath, RowsOfAwkwardValuesGiveExactlyThePixelValues)
{
    const float inf = INFINITY, nan = NAN;
    const std::vector<float> values = {0.0f, -0.0f, 1e-30f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, -0.5f, 1e30f, inf, -inf, nan};
    const std::vector<float> alphas = {1.0f, 0.5f, 0.0f, -0.0f, -0.5f, 1.5f, 1e-30f, inf, nan};
    std::vector<float> src, dst, mask;
    std::size_t k = 0;
    for (float sa : alphas)
        for (float da : alphas)
            for (int j = 0; j < 3; ++j, ++k) {
                const auto v = [&](std::size_t i) { return values[(i + k * 5) % values.size()]; };
                src.insert(src.end(), {v(0), v(3), v(7), sa});
                dst.insert(dst.end(), {v(1), v(4), v(9), da});
                mask.push_back(values[k % values.size()]);
            }
    const int n = int(mask.size());
    for (M mode : allModes())
        for (const float* m : {static_cast<const float*>(nullptr), static_cast<const float*>(mask.data())}) {
            std::vector<float> row = dst;
            BlendMath::compositeRow(mode, src.data(), row.data(), m, 0.7f, n, 5, 9);
            for (int i = 0; i < n; ++i) {
                Pixel4 expected{dst[i * 4], dst[i * 4 + 1], dst[i * 4 + 2], dst[i * 4 + 3]};
                BlendMath::compositeRow(mode, src.data() + i * 4, expected.data(), m ? m + i : nullptr, 0.7f, 1, 5 + i, 9);
                for (int c = 0; c < 4; ++c) {
                    const float a = expected[std::size_t(c)], b = row[std::size_t(i * 4 + c)];
                    EXPECT_TRUE(std::memcmp(&a, &b, 4) == 0 || (a != a && b != b))
                        << "mode " << int(mode) << " pixel " << i << " channel " << c << ": " << a << " vs " << b;
                }
            }
        }
}
