#include "Features/Effects/Adjustments/CurvesAdjustment.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin::effects {
namespace {

TEST(MonotoneSpline, EmptyAndSinglePointCurves)
{
    const MonotoneSpline none;
    for (double x : {-1.0, 0.0, 0.3, 2.0}) EXPECT_EQ(none.value(x), x);
    const MonotoneSpline one({{0.3, 0.8}});
    for (double x : {-1.0, 0.0, 0.3, 2.0}) EXPECT_EQ(one.value(x), 0.8);
    const MonotoneSpline line({{0, 0}, {1, 1}});
    for (double x : {0.0, 0.25, 0.5, 0.9, 1.0}) EXPECT_NEAR(line.value(x), x, 1e-12);
    EXPECT_EQ(line.value(-0.5), 0);
    EXPECT_EQ(line.value(1.5), 1);
}

TEST(MonotoneSpline, LaterDuplicateWinsAndOrderDoesNotMatter)
{
    const MonotoneSpline dup({{0, 0}, {0.5, 0.2}, {0.5, 0.6}, {1, 1}});
    ASSERT_EQ(dup.xs().size(), 3u);
    EXPECT_EQ(dup.value(0.5), 0.6);
    EXPECT_EQ(MonotoneSpline({{0, 0}, {-0.0, 0.4}}).xs().size(), 1u) << "0 and -0 are one knot";
    const MonotoneSpline shuffled({{1, 1}, {0, 0}, {0.5, 0.7}});
    const MonotoneSpline sorted({{0, 0}, {0.5, 0.7}, {1, 1}});
    EXPECT_EQ(shuffled.xs(), sorted.xs());
    EXPECT_EQ(shuffled.ys(), sorted.ys());
    EXPECT_EQ(shuffled.tangents(), sorted.tangents());
}

TEST(MonotoneSpline, FlatSpanStaysFlatAndSteepDataDoNotOvershoot)
{
    const MonotoneSpline plateau({{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}});
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        const double v = plateau.value(x);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        if (x >= 0.4 && x <= 0.6) {
            EXPECT_EQ(v, 0.5) << x;
        }
    }
    const MonotoneSpline steep({{0, 0}, {0.1, 0.9}, {1, 1}});
    double previous = -1;
    for (int i = 0; i <= 1000; ++i) {
        const double v = steep.value(i / 1000.0);
        EXPECT_GE(v, previous - 1e-15) << i;
        EXPECT_LE(v, 1 + 1e-15) << i;
        previous = v;
    }
    EXPECT_EQ(steep.value(0.1), 0.9) << "an inner knot returns its height";
}

float curvesRed(const CurvesParameters& p, float red) { return CurvesAdjustment().transfer(p)({red, 0.5f, 0.5f})[0]; }

TEST(Curves, ChannelCurvesThenMaster)
{
    struct Case {
        const char* name;
        std::vector<CurvePoint> red;
        std::vector<CurvePoint> master;
        float in;
        float out;
    };
    const auto id = CurvesParameters::identity();
    const Case cases[] = {
        {"red knot then master knot", {{0, 0}, {63.75, 127.5}, {255, 255}}, {{0, 0}, {127.5, 191.25}, {255, 255}},
         0.25f, 0.75f},
        {"inverted", {{0, 255}, {255, 0}}, id, 0.2f, 0.8f},
        {"raised black", {{0, 50}, {255, 255}}, id, 0.0f, 50.0f / 255},
        {"flat below first point", {{64, 64}, {192, 192}}, id, 0.1f, 64.0f / 255},
        {"flat above last point", {{64, 64}, {192, 192}}, id, 0.9f, 192.0f / 255},
        {"middle unchanged", {{64, 64}, {192, 192}}, id, 0.5f, 0.5f},
        {"one point is the identity", {{30, 200}}, id, 0.3f, 0.3f},
        {"empty is the identity", {}, id, 0.3f, 0.3f},
        {"non-finite point ignored", {{NAN, 10}, {100, INFINITY}, {40, 200}}, id, 0.3f, 0.3f},
        {"points beyond the clamp are one knot", {{0, 0}, {300, 100}, {400, 255}}, id, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        CurvesParameters p;
        p.red = c.red;
        p[ToneChannel::rgb] = c.master;
        EXPECT_NEAR(curvesRed(p, c.in), c.out, 1e-5) << c.name;
    }
    const auto defaults = CurvesAdjustment().transfer(CurvesParameters());
    for (float v : {0.0f, 0.1f, 0.5f, 1.0f}) EXPECT_NEAR(defaults({v, v, v})[1], v, 1e-6);
}

TEST(Curves, ParametersKeepTheirPointsThroughStorage)
{
    CurvesParameters p;
    p.green = {{300, -5}, {10, 10}, {10, 10}};
    const core::Json j = p;
    EXPECT_EQ(j.at("green").at(0).at("x").get<double>(), 300);
    EXPECT_EQ(j.get<CurvesParameters>(), p);
    EXPECT_ANY_THROW(core::json::parse(R"({"master":[],"red":[],"green":[]})").get<CurvesParameters>());
    EXPECT_ANY_THROW(core::json::parse(R"({"master":[{"x":1}],"red":[],"green":[],"blue":[]})")
                         .get<CurvesParameters>());
    EXPECT_EQ(CurvesAdjustment().descriptor().id, "effects.curves");
    EXPECT_EQ(CurvesAdjustment().descriptor().title.resolved(), "Curves");
}

} // namespace
} // namespace tavrin::effects
