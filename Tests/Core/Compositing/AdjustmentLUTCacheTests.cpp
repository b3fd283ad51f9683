#include "Core/Compositing/Internal/AdjustmentLUTCache.h"
#include "Core/Extensibility/TestEffects.h"
#include "Core/Support/LogCapture.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace tavrin::core {
namespace {

using tests::FunctionAdjustment;
using tests::GainParameters;

const CanvasInfo canvas(PixelSize{10, 10}, {}, 72);

// Contents never seen before by the process-wide cache, so tests do not see
// each other's tables.
OpaqueContent fresh(const FunctionAdjustment& type, GainParameters p = {})
{
    static std::atomic<int> counter{0};
    p.tag = "lut-test-" + std::to_string(counter++);
    return type.content(p);
}

std::array<float, 3> mixing(std::array<float, 3> c, const GainParameters&)
{
    // Non-linear and mixing channels: only a 3D lattice can hold it.
    return {c[0] * c[0] * 0.5f + c[1] * 0.5f, c[1] * c[1] * 0.7f + c[2] * 0.3f, c[2] * c[0] + 0.1f};
}

std::array<float, 3> tone(std::array<float, 3> c, const GainParameters& p)
{
    return {std::pow(c[0], 2.2f) * p.gain, std::pow(c[1], 0.5f), 1 - c[2]};
}

std::array<float, 3> rotateChannels(std::array<float, 3> c, const GainParameters&) { return {c[1], c[2], c[0]}; }

std::array<float, 3> identity(std::array<float, 3> c, const GainParameters&) { return c; }

TEST(AdjustmentLUTCache, LatticeMatchesDirectEvaluation)
{
    const FunctionAdjustment type("test.lut.mixing", mixing);
    GainParameters p;
    p.lattice = 33;
    const auto lut = AdjustmentLUTCache::lut(fresh(type, p), type, canvas);
    ASSERT_TRUE(lut);
    EXPECT_FALSE(lut->isChannelCurves);
    EXPECT_EQ(lut->n, 33);
    ASSERT_EQ(lut->table->size(), 33u * 33 * 33);

    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 500; ++i) {
        const std::array<float, 3> c{unit(random), unit(random), unit(random)};
        const float a = 0.25f + 0.75f * unit(random);
        const float pixel[4] = {c[0] * a, c[1] * a, c[2] * a, a};
        const auto expected = mixing(c, p);
        const auto got = lut->sample(pixel);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 2e-3f) << i << " channel " << k;
    }
}

TEST(AdjustmentLUTCache, LatticeEndsReadFirstAndLastEntriesAndInputsAreClamped)
{
    const FunctionAdjustment type("test.lut.mixing", mixing);
    GainParameters p;
    p.lattice = 5;
    const auto lut = AdjustmentLUTCache::lut(fresh(type, p), type, canvas);
    ASSERT_TRUE(lut);
    const auto& table = *lut->table;
    const auto rgb = [](const LUT3D::Entry& e) { return std::array<float, 3>{e[0], e[1], e[2]}; };

    const float white[4] = {1, 1, 1, 1};
    const float halfWhite[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float black[4] = {0, 0, 0, 1};
    const float transparent[4] = {0.7f, 0.2f, 0.9f, 0};
    const float outOfRange[4] = {2, -1, NAN, 1};
    EXPECT_EQ(lut->sample(white), rgb(table.back()));
    EXPECT_EQ(lut->sample(halfWhite), rgb(table.back()));
    EXPECT_EQ(lut->sample(black), rgb(table.front()));
    EXPECT_EQ(lut->sample(transparent), rgb(table.front()));
    // red clamped to 1, green to 0, blue (NaN) to 0: lattice point (4, 0, 0).
    EXPECT_EQ(lut->sample(outOfRange), rgb(table[4]));
    // Entry index runs red fastest, blue slowest.
    const float blue[4] = {0, 0, 1, 1};
    EXPECT_EQ(lut->sample(blue), rgb(table[4 * 25]));
    const auto atBlue = mixing({0, 0, 1}, p);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(table[4 * 25][k], atBlue[k], 1e-6f);
}

TEST(AdjustmentLUTCache, SeparableAdjustmentBakesVerifiedCurves)
{
    const FunctionAdjustment type("test.lut.tone", tone, /*separable*/ true);
    GainParameters p;
    p.gain = 0.8f;
    tests::LogCapture log;
    const auto lut = AdjustmentLUTCache::lut(fresh(type, p), type, canvas);
    ASSERT_TRUE(lut);
    EXPECT_TRUE(lut->isChannelCurves);
    EXPECT_EQ(lut->n, 4096);
    ASSERT_EQ(lut->table->size(), 4096u);
    EXPECT_TRUE(log.matching("local.tavrin.core", "isChannelSeparable").empty());

    for (const std::array<float, 3> c : {std::array<float, 3>{0.1f, 0.9f, 0.33f}, {0.77f, 0.05f, 1}, {0, 1, 0.5f}}) {
        const float pixel[4] = {c[0], c[1], c[2], 1};
        const auto expected = tone(c, p);
        const auto got = lut->sample(pixel);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 1e-3f);
    }
}

TEST(AdjustmentLUTCache, SeparableClaimThatMixesChannelsFallsBackToLattice)
{
    const FunctionAdjustment type("test.lut.rotate", rotateChannels, /*separable*/ true);
    GainParameters p;
    p.lattice = 9;
    tests::LogCapture log;
    const auto lut = AdjustmentLUTCache::lut(fresh(type, p), type, canvas);
    ASSERT_TRUE(lut);
    EXPECT_FALSE(lut->isChannelCurves);
    EXPECT_EQ(lut->n, 9);
    const auto lines = log.matching("local.tavrin.core", "isChannelSeparable = true, aber nicht kanalweise");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.rfind("test.lut.rotate: ", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find("/255) – 65³-LUT"), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[0].type, QtCriticalMsg);
}

TEST(AdjustmentLUTCache, SameContentIsBakedOnceAndOtherVersionsOrTypesSeparately)
{
    const FunctionAdjustment type("test.lut.identity", identity);
    GainParameters p;
    p.lattice = 3;
    const OpaqueContent content = fresh(type, p);
    const auto first = AdjustmentLUTCache::lut(content, type, canvas);
    const auto again = AdjustmentLUTCache::lut(content, type, CanvasInfo(PixelSize{99, 7}, {}, 300));
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->table, again->table);  // the very same table
    EXPECT_EQ(type.applications.load(), 1);

    // The same parameters stored under the older version (migrated) or under
    // another type identifier are other keys.
    const OpaqueContent older("test.lut.identity", 1, R"({"factor":1,"from":)" + Json(content.payload).dump() + "}");
    ASSERT_TRUE(AdjustmentLUTCache::lut(older, type, canvas));
    OpaqueContent renamed = content;
    renamed.typeID = "test.lut.identity2";
    ASSERT_TRUE(AdjustmentLUTCache::lut(renamed, type, canvas));
    EXPECT_EQ(type.applications.load(), 3);
}

TEST(AdjustmentLUTCache, OldestStoredTableIsEvictedEvenIfReadRecently)
{
    const FunctionAdjustment type("test.lut.evict", identity);
    GainParameters p;
    p.lattice = 2;
    const OpaqueContent first = fresh(type, p);
    ASSERT_TRUE(AdjustmentLUTCache::lut(first, type, canvas));
    for (std::size_t i = 1; i < AdjustmentLUTCache::capacity; ++i) {
        ASSERT_TRUE(AdjustmentLUTCache::lut(fresh(type, p), type, canvas));
    }
    ASSERT_TRUE(AdjustmentLUTCache::lut(first, type, canvas));  // a hit: does not refresh
    EXPECT_EQ(type.applications.load(), 64);
    ASSERT_TRUE(AdjustmentLUTCache::lut(fresh(type, p), type, canvas));  // the 65th
    EXPECT_EQ(type.applications.load(), 65);
    ASSERT_TRUE(AdjustmentLUTCache::lut(first, type, canvas));
    EXPECT_EQ(type.applications.load(), 66);
}

TEST(AdjustmentLUTCache, UnreadableParametersGiveNoTableAndAreTriedAgain)
{
    const FunctionAdjustment type("test.lut.broken", identity, false, /*migrationFails*/ true);
    const OpaqueContent older("test.lut.broken", 1, R"({"factor":2})");
    EXPECT_FALSE(AdjustmentLUTCache::lut(older, type, canvas));
    EXPECT_FALSE(AdjustmentLUTCache::lut(older, type, canvas));
    EXPECT_EQ(type.applications.load(), 0);
    // Each request read (and failed to migrate) the parameters again: the
    // lattice size and the bake each ask once.
    EXPECT_EQ(type.migrations.load(), 4);

    const OpaqueContent newer("test.lut.broken", 3, "{}");
    EXPECT_FALSE(AdjustmentLUTCache::lut(newer, type, canvas));
}

TEST(AdjustmentLUTCache, ConcurrentRequestsForNewContentShareOneBake)
{
    // Slow enough that the other threads arrive while it runs.
    const FunctionAdjustment type("test.lut.slow", [](std::array<float, 3> c, const GainParameters& p) {
        std::this_thread::sleep_for(std::chrono::microseconds(2));
        return mixing(c, p);
    });
    GainParameters p;
    p.lattice = 9;
    const OpaqueContent content = fresh(type, p);
    std::vector<std::optional<LUT3D>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] { result = AdjustmentLUTCache::lut(content, type, canvas); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(type.applications.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, *results[0]);
    }
}

} // namespace
} // namespace tavrin::core
