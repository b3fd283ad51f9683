#include "Core/Actions/RecordedTarget.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tavrin::core;

namespace {

LayerNode pixelNode(const std::string& name) { return LayerNode(LayerID::make(), name, LayerKind::pixel()); }

CanvasInfo canvas() { return CanvasInfo{PixelSize{100, 100}, ColorProfile::sRGB(), 72}; }

// Bottom to top: A, G (holding B then C), D.
struct Tree : ::testing::Test {
    LayerNode a = pixelNode("A"), b = pixelNode("B"), c = pixelNode("C"), d = pixelNode("D");
    LayerNode g = LayerNode(LayerID::make(), "G", LayerKind::group({b, c}, true));

    DocumentState make(std::optional<LayerID> active = std::nullopt) const
    {
        DocumentState state(canvas(), {a, g, d}, {});
        state.activeLayerID = active;
        return state;
    }
    DocumentState withNames(const std::string& na, const std::string& nb, const std::string& nc,
                            const std::string& nd, const std::string& ng) const
    {
        LayerNode a2 = a, b2 = b, c2 = c, d2 = d;
        a2.name = na;
        b2.name = nb;
        c2.name = nc;
        d2.name = nd;
        LayerNode g2(g.id, ng, LayerKind::group({b2, c2}, true));
        return DocumentState(canvas(), {a2, g2, d2}, {});
    }
};

std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST_F(Tree, LayerFromTopCountsTopLevelLayersFromTheTop)
{
    const DocumentState state = make();
    EXPECT_EQ(RecordedTarget::layerFromTop(0).resolve(state), d.id);
    EXPECT_EQ(RecordedTarget::layerFromTop(1).resolve(state), g.id);
    EXPECT_EQ(RecordedTarget::layerFromTop(2).resolve(state), a.id);
    for (std::int64_t n : {std::int64_t(3), std::int64_t(-1), std::numeric_limits<std::int64_t>::max()})
        EXPECT_EQ(messageOf([&] { RecordedTarget::layerFromTop(n).resolve(state); }), "The layer no longer exists.") << n;
}

TEST_F(Tree, RelativeToActiveWalksOnlyInsideTheActiveLayersGroup)
{
    const DocumentState state = make(b.id);
    EXPECT_EQ(RecordedTarget::layerRelativeToActive(1).resolve(state), c.id);
    EXPECT_EQ(RecordedTarget::layerRelativeToActive(0).resolve(state), b.id);
    for (std::int64_t k : {std::int64_t(-1), std::int64_t(2), std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(messageOf([&] { RecordedTarget::layerRelativeToActive(k).resolve(state); }),
                  "The layer no longer exists.")
            << k;
    EXPECT_EQ(messageOf([&] { RecordedTarget::layerRelativeToActive(1).resolve(make()); }), "No layer is selected.");
}

TEST_F(Tree, ActiveLayerNeedsAnActiveLayerThatStillExists)
{
    EXPECT_EQ(RecordedTarget::activeLayer().resolve(make(b.id)), b.id);
    EXPECT_EQ(messageOf([&] { RecordedTarget::activeLayer().resolve(make()); }), "No layer is selected.");
    EXPECT_EQ(messageOf([&] { RecordedTarget::activeLayer().resolve(make(LayerID::make())); }), "No layer is selected.");
}

TEST_F(Tree, NamedLayerPrefersTheLastInTreeOrder)
{
    struct Case {
        const char* a;
        const char* b;
        const char* c;
        const char* d;
        const char* g;
        std::function<LayerID(const Tree&)> expected;
    };
    const Case cases[] = {
        {"A", "B", "X", "D", "X", [](const Tree& t) { return t.c.id; }}, // member beats its group
        {"X", "B", "C", "X", "G", [](const Tree& t) { return t.d.id; }}, // higher up wins
        {"A", "X", "X", "D", "G", [](const Tree& t) { return t.c.id; }},
    };
    for (const Case& k : cases)
        EXPECT_EQ(RecordedTarget::layerNamed("X").resolve(withNames(k.a, k.b, k.c, k.d, k.g)), k.expected(*this));
}

TEST_F(Tree, NamesMatchByCanonicalEquivalenceButNotAcrossCase)
{
    const DocumentState state = withNames("A", "B", "Caf\u00e9", "D", "G"); // precomposed é
    EXPECT_EQ(RecordedTarget::layerNamed("Cafe\u0301").resolve(state), c.id); // e + combining acute
    EXPECT_EQ(RecordedTarget::layerNamed("Caf\u00e9").resolve(state), c.id);
    EXPECT_EQ(messageOf([&] { RecordedTarget::layerNamed("CAF\u00c9").resolve(state); }),
              "The layer “CAF\u00c9” is not in this document.");
    EXPECT_EQ(RecordedTarget::layerNamed("Cafe\u0301"), RecordedTarget::layerNamed("Caf\u00e9"));
    EXPECT_EQ(RecordedTarget::layerNamed("Cafe\u0301").hash(), RecordedTarget::layerNamed("Caf\u00e9").hash());
    EXPECT_NE(RecordedTarget::layerNamed("a"), RecordedTarget::layerNamed("A"));
}

TEST_F(Tree, BackgroundNamesFallBackToTheBottomLayer)
{
    const DocumentState state = make();
    EXPECT_EQ(RecordedTarget::layerNamed("Background").resolve(state), a.id);
    EXPECT_EQ(RecordedTarget::layerNamed("Hintergrund").resolve(state), a.id);
    // A layer really named "Background" wins over the bottom-most one.
    EXPECT_EQ(RecordedTarget::layerNamed("Background").resolve(withNames("A", "B", "C", "Background", "G")), d.id);
    DocumentState empty(canvas(), {}, {});
    EXPECT_EQ(messageOf([&] { RecordedTarget::layerNamed("Background").resolve(empty); }),
              "The layer “Background” is not in this document.");
    EXPECT_EQ(RecordedTarget::background().resolve(state), a.id);
    EXPECT_EQ(messageOf([&] { RecordedTarget::background().resolve(empty); }), "The layer no longer exists.");
}

TEST_F(Tree, HiddenLayersCountLikeVisibleOnes)
{
    DocumentState state = make();
    state.update(d.id, [](LayerNode& n) { n.isVisible = false; });
    EXPECT_EQ(RecordedTarget::layerFromTop(0).resolve(state), d.id);
    EXPECT_EQ(RecordedTarget::layerNamed("D").resolve(state), d.id);
}

TEST_F(Tree, DocumentSelectionAndMasks)
{
    const DocumentState state = make(b.id);
    EXPECT_EQ(RecordedTarget::document().resolve(state), std::nullopt);
    EXPECT_EQ(RecordedTarget::selection().resolve(state), std::nullopt);
    EXPECT_EQ(RecordedTarget::maskOf(RecordedTarget::document()).resolve(state), std::nullopt);
    const RecordedTarget activeMask = RecordedTarget::maskOf(RecordedTarget::activeLayer());
    EXPECT_EQ(activeMask.resolve(state), b.id);
    EXPECT_TRUE(activeMask.isMask());
    const RecordedTarget deep = RecordedTarget::maskOf(RecordedTarget::maskOf(RecordedTarget::layerFromTop(0)));
    EXPECT_EQ(deep.layerReference(), RecordedTarget::layerFromTop(0));
    EXPECT_FALSE(deep.layerReference().isMask());
    EXPECT_EQ(messageOf([&] { RecordedTarget::maskOf(RecordedTarget::layerFromTop(9)).resolve(state); }),
              "The layer no longer exists.");
}

TEST_F(Tree, ReferenceChoosesHowARecordingNamesALayer)
{
    const DocumentState state = make(d.id);
    EXPECT_EQ(RecordedTarget::reference(d.id, state, false), RecordedTarget::activeLayer());
    EXPECT_EQ(RecordedTarget::reference(a.id, state, false), RecordedTarget::layerFromTop(2));
    EXPECT_EQ(RecordedTarget::reference(b.id, state, false), RecordedTarget::layerNamed("B"));
    EXPECT_EQ(RecordedTarget::reference(d.id, state, true), RecordedTarget::layerNamed("D"));
    EXPECT_EQ(RecordedTarget::reference(g.id, state, true), RecordedTarget::layerNamed("G"));
    EXPECT_EQ(RecordedTarget::reference(LayerID::make(), state, true), RecordedTarget::activeLayer());
}

TEST(RecordedTargetCoding, EveryCaseRoundTripsInItsCodedForm)
{
    const std::pair<RecordedTarget, const char*> cases[] = {
        {RecordedTarget::document(), R"({"document":{}})"},
        {RecordedTarget::activeLayer(), R"({"activeLayer":{}})"},
        {RecordedTarget::layerNamed("Sky"), R"({"layerNamed":{"_0":"Sky"}})"},
        {RecordedTarget::layerFromTop(1), R"({"layerFromTop":{"_0":1}})"},
        {RecordedTarget::layerRelativeToActive(-2), R"({"layerRelativeToActive":{"_0":-2}})"},
        {RecordedTarget::background(), R"({"background":{}})"},
        {RecordedTarget::selection(), R"({"selection":{}})"},
        {RecordedTarget::maskOf(RecordedTarget::layerNamed("Sky")), R"({"mask":{"of":{"layerNamed":{"_0":"Sky"}}}})"},
    };
    for (const auto& [target, text] : cases) {
        EXPECT_EQ(json::dump(Json(target)), text);
        EXPECT_EQ(json::parse(text).get<RecordedTarget>(), target) << text;
    }
}

TEST(RecordedTargetCoding, ReadingFollowsTheUnionRules)
{
    EXPECT_EQ(json::parse(R"({"activeLayer":{"extra":1},"note":"x"})").get<RecordedTarget>(), RecordedTarget::activeLayer());
    for (const char* text : {R"({})", R"({"document":{},"selection":{}})", R"({"unknown":{}})"}) {
        try {
            json::parse(text).get<RecordedTarget>();
            ADD_FAILURE() << text;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.") << text;
        }
    }
    for (const char* text : {R"({"activeLayer":null})", R"({"layerNamed":{"_0":3}})", R"({"layerFromTop":{"_0":1.5}})",
                             R"({"layerFromTop":{}})", R"({"mask":{}})", R"([])"})
        EXPECT_THROW(json::parse(text).get<RecordedTarget>(), DecodingError) << text;
}

TEST(RecordedTargetCoding, DeeplyNestedMasksFailWithTheirPathInsteadOfExhaustingTheStack)
{
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += R"({"mask":{"of":)";
        text += R"({"activeLayer":{}})";
        for (int i = 0; i < levels; ++i) text += "}}";
        return text;
    };
    RecordedTarget ok = json::parse(nested(RecordedTarget::maximumNesting)).get<RecordedTarget>();
    EXPECT_TRUE(ok.isMask());
    EXPECT_EQ(ok.layerReference(), RecordedTarget::activeLayer());
    try {
        json::parse(nested(100000)).get<RecordedTarget>();
        ADD_FAILURE() << "a crafted nesting was read";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(e.codingPath().rfind("mask.of.mask.of", 0), 0u) << e.codingPath();
    }
}
