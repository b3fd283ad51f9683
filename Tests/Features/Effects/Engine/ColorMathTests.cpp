#include "Features/Effects/Engine/ColorMath.h"

#include <gtest/gtest.h>

namespace tavrin::effects {
namespace {

TEST(ColorMath, RGBAndHSLConvertBothWays)
{
    struct Case {
        ColorMath::RGB rgb;
        std::array<float, 3> hsl;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0.5f}},
        {{0, 0, 1}, {2.0f / 3, 1, 0.5f}},
        {{0, 1, 0}, {1.0f / 3, 1, 0.5f}},
        {{1, 0, 1}, {5.0f / 6, 1, 0.5f}},  // blue above green: the hue wraps past red
        {{0.4f, 0.4f, 0.4f}, {0, 0, 0.4f}},
        {{0.75f, 0.5f, 0.25f}, {1.0f / 12, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const auto hsl = ColorMath::rgbToHSL(c.rgb);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(hsl[k], c.hsl[k], 1e-6f) << c.rgb[0] << c.rgb[1] << c.rgb[2];
        const auto back = ColorMath::hslToRGB(c.hsl[0], c.hsl[1], c.hsl[2]);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c.rgb[k], 1e-6f);
    }
}

TEST(ColorMath, WithoutSaturationHSLGivesTheGreyWhateverTheHue)
{
    for (float h : {0.0f, 0.3f, 0.9f})
        EXPECT_EQ(ColorMath::hslToRGB(h, 0, 0.7f), (ColorMath::RGB{0.7f, 0.7f, 0.7f}));
    EXPECT_EQ(ColorMath::hslToRGB(0.5f, NAN, 0.2f), (ColorMath::RGB{0.2f, 0.2f, 0.2f}));
    EXPECT_FLOAT_EQ(ColorMath::luma601[0] + ColorMath::luma601[1] + ColorMath::luma601[2], 1);
    EXPECT_FLOAT_EQ(ColorMath::luma709[0] + ColorMath::luma709[1] + ColorMath::luma709[2], 1);
}

} // namespace
} // namespace tavrin::effects
