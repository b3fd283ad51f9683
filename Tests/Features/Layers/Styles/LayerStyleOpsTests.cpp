// A layer's styles as one list of switched-on and hidden entries, its edits,
// rows and stamp, the style clipboard and the recorded style records.
#include "Features/Layers/Styles/LayerStyleClipboard.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::layers;
using namespace tavrin::core;
using namespace tavrin::core::tests;
using StyleList = LayerStyleOps::StyleList;

namespace {

OpaqueContent styleTestEffect(const std::string& name)
{
    return OpaqueContent("effects." + name, 1, "{\"name\":\"" + name + "\"}");
}

/// The list as text: "A" for a switched-on style, "-A" for a hidden one.
std::vector<std::string> styleTestNames(const StyleList& list)
{
    std::vector<std::string> names;
    for (const LayerStyleOps::Style& s : list)
        names.push_back((s.isEnabled ? "" : "-") + s.content.typeID.substr(std::string("effects.").size()));
    return names;
}

using Names = std::vector<std::string>;

/// A document with one layer whose effects are given.
struct StyledLayer : ::testing::Test {
    LayerNode layer = pixelLayer("styled");
    DocumentState state = document({8, 8}, {});

    void effects(const std::vector<std::string>& names)
    {
        std::vector<OpaqueContent> list;
        for (const std::string& name : names) list.push_back(styleTestEffect(name));
        layer.effects = list;
        state = document({8, 8}, {layer});
    }
    const LayerNode& node() const { return *state.findNode(layer.id); }
    Names names() const { return styleTestNames(LayerStyleOps::combined(node())); }
    void hide(std::vector<std::pair<std::int64_t, std::string>> items)
    {
        LayerStyleOps::HiddenStyles record;
        for (const auto& [index, name] : items) record.items.push_back({index, styleTestEffect(name)});
        state.update(layer.id, [&](LayerNode& n) {
            n.extensions.mutate()["layers.hiddenStyles"] = OpaqueContent::encoding("layers.hiddenStyles", 1, record);
        });
    }
};

} // namespace

TEST_F(StyledLayer, SwitchingAStyleOffMovesItIntoTheHiddenRecordAtItsPlace)
{
    effects({"A", "B", "C"});
    EXPECT_TRUE(LayerStyleOps::setEnabled(false, 1, layer.id, state));
    ASSERT_EQ(node().effects->size(), 2u);
    EXPECT_EQ((*node().effects)[1].typeID, "effects.C");
    const std::vector<LayerStyleOps::HiddenStyle> hidden = LayerStyleOps::hidden(node());
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].index, 1);
    EXPECT_EQ(hidden[0].content, styleTestEffect("B"));
    EXPECT_EQ(names(), (Names{"A", "-B", "C"}));
    // The core reads the same record.
    EXPECT_EQ(node().hiddenEffect("effects.B"), styleTestEffect("B"));
    LayerNode unhidden = node();
    unhidden.unhideEffect("effects.B");
    EXPECT_EQ(styleTestNames(LayerStyleOps::combined(unhidden)), (Names{"A", "C"}));
    EXPECT_FALSE(unhidden.extensions->count("layers.hiddenStyles"));

    EXPECT_FALSE(LayerStyleOps::setEnabled(false, 1, layer.id, state)) << "already off";
    EXPECT_FALSE(LayerStyleOps::setEnabled(true, 3, layer.id, state));
    EXPECT_TRUE(LayerStyleOps::setEnabled(true, 1, layer.id, state));
    EXPECT_EQ(node().effects->size(), 3u);
    EXPECT_FALSE(node().extensions->count("layers.hiddenStyles"));
}

TEST_F(StyledLayer, HiddenItemsJoinByTheirIndices)
{
    struct Case {
        std::vector<std::string> effects;
        std::vector<std::pair<std::int64_t, std::string>> hidden;
        Names expected;
    };
    const std::vector<Case> cases{
        {{"A", "B"}, {{9, "X"}}, {"A", "B", "-X"}},
        {{"A"}, {{0, "X"}, {0, "Y"}}, {"-Y", "-X", "A"}},
        {{"A"}, {{-1, "X"}, {1, "Y"}}, {"A", "-Y"}},
        {{"A", "B"}, {{1, "Y"}, {0, "X"}}, {"-X", "-Y", "A", "B"}},
    };
    for (const Case& c : cases) {
        effects(c.effects);
        hide(c.hidden);
        EXPECT_EQ(names(), c.expected);
    }
    effects({"A"});
    state.update(layer.id, [](LayerNode& n) {
        n.extensions.mutate()["layers.hiddenStyles"] = OpaqueContent("layers.hiddenStyles", 1, "not json");
    });
    EXPECT_EQ(names(), (Names{"A"}));
    EXPECT_TRUE(LayerStyleOps::hasStyles(node()));
    EXPECT_TRUE(LayerStyleOps::setAllEnabled(false, layer.id, state));
    EXPECT_EQ(names(), (Names{"-A"})) << "the record is rewritten in normal form";
}

TEST_F(StyledLayer, SeventyEffectsJoinAndStoreAsSixtyFour)
{
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back("E" + std::to_string(i));
    effects(many);
    const StyleList list = LayerStyleOps::combined(node());
    EXPECT_EQ(list.size(), 64u);
    LayerNode stored = node();
    LayerStyleOps::store(list, stored);
    EXPECT_EQ(stored.effects->size(), 64u);
}

TEST_F(StyledLayer, MovingReplacingAndRemoving)
{
    effects({"A", "B", "C"});
    EXPECT_TRUE(LayerStyleOps::move(0, 2, layer.id, state));
    EXPECT_EQ(names(), (Names{"B", "C", "A"}));
    EXPECT_FALSE(LayerStyleOps::move(1, 1, layer.id, state));
    EXPECT_FALSE(LayerStyleOps::move(0, 3, layer.id, state));
    EXPECT_FALSE(LayerStyleOps::move(0, 1, LayerID::make(), state));

    const StyleList current = LayerStyleOps::combined(node());
    const LayerNode before = node();
    EXPECT_FALSE(LayerStyleOps::replaceAll(current, layer.id, state));
    EXPECT_EQ(node(), before);

    EXPECT_TRUE(LayerStyleOps::setAllEnabled(false, layer.id, state));
    EXPECT_TRUE(node().effects->empty());
    EXPECT_TRUE(LayerStyleOps::removeAll(layer.id, state));
    EXPECT_FALSE(LayerStyleOps::hasStyles(node()));
    EXPECT_FALSE(LayerStyleOps::removeAll(layer.id, state));
    EXPECT_FALSE(LayerStyleOps::setAllEnabled(true, layer.id, state));
}

TEST_F(StyledLayer, RowsWithoutARegisteredEffectAreUnknown)
{
    effects({"A"});
    const std::vector<LayerStyleEntry> rows = LayerStyleOps::entries(node(), nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Unknown style");
    EXPECT_EQ(rows[0].symbol, "exclamationmark.triangle");
    EXPECT_FALSE(rows[0].isKnown);
    EXPECT_TRUE(rows[0].isEnabled);
}

TEST_F(StyledLayer, TheStampFollowsListsButNotParameters)
{
    LayerNode other = pixelLayer("other");
    EXPECT_EQ(LayerStyleOps::stamp(document({8, 8}, {other})), 0u);
    effects({"A", "B"});
    const std::uint64_t first = LayerStyleOps::stamp(state);
    EXPECT_NE(first, 0u);
    state.update(layer.id, [](LayerNode& n) {
        n.effects.mutate()[0] = OpaqueContent("effects.A", 1, "{\"name\":\"changed\"}");
    });
    EXPECT_EQ(LayerStyleOps::stamp(state), first);
    LayerStyleOps::move(0, 1, layer.id, state);
    const std::uint64_t moved = LayerStyleOps::stamp(state);
    EXPECT_NE(moved, first);
    LayerStyleOps::setEnabled(false, 0, layer.id, state);
    EXPECT_NE(LayerStyleOps::stamp(state), moved);
}

TEST(LayerStyleClipboard, APasteInAnotherDocumentGivesTheSameListAndASecondPasteNothing)
{
    LayerNode source = pixelLayer("source");
    source.effects = std::vector<OpaqueContent>{styleTestEffect("A"), styleTestEffect("B"), styleTestEffect("C")};
    DocumentState first = document({8, 8}, {source});
    LayerStyleOps::setEnabled(false, 1, source.id, first);
    LayerStyleClipboard::setStored(LayerStyleOps::combined(*first.findNode(source.id)));

    LayerNode target = pixelLayer("target");
    target.effects = std::vector<OpaqueContent>{styleTestEffect("Z")};
    DocumentState second = document({8, 8}, {target});
    EXPECT_TRUE(LayerStyleOps::replaceAll(LayerStyleClipboard::stored(), target.id, second));
    EXPECT_EQ(styleTestNames(LayerStyleOps::combined(*second.findNode(target.id))), (Names{"A", "-B", "C"}));
    EXPECT_EQ(LayerStyleOps::hidden(*second.findNode(target.id))[0].index, 1);
    EXPECT_FALSE(LayerStyleOps::replaceAll(LayerStyleClipboard::stored(), target.id, second));
    EXPECT_EQ(LayerStyleClipboard::stored().size(), 3u) << "a paste leaves the clipboard as it is";
    LayerStyleClipboard::setStored({});
}

TEST(LayerStyleClipboard, RecordsNeedEveryKey)
{
    const RecordedLayerStyles styles(StyleList{{styleTestEffect("A"), true}, {styleTestEffect("B"), false}});
    EXPECT_EQ(Json(styles).get<RecordedLayerStyles>(), styles);
    EXPECT_EQ(styleTestNames(styles.list()), (Names{"A", "-B"}));
    EXPECT_TRUE(json::parse(R"({"styles": [], "usesClipboard": true})").get<RecordedLayerStyles>().usesClipboard);
    for (const char* text : {R"({"styles": []})", R"({"usesClipboard": true})",
                             R"({"styles": [{"content": {"typeID": "x", "version": 1, "payload": ""}}],
                                 "usesClipboard": false})",
                             R"({"styles": {}, "usesClipboard": false})", R"({"isVisible": 1})"})
        EXPECT_THROW(json::parse(text).get<RecordedLayerStyles>(), DecodingError) << text;
    EXPECT_FALSE(json::parse(R"({"isVisible": false})").get<RecordedVisibility>().isVisible);
    EXPECT_TRUE(json::parse(R"({"isClipped": true})").get<RecordedClipping>().isClipped);
    EXPECT_THROW(json::parse(R"({"isVisible": 1})").get<RecordedVisibility>(), DecodingError);
    EXPECT_THROW(json::parse(R"({})").get<RecordedClipping>(), DecodingError);
}
