// Long rows are converted eight pixels at a time where the processor allows;
// short pieces take the one-pixel rows. Both must give the same bits for every
// input, including the values the curve tables do not cover.
#include "Core/Color/ColorSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace tavrin::core;

namespace {

using Name = ColorSpace::Name;

std::vector<float> awkwardPixels()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Components on both sides of every boundary: zero and its sign, the
    // straight part of the curve, each table's lower end, 1, 2 (the tables'
    // upper end), far out of range, infinities and NaN.
    const std::vector<float> components = {0.0f, -0.0f, 1e-30f, 0.001f, 0.0019531f, 0.0019532f, 0.0031308f, 0.0031309f,
                                           0.015624f, 0.015625f, 0.04045f, 0.04046f, 0.2f, 0.5f, 0.73f, 0.99999f,
                                           1.0f, 1.0001f, 1.9999f, 2.0f, 2.5f, 1e30f, -0.001f, -0.2f, -1.0f,
                                           -3.0f, inf, -inf, nan};
    const std::vector<float> alphas = {1.0f, 0.5f, 0.0f, -0.25f, 1.5f, nan, 0.001f};
    std::vector<float> pixels;
    std::size_t k = 0;
    for (float a : alphas)
        for (std::size_t i = 0; i < components.size(); ++i) {
            // Each component paired with different neighbours across pixels.
            const float r = components[i], g = components[(i + 7 + k) % components.size()],
                        b = components[(i * 3 + k) % components.size()];
            pixels.insert(pixels.end(), {r * (a == a ? a : 1.0f), g, b, a});
            ++k;
        }
    // Plain in-range colours too, premultiplied.
    for (int i = 0; i < 100; ++i) {
        const float a = 0.3f + 0.007f * float(i);
        pixels.insert(pixels.end(), {a * float(i) / 100, a * float(99 - i) / 100, a * float((i * 37) % 100) / 100, a});
    }
    return pixels;
}

TEST(ColorTransformRows, LongRowsGiveTheSameBitsAsSinglePixels)
{
    const std::vector<float> input = awkwardPixels();
    const std::size_t count = input.size() / 4;
    ASSERT_GT(count, 64u);
    const std::pair<Name, Name> pairs[] = {{Name::displayP3, Name::sRGB},
                                           {Name::sRGB, Name::displayP3},
                                           {Name::extendedDisplayP3, Name::extendedSRGB},
                                           {Name::extendedSRGB, Name::displayP3},
                                           {Name::displayP3, Name::extendedSRGB}};
    for (const auto& [from, to] : pairs)
        for (const bool premultiplied : {true, false}) {
            const auto t = ColorTransform::make(ColorSpace::named(from), ColorSpace::named(to));
            ASSERT_TRUE(t);
            std::vector<float> whole(input.size()), single(input.size());
            t->apply(input.data(), whole.data(), count, premultiplied);
            for (std::size_t i = 0; i < count; ++i) t->apply(input.data() + i * 4, single.data() + i * 4, 1, premultiplied);
            for (std::size_t i = 0; i < input.size(); ++i) {
                std::uint32_t a, b;
                std::memcpy(&a, &whole[i], 4);
                std::memcpy(&b, &single[i], 4);
                const bool bothNaN = whole[i] != whole[i] && single[i] != single[i];
                EXPECT_TRUE(a == b || bothNaN) << "pair " << int(from) << "→" << int(to) << " premultiplied "
                                               << premultiplied << " value " << i << " (input " << input[i]
                                               << "): " << whole[i] << " vs " << single[i];
            }
            // Converting in place gives the same as into another buffer.
            std::vector<float> inPlace = input;
            t->apply(inPlace.data(), inPlace.data(), count, premultiplied);
            EXPECT_EQ(0, std::memcmp(inPlace.data(), whole.data(), whole.size() * 4));
        }
}

} // namespace
