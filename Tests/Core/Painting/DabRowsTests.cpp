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
    const std::int64_t left = -16, width = 40;
    // Rows of every length mod 8, starting at odd places, one beyond the tip.
    const struct {
        std::int64_t x, n;
        float dy;
    } spans[] = {{-13, 37, 2.7f}, {-16, 40, -0.2f}, {-9, 5, 7.5f}, {-12, 1, 0.5f}, {-16, 24, 12.5f}, {-15, 13, -9.4f}};

    for (const Tip& tip : tips)
        for (const auto& pr : profiles)
            for (const float flow : {0.7f, 1.0f}) {
                const DabRows::Shape shape{pr.profile, pr.a, pr.b, flow, tip.cosA, tip.sinA, tip.inverseRoundness};
                EXPECT_EQ(DabRows::isUpright(shape), tip.sinA == 0);
                std::vector<float> first(width + 8), second(width + 8);
                DabRows::fillColumns(shape, cx, left, width + 8, first.data(), second.data());
                const DabRows::Columns columns{left, first.data(), second.data()};

                std::vector<float> expected(std::size(spans) * width);
                for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = float(i % 7) / 10;
                const std::vector<float> start = expected;
                for (std::size_t r = 0; r < std::size(spans); ++r)
                    for (std::int64_t i = 0; i < spans[r].n; ++i) {
                        float& c = expected[r * width + std::size_t(spans[r].x - left + i)];
                        c = laidPixel(shape, cx, spans[r].x + i, spans[r].dy, c);
                    }

                using Lay = void (*)(const DabRows::Shape&, const DabRows::Columns&, const DabRows::Row*, std::size_t);
                std::vector<Lay> paths = {DabRows::layNarrow};
                if (DabRows::hasWidePath()) paths.push_back(DabRows::layWide);
                for (Lay lay : paths) {
                    std::vector<float> coverage = start;
                    std::vector<DabRows::Row> rows;
                    for (std::size_t r = 0; r < std::size(spans); ++r)
                        rows.push_back({coverage.data() + r * width + std::size_t(spans[r].x - left), spans[r].x,
                                        spans[r].n, spans[r].dy});
                    lay(shape, columns, rows.data(), rows.size());
                    EXPECT_EQ(coverage, expected)
                        << "profile " << int(pr.profile) << ", core " << pr.a << ", sin " << tip.sinA << ", flow " << flow;
                }
            }
}
