// The wide dab rows give the bits of the per-pixel rule.
#include "Core/Painting/Internal/DabRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tavrin::core;

TEST(DabRows, WidePathMatchesThePixelRule)
{
    if (!DabRows::hasWidePath()) GTEST_SKIP() << "no AVX2 here";
    const struct {
        DabRows::Profile profile;
        float a, b;
    } profiles[] = {{DabRows::Profile::pencil, 9.5f, 0}, {DabRows::Profile::rim, 9.5f, 0},
                    {DabRows::Profile::falloff, 3.1f, 1 / (9.5f - 3.1f)}};
    for (const auto& pr : profiles) {
        const DabRows::Params p{-13, -3.3f, 2.7f, 0.8660254f, 0.5f, 1 / 0.6f, 0.7f, pr.profile, pr.a, pr.b};
        std::vector<float> row(40), expected(40);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = expected[i] = float(i % 7) / 10;
        const std::int64_t laid = DabRows::layWide(p, row.data(), 37);
        EXPECT_EQ(laid, 32);
        for (std::int64_t i = 0; i < laid; ++i) {
            const float dx = (float(p.x + i) + 0.5f) - p.cx;
            const float u = p.cosA * dx + p.sinA * p.dy;
            const float v = (p.cosA * p.dy - p.sinA * dx) * p.inverseRoundness;
            const float rho = std::sqrt(u * u + v * v);
            float s;
            if (pr.profile == DabRows::Profile::pencil) {
                s = rho <= pr.a ? 1.0f : 0.0f;
            } else if (pr.profile == DabRows::Profile::rim) {
                s = std::min(std::max((pr.a - rho) + 0.5f, 0.0f), 1.0f);
            } else {
                const float t = std::min(std::max((rho - pr.a) * pr.b, 0.0f), 1.0f);
                s = 1 - t * t * (3 - (t + t));
            }
            const float k = s * p.flow;
            float& c = expected[std::size_t(i)];
            c = c + k * (1 - c);
        }
        EXPECT_EQ(row, expected);
    }
}
