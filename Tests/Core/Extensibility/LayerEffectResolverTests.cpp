#include "Core/Extensibility/LayerEffectResolver.h"
#include "Core/Extensibility/TestEffects.h"

#include <gtest/gtest.h>

namespace tavrin::core {
namespace {

using tests::GainParameters;
using tests::TestEffect;

class LayerEffectResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& effect : {late, early, alsoEarly, above}) resolver.types[effect->descriptor().id] = effect;
    }

    static OpaqueContent stored(const TestEffect& effect, std::string tag, std::int64_t margin = 0)
    {
        GainParameters p;
        p.tag = std::move(tag);
        p.margin = margin;
        return effect.content(p);
    }

    LayerNode layer(std::vector<OpaqueContent> effects) const
    {
        LayerNode node(LayerID::make(), "Layer", LayerKind::pixel());
        node.effects = std::move(effects);
        return node;
    }

    std::shared_ptr<TestEffect> late = std::make_shared<TestEffect>("test.late", LayerEffectPlacement::below, 20);
    std::shared_ptr<TestEffect> early = std::make_shared<TestEffect>("test.early", LayerEffectPlacement::below, 10);
    std::shared_ptr<TestEffect> alsoEarly =
        std::make_shared<TestEffect>("test.alsoEarly", LayerEffectPlacement::below, 10);
    std::shared_ptr<TestEffect> above = std::make_shared<TestEffect>("test.above", LayerEffectPlacement::above, 0);
    LayerEffectResolver resolver;
};

TEST_F(LayerEffectResolverTest, EffectsAreOrderedByDescriptorOrderKeepingStoredOrderOnTies)
{
    const LayerNode node = layer({
        stored(*late, "a"),
        stored(*alsoEarly, "b"),
        OpaqueContent("missing.effect", 1, "{}"),
        stored(*above, "c"),
        stored(*early, "d"),
    });
    const auto below = resolver.effects(node, LayerEffectPlacement::below);
    ASSERT_EQ(below.size(), 3u);
    EXPECT_EQ(below[0].content, stored(*alsoEarly, "b"));
    EXPECT_EQ(below[1].content, stored(*early, "d"));
    EXPECT_EQ(below[2].content, stored(*late, "a"));
    EXPECT_EQ(below[2].type, late);

    const auto aboveList = resolver.effects(node, LayerEffectPlacement::above);
    ASSERT_EQ(aboveList.size(), 1u);
    EXPECT_EQ(aboveList[0].content, stored(*above, "c"));
}

TEST_F(LayerEffectResolverTest, MarginIsTheLargestOfKnownReadableEffects)
{
    const LayerNode node = layer({
        stored(*late, "a", 6),
        stored(*above, "b", 10),
        OpaqueContent("missing.effect", 1, R"({"gain":1,"lattice":65,"margin":500,"tag":""})"),
        OpaqueContent("test.early", 9, "{}"),  // newer than the implementation: adds nothing
    });
    EXPECT_EQ(resolver.margin(node, 1), 10);
    EXPECT_EQ(resolver.margin(node, 0.5), 5);
    EXPECT_EQ(resolver.margin(layer({stored(*late, "negative", -8)}), 1), 0);
}

TEST_F(LayerEffectResolverTest, OnlyKnownEffectsCount)
{
    EXPECT_TRUE(resolver.hasEffects(layer({OpaqueContent("missing.effect", 1, "{}"), stored(*early, "x")})));
    EXPECT_FALSE(resolver.hasEffects(layer({OpaqueContent("missing.effect", 1, "{}")})));
    EXPECT_FALSE(resolver.hasEffects(layer({})));
}

TEST(LayerEffectResolver, EmptyResolverSeesNoEffects)
{
    const TestEffect effect("test.early", LayerEffectPlacement::below, 10);
    GainParameters p;
    p.margin = 12;
    LayerNode node(LayerID::make(), "Layer", LayerKind::pixel());
    node.effects = std::vector<OpaqueContent>{effect.content(p)};
    const LayerEffectResolver empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.hasEffects(node));
    EXPECT_EQ(empty.margin(node, 1), 0);
    EXPECT_TRUE(empty.effects(node, LayerEffectPlacement::below).empty());
}

} // namespace
} // namespace tavrin::core
