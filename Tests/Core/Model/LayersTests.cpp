#include "Core/Model/HiddenEffects.h"
#include "Core/Model/Layers.h"
#include "Core/Support/Json.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {
LayerID idOf(int n) { return LayerID(QUuid(QString("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')))); }
OpaqueContent effect(const std::string& type, int size) { return OpaqueContent::encoding(type, 1, Json{{"size", size}}); }
} // namespace

TEST(LayerNode, NodeWithOnlyRequiredKeysReadsWithDefaults)
{
    Json j = {{"id", Json{{"raw", "00000000-0000-0000-0000-000000000007"}}}, {"name", "A"}, {"kind", Json{{"pixel", Json::object()}}}};
    auto node = j.get<LayerNode>();
    EXPECT_EQ(node, LayerNode(idOf(7), "A", LayerKind::pixel()));
    EXPECT_TRUE(node.isVisible);
    EXPECT_EQ(node.opacity, 1);
    EXPECT_EQ(node.blendMode, LayerBlendMode::normal);
    EXPECT_FALSE(node.mask);
    EXPECT_TRUE(node.extensions->empty());
}

TEST(LayerNode, WritingLeavesOutEmptyEffectsAndMissingMaskButAlwaysWritesExtensions)
{
    LayerNode node(idOf(1), "Base", LayerKind::pixel());
    node.opacity = 0.6f;
    Json j = node;
    EXPECT_FALSE(j.contains("effects"));
    EXPECT_FALSE(j.contains("mask"));
    EXPECT_EQ(j.at("extensions"), Json::object());
    EXPECT_EQ(j.at("locks"), 0);
    EXPECT_EQ(j.dump().find("0.6000"), std::string::npos) << "floats are written in shortest form";
    EXPECT_EQ(j.get<LayerNode>(), node);
}

TEST(LayerNode, FullTreeRoundTrips)
{
    LayerNode child(idOf(2), "Text", LayerKind::content(effect("text.layer", 3)));
    child.mask = LayerMaskInfo{false, true, 0.25f};
    child.locks = LayerLocks{LayerLocks::pixels, LayerLocks::position};
    child.blendMode = LayerBlendMode::linearDodge;
    child.isClipped = true;
    child.extensions.mutate()["x.y"] = effect("x.y", 1);
    child.effects.mutate() = {effect("fx.shadow", 1), effect("fx.stroke", 2)};
    LayerNode adjustment(idOf(3), "Curves", LayerKind::adjustment(effect("adj.curves", 4)));
    LayerNode group(idOf(4), "Group", LayerKind::group({child, adjustment}, true));
    group.blendMode = LayerBlendMode::passThrough;
    auto back = Json(group).get<LayerNode>();
    EXPECT_EQ(back, group);
    EXPECT_EQ(std::hash<LayerNode>{}(back), std::hash<LayerNode>{}(group));
    EXPECT_EQ(nodeCount({group, adjustment}), 4u);
}

TEST(LayerNode, MalformedKeysFailTheNode)
{
    Json good = LayerNode(idOf(1), "A", LayerKind::pixel());
    Json group = {{"children", Json::array()}, {"isExpanded", true}};
    Json twoCases = {{"pixel", Json::object()}, {"group", group}};
    struct Case { const char* key; Json value; };
    const Case cases[] = {
        {"blendMode", "LinearDodge"},
        {"blendMode", 3},
        {"locks", 256},
        {"locks", -1},
        {"locks", 1.5},
        {"opacity", "1"},
        {"isVisible", 1},
        {"mask", Json{{"isEnabled", true}, {"isLinked", true}}},
        {"extensions", Json::array()},
        {"effects", Json{{"a", 1}}},
        {"kind", twoCases},
        {"kind", Json{{"unknown", Json::object()}}},
        {"kind", Json{{"group", Json{{"children", Json::array()}}}}},
        {"kind", Json{{"content", Json::object()}}},
        {"id", "00000000-0000-0000-0000-000000000001"},
    };
    for (const auto& c : cases) {
        Json j = good;
        j[c.key] = c.value;
        EXPECT_THROW(j.get<LayerNode>(), DecodingError) << c.key << " = " << c.value.dump();
    }
    for (auto key : {"id", "name", "kind"}) {
        Json j = good;
        j.erase(key);
        EXPECT_THROW(j.get<LayerNode>(), DecodingError) << key;
    }
    Json ok = good;
    ok["blendMode"] = "linearDodge";
    ok["locks"] = 255;
    auto node = ok.get<LayerNode>();
    EXPECT_EQ(node.blendMode, LayerBlendMode::linearDodge);
    EXPECT_EQ(node.locks.rawValue, 255) << "unknown bits are kept";
}

TEST(LayerKind, SeveralCaseKeysFailWithTheDecoderMessage)
{
    Json j = {{"pixel", Json::object()}, {"group", Json{{"children", Json::array()}, {"isExpanded", false}}}};
    try {
        j.get<LayerKind>();
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
    Json extra = {{"pixel", Json::object()}, {"other", 1}};
    EXPECT_EQ(extra.get<LayerKind>(), LayerKind::pixel()) << "keys other than the four are ignored";
}

TEST(LayerKind, CodedFormsUseCaseNameAndUnderscoreZero)
{
    auto payload = effect("t", 1);
    EXPECT_EQ(Json(LayerKind::pixel()), (Json{{"pixel", Json::object()}}));
    EXPECT_EQ(Json(LayerKind::content(payload)), (Json{{"content", Json{{"_0", payload}}}}));
    EXPECT_EQ(Json(LayerKind::adjustment(payload)), (Json{{"adjustment", Json{{"_0", payload}}}}));
    EXPECT_EQ(Json(LayerKind::group({}, true)), (Json{{"group", Json{{"children", Json::array()}, {"isExpanded", true}}}}));
}

TEST(LayerKind, DeeplyNestedGroupsAreRefusedInsteadOfExhaustingTheStack)
{
    const std::string head = R"({"id":{"raw":"00000000-0000-0000-0000-000000000001"},"name":"g","kind":{"group":{"isExpanded":false,"children":[)";
    const std::string leaf = R"({"id":{"raw":"00000000-0000-0000-0000-000000000002"},"name":"p","kind":{"pixel":{}}})";
    auto nested = [&](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += head;
        text += leaf;
        for (int i = 0; i < depth; ++i) text += "]}}}";
        return json::parse(text);
    };
    EXPECT_NO_THROW(nested(maxDecodedGroupDepth).get<LayerNode>());
    auto node = nested(maxDecodedGroupDepth + 1);
    EXPECT_THROW(node.get<LayerNode>(), DecodingError);
}

TEST(LayerKind, QueriesByCase)
{
    LayerNode content(idOf(1), "c", LayerKind::content(effect("t", 1)));
    EXPECT_TRUE(content.children().empty());
    EXPECT_TRUE(content.kind.hasColorPixels());
    EXPECT_TRUE(LayerKind::pixel().hasColorPixels());
    EXPECT_FALSE(LayerKind::adjustment(effect("t", 1)).hasColorPixels());
    EXPECT_FALSE(LayerKind::group({}, false).hasColorPixels());
    EXPECT_TRUE(LayerKind::group({}, false).isGroup());
    EXPECT_EQ(LayerKind::pixel().payload(), nullptr);
    EXPECT_NE(LayerKind::content(effect("t", 1)), LayerKind::adjustment(effect("t", 1)));
}

TEST(LayerNode, CopiesShareStorageUntilOneSideChanges)
{
    LayerNode leaf(idOf(2), "leaf", LayerKind::pixel());
    LayerNode group(idOf(1), "g", LayerKind::group({leaf}, true));
    group.effects.mutate().push_back(effect("fx", 1));
    LayerNode copy = group;
    EXPECT_TRUE(copy.kind.sharesStorage(group.kind));
    EXPECT_TRUE(copy.effects.sharesStorage(group.effects));

    copy.kind.mutableChildren()[0].name = "changed";
    copy.effects.mutate().clear();
    EXPECT_EQ(group.children()[0].name, "leaf");
    EXPECT_EQ(group.effects->size(), 1u);
    EXPECT_FALSE(copy.kind.sharesStorage(group.kind));
    EXPECT_NE(copy, group);
}

TEST(LayerNode, NegativeZeroOpacityEqualsZeroAndHashesAlike)
{
    LayerNode a(idOf(1), "a", LayerKind::pixel()), b = a;
    a.opacity = 0.0f;
    b.opacity = -0.0f;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<LayerNode>{}(a), std::hash<LayerNode>{}(b));
}

TEST(LayerLocks, DerivedQueriesFollowTheBits)
{
    struct Case { std::uint8_t raw; bool blocksMove; bool blocksPixels; };
    for (auto c : {Case{0, false, false}, Case{1, false, false}, Case{2, false, true}, Case{4, true, false},
                   Case{8, true, true}, Case{6, true, true}}) {
        EXPECT_EQ(LayerLocks(c.raw).blocksMove(), c.blocksMove) << int(c.raw);
        EXPECT_EQ(LayerLocks(c.raw).blocksPixelEdits(), c.blocksPixels) << int(c.raw);
    }
    LayerLocks locks{LayerLocks::transparency, LayerLocks::all};
    EXPECT_EQ(locks.rawValue, 9);
    EXPECT_TRUE(locks.contains(LayerLocks::all));
    EXPECT_FALSE(locks.contains(LayerLocks::pixels)) << "all is a bit of its own";
    locks.remove(LayerLocks::all);
    EXPECT_EQ(locks, LayerLocks::transparency);
    EXPECT_EQ((LayerLocks(0x13) - LayerLocks::transparency).rawValue, 0x12);
    EXPECT_TRUE(LayerLocks::pixels.isSubset(LayerLocks(6)));
    EXPECT_TRUE(LayerLocks(6).isDisjoint(LayerLocks::all));
}

TEST(LayerBlendMode, TableOfModes)
{
    ASSERT_EQ(allLayerBlendModes.size(), 28u);
    EXPECT_EQ(rawValue(allLayerBlendModes[10]), "linearDodge");
    EXPECT_EQ(title(LayerBlendMode::linearDodge).englishDefault(), "Linear Dodge (Add)");
    EXPECT_EQ(title(LayerBlendMode::linearDodge).key(), "blend.linearDodge");
    EXPECT_EQ(photoshopGroup(LayerBlendMode::passThrough), 0);
    EXPECT_FALSE(isSupported(LayerBlendMode::dissolve));
    for (auto mode : allLayerBlendModes) EXPECT_EQ(layerBlendModeFromRawValue(rawValue(mode)), mode);
    EXPECT_FALSE(layerBlendModeFromRawValue("Normal"));
}

TEST(LayerBlendMode, MenuSectionsOfferPassThroughOnlyForGroups)
{
    auto layer = blendModeMenuSections(false);
    auto group = blendModeMenuSections(true);
    ASSERT_EQ(layer.size(), 6u);
    std::size_t count = 0;
    for (auto& s : layer) count += s.size();
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(layer[0], std::vector<LayerBlendMode>{LayerBlendMode::normal});
    EXPECT_EQ(group[0], (std::vector<LayerBlendMode>{LayerBlendMode::passThrough, LayerBlendMode::normal}));
    EXPECT_EQ(layer[5].size(), 4u);
}

TEST(LayerPixels, EmptyColorIsTransparentWithoutTilesOrMask)
{
    auto pixels = LayerPixels::emptyColor();
    ASSERT_TRUE(pixels.color);
    EXPECT_EQ(pixels.color->format(), TileFormat::rgba16Float);
    EXPECT_TRUE(pixels.color->tiles().empty());
    EXPECT_EQ(pixels.color->fill(), (Float4{0, 0, 0, 0}));
    EXPECT_FALSE(pixels.mask);
}

TEST(LayerTreePosition, TopIgnoresTheLayerAndOthersCompareIt)
{
    EXPECT_EQ(LayerTreePosition::top(), LayerTreePosition::top());
    EXPECT_FALSE(LayerTreePosition::top().layer());
    EXPECT_NE(LayerTreePosition::above(idOf(1)), LayerTreePosition::below(idOf(1)));
    EXPECT_NE(LayerTreePosition::above(idOf(1)), LayerTreePosition::above(idOf(2)));
    EXPECT_EQ(LayerTreePosition::insideTop(idOf(3)).layer(), idOf(3));
}

// ------------------------------------------------------------ hidden styles

namespace {
LayerNode withHidden(std::vector<HiddenEffects::Item> items)
{
    LayerNode node(idOf(1), "n", LayerKind::pixel());
    node.extensions.mutate()[std::string(HiddenEffects::extensionKey)] =
        OpaqueContent::encoding(std::string(HiddenEffects::extensionKey), 1, HiddenEffects::List{std::move(items)});
    return node;
}
} // namespace

TEST(HiddenEffects, ClearEffectsDropsStylesAndRecordButKeepsOtherExtensions)
{
    auto node = withHidden({{0, effect("fx.a", 1)}});
    node.effects.mutate() = {effect("fx.b", 1), effect("fx.c", 1)};
    node.extensions.mutate()["other.key"] = effect("other", 1);
    node.clearEffects();
    EXPECT_TRUE(node.effects->empty());
    EXPECT_EQ(node.extensions->size(), 1u);
    EXPECT_TRUE(node.extensions->count("other.key"));
}

TEST(HiddenEffects, FirstStoredItemIsFoundAndUnhideRemovesAllOfItsType)
{
    auto node = withHidden({{3, effect("fx.a", 1)}, {1, effect("fx.b", 1)}, {0, effect("fx.a", 2)}});
    EXPECT_EQ(node.hiddenEffect("fx.a"), effect("fx.a", 1));
    EXPECT_FALSE(node.hiddenEffect("fx.none"));
    node.unhideEffect("fx.a");
    auto list = node.extensions->at("layers.hiddenStyles").decode<HiddenEffects::List>();
    EXPECT_EQ(list.items, (std::vector<HiddenEffects::Item>{{1, effect("fx.b", 1)}})) << "indices are not renumbered";
    node.unhideEffect("fx.b");
    EXPECT_FALSE(node.extensions->count("layers.hiddenStyles")) << "the last item removes the key";
}

TEST(HiddenEffects, UnhideOfAbsentTypeOrUnreadableRecordChangesNothing)
{
    auto node = withHidden({{0, effect("fx.a", 1)}});
    auto before = node.extensions->at("layers.hiddenStyles").payload;
    node.unhideEffect("fx.other");
    EXPECT_EQ(node.extensions->at("layers.hiddenStyles").payload, before);

    LayerNode broken(idOf(1), "n", LayerKind::pixel());
    broken.extensions.mutate()["layers.hiddenStyles"] = OpaqueContent("layers.hiddenStyles", 1, R"({"items":[{"index":0}]})");
    auto copy = broken;
    EXPECT_FALSE(broken.hiddenEffect("fx.a"));
    broken.unhideEffect("fx.a");
    EXPECT_EQ(broken, copy);
}

TEST(HiddenEffects, FullListPlacesHiddenItemsByIndexClampedToLength)
{
    auto node = withHidden({{5, effect("fx.late", 1)}, {0, effect("fx.first", 1)}, {-1, effect("fx.ignored", 1)}});
    node.effects.mutate() = {effect("fx.on1", 1), effect("fx.on2", 1)};
    auto full = HiddenEffects::fullList(node);
    std::vector<HiddenEffects::Entry> expected{{effect("fx.first", 1), false}, {effect("fx.on1", 1), true},
                                               {effect("fx.on2", 1), true}, {effect("fx.late", 1), false}};
    EXPECT_EQ(full, expected);

    HiddenEffects::store(node, full);
    EXPECT_EQ(*node.effects, (std::vector<OpaqueContent>{effect("fx.on1", 1), effect("fx.on2", 1)}));
    EXPECT_EQ(node.extensions->at("layers.hiddenStyles").decode<HiddenEffects::List>().items,
              (std::vector<HiddenEffects::Item>{{0, effect("fx.first", 1)}, {3, effect("fx.late", 1)}}));
    for (auto& e : full) e.isEnabled = true;
    HiddenEffects::store(node, full);
    EXPECT_FALSE(node.extensions->count("layers.hiddenStyles"));
    EXPECT_EQ(node.effects->size(), 4u);
}

TEST(HiddenEffects, RecordKeysAreRequired)
{
    EXPECT_THROW(json::parse(R"({"index":0})").get<HiddenEffects::Item>(), DecodingError);
    EXPECT_THROW(json::parse(R"({})").get<HiddenEffects::List>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"items":[{"index":"0","content":{"typeID":"t","version":1,"payload":"e30="}}]})")
                     .get<HiddenEffects::List>(), DecodingError);
}
