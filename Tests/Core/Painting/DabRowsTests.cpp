// The dab row paths give the bits of the per-pixel rule, whichever lane width
// lays a row, wherever the row starts and whether the tip is turned or not.
#include "Core/Painting/Internal/DabRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tavrin::core;

namespace {

// The rule for one pixel, written out plainly.
float laidPixel(const DabRows::Shape& s, float cx, std::int64_t x, float dy, float c)
{
    const float dx = (float(x) + 0.5f) - cx;
    const float u = s.cosA * dx + s.sinA * dy;
    const float v = (s.cosA * dy - s.sinA * dx) * s.inverseRoundness;
    const float rho = std::sqrt(u * u + v * v);
    float a;
    if (s.profile == DabRows::Profile::pencil) {
        a = rho <= s.a ? 1.0f : 0.0f;
    } else if (s.profile == DabRows::Profile::rim) {
        a = std::min(std::max((s.a - rho) + 0.5f, 0.0f), 1.0f);
    } else {
        const float t = std::min(std::max((rho - s.a) * s.b, 0.0f), 1.0f);
        a = 1 - t * t * (3 - (t + t));
    }
    const float k = a * s.flow;
    return c + k * (1 - c);
}

} // namespace

TEST(DabRows, EveryPathMatchesThePixelRule)
{
    struct Tip {
        float cosA, sinA, inverseRoundness;
    };
    // Turned by 30°, squashed to 0.6; upright and round; upright and squashed.
    const Tip tips[] = {{0.8660254f, 0.5f, 1 / 0.6f}, {1, 0, 1}, {1, 0, 1 / 0.35f}};
    const struct {
        DabRows::Profile profile;
        float a, b;
    } profiles[] = {{DabRows::Profile::pencil, 9.5f, 0},
                    {DabRows::Profile::rim, 9.5f, 0},
                    {DabRows::Profile::falloff, 3.1f, 1 / (9.5f - 3.1f)},
                    {DabRows::Profile::falloff, 0, 1 / 9.5f}};
    const float cx = -3.3f;
    // A tile of columns −16 ..< 24, the dab's centre column −4; spans of every
    // length mod 8, cut by the tile on the left or the right, and an empty one.
    const std::int64_t left = -16, right = 24, width = right - left, centre = -4;
    const std::vector<std::int32_t> spanLeft = {-9, -12, -5, -8, -12, -11, 2, 24, 3};
    const std::vector<std::int32_t> spanRight = {28, 28, 0, -7, 12, 2, 23, 30, 3};
    const std::vector<float> dy = {2.7f, -0.2f, 7.5f, 0.5f, 12.5f, -9.4f, 1.5f, 3.5f, 0};
    const std::size_t rows = dy.size();

    for (const Tip& tip : tips)
        for (const auto& pr : profiles)
            for (const float flow : {0.7f, 1.0f}) {
                const DabRows::Shape shape{pr.profile, pr.a, pr.b, flow, tip.cosA, tip.sinA, tip.inverseRoundness};
                EXPECT_EQ(DabRows::isUpright(shape), tip.sinA == 0);
                std::vector<float> first(width + 16), second(width + 16);
                DabRows::fillColumns(shape, cx, left - 8, width + 16, first.data(), second.data());
                const DabRows::Columns columns{left - 8, first.data(), second.data()};

                // The rule on every pixel a row covers once widened to whole
                // groups of 8 within the tile (to the left at its right
                // border); nothing else changes.
                std::vector<float> expected(rows * std::size_t(width));
                for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = float(i % 7) / 10;
                const std::vector<float> start = expected;
                for (std::size_t r = 0; r < rows; ++r) {
                    std::int64_t x0 = std::max(left, centre + spanLeft[r]);
                    const std::int64_t end = std::min(right, centre + spanRight[r]);
                    if (end <= x0) continue;
                    const std::int64_t x1 = std::min(right, x0 + (end - x0 + 7) / 8 * 8);
                    x0 = x1 - (end - x0 + 7) / 8 * 8;
                    for (std::int64_t x = x0; x < x1; ++x) {
                        float& c = expected[r * std::size_t(width) + std::size_t(x - left)];
                        c = laidPixel(shape, cx, x, dy[r], c);
                    }
                }

                using Lay = void (*)(const DabRows::Shape&, const DabRows::Columns&, const DabRows::TileRows&);
                std::vector<Lay> paths = {DabRows::layNarrow};
                if (DabRows::hasWidePath()) paths.push_back(DabRows::layWide);
                for (Lay lay : paths) {
                    std::vector<float> coverage = start;
                    lay(shape, columns,
                        {coverage.data(), width, left, right, centre, spanLeft.data(), spanRight.data(), dy.data(), rows});
                    EXPECT_EQ(coverage, expected)
                        << "profile " << int(pr.profile) << ", core " << pr.a << ", sin " << tip.sinA << ", flow " << flow;
                }
            }
}
