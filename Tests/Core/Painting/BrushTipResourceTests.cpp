// Brush tip resources, groups, import notes and the name rule.
#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/BrushTipResource.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrin::core;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

BrushTipResource resourceRoundTip(float diameter = 30, float spacing = 0.25f, float angle = 0, float roundness = 1)
{
    return BrushTipResource(Uuid::random(), "Tip", BrushTipResource::Shape::round(0.5f), diameter, spacing, angle,
                            roundness, BrushDynamics(), {});
}

std::string repeated(const std::string& unit, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += unit;
    return s;
}

} // namespace

TEST(BrushLibraryNames, SanitizedFollowsTheNameRule)
{
    const std::pair<std::string, std::string> cases[] = {
        {"  Soft/Round:1  ", "Soft-Round-1"},
        {std::string("a\0b", 3), "ab"},
        {" \t\r\n\x01\u200B  ", "Untitled brush"},
        {"", "Untitled brush"},
        {std::string(250, 'w'), std::string(200, 'w')},
        // A flag and a skin-toned emoji are one character each.
        {repeated("\U0001F1E9\U0001F1EA", 201), repeated("\U0001F1E9\U0001F1EA", 200)},
        {repeated("\U0001F44B\U0001F3FD", 250), repeated("\U0001F44B\U0001F3FD", 200)},
        // Trimming comes before the cut, so a space at the 200th character stays.
        {std::string(199, 'w') + " tail", std::string(199, 'w') + " "},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(out, BrushLibrary::sanitized(in)) << "'" << in << "'";
}

TEST(BrushTipResource, InitializerNormalisesEachNumber)
{
    struct Case {
        float diameter, spacing, angle, roundness;
        float expectedDiameter, expectedSpacing, expectedAngle, expectedRoundness;
    };
    const Case cases[] = {
        {0.5f, 0, 370, 0, 1, 0.01f, 10, 0.01f},
        {7000, 1.5f, -370, 0.5f, 5000, 1, -10, 0.5f},
        {notANumber, notANumber, 720, notANumber, 30, 0.25f, 0, 1},
        {infinity, 0.3f, -45, 2, 30, 0.3f, -45, 1},
        {42, -infinity, -infinity, -1, 42, 0.25f, 0, 0.01f},
    };
    for (const Case& c : cases) {
        const BrushTipResource t = resourceRoundTip(c.diameter, c.spacing, c.angle, c.roundness);
        EXPECT_EQ(c.expectedDiameter, t.diameter) << c.diameter;
        EXPECT_EQ(c.expectedSpacing, t.spacing) << c.spacing;
        EXPECT_EQ(c.expectedAngle, t.angle) << c.angle;
        EXPECT_EQ(c.expectedRoundness, t.roundness) << c.roundness;
    }
    EXPECT_EQ("Untitled brush", BrushTipResource(Uuid::random(), " ", BrushTipResource::Shape::round(1), 1, 1, 1, 1,
                                                 BrushDynamics(), {})
                                    .name);
    EXPECT_EQ("x-y", BrushGroup(Uuid::random(), " x/y ", {}, 0, false).name);
}

TEST(BrushTipResource, TipTakesHardnessFromTheShape)
{
    const auto mask = BrushTipMask::make(uuidString(Uuid::random()), 2, 1, {0, 255});
    struct Case {
        BrushTipResource::Shape shape;
        float hardness;
    };
    const Case cases[] = {
        {BrushTipResource::Shape::bitmap("a.png", 2, 1), 0.8f},
        {BrushTipResource::Shape::round(1.7f), 1.7f},
        {BrushTipResource::Shape::round(-0.2f), -0.2f},
    };
    for (const Case& c : cases) {
        const BrushTipResource r(Uuid::random(), "t", c.shape, 12, 0.5f, 30, 0.7f, BrushDynamics(), {});
        const BrushTip tip = r.tip(mask);
        EXPECT_EQ(c.hardness, tip.hardness);
        EXPECT_EQ(12, tip.diameter);
        EXPECT_EQ(0.5f, tip.spacing);
        EXPECT_EQ(30, tip.angle);
        EXPECT_EQ(0.7f, tip.roundness);
        EXPECT_EQ(mask, tip.mask);
    }
}

TEST(BrushImportNote, RawValuesTextsAndFaithfulness)
{
    ASSERT_EQ(10u, allBrushImportNotes.size());
    EXPECT_EQ(BrushImportNote::spacingClamped, allBrushImportNotes.front());
    EXPECT_EQ(BrushImportNote::rleClipped, allBrushImportNotes.back());
    for (const BrushImportNote note : allBrushImportNotes) EXPECT_EQ(note, brushImportNote(rawValue(note)));
    EXPECT_EQ("computedTipApproximated", rawValue(BrushImportNote::computedTipApproximated));
    EXPECT_FALSE(brushImportNote("Downscaled"));
    EXPECT_FALSE(brushImportNote(""));
    EXPECT_EQ("The tip was larger than 2048 pixels and has been scaled down.",
              text(BrushImportNote::downscaled).resolved());
    EXPECT_EQ("brush.note.wetEdges", text(BrushImportNote::wetEdgesOrBuildUp).key());

    BrushTipResource t = resourceRoundTip();
    EXPECT_TRUE(t.isFaithful());
    t.notes = {BrushImportNote::downscaled};
    EXPECT_FALSE(t.isFaithful());
}

TEST(BrushTipResource, JsonRoundTripAndStrictReading)
{
    BrushDynamics dynamics(0.3f, 0.2f, 0.1f, true, 0, 0.5f, 2, true, 3, 0.25f, 0.5f);
    const BrushTipResource tip(Uuid::random(), "Grainy", BrushTipResource::Shape::bitmap("x.png", 40, 20), 0.6f,
                               0.1f, -12.5f, 0.9f, dynamics, {BrushImportNote::texture, BrushImportNote::tilt});
    const BrushGroup group(Uuid::random(), "Group", {tip, resourceRoundTip()}, 7, true);
    const Json j = group;
    EXPECT_EQ(group, j.get<BrushGroup>());
    EXPECT_EQ("0.1", j.at("tips")[0].at("spacing").dump());
    EXPECT_EQ((Json{"texture", "tilt"}), j.at("tips")[0].at("notes"));
    EXPECT_EQ(Json::parse(R"({"bitmap":{"file":"x.png","height":20,"width":40}})"), j.at("tips")[0].at("shape"));

    // Stored values are taken as they are.
    Json zero = tip;
    zero["diameter"] = 0;
    zero["name"] = "a/b";
    EXPECT_EQ(0, zero.get<BrushTipResource>().diameter);
    EXPECT_EQ("a/b", zero.get<BrushTipResource>().name);

    // An unknown key beside a shape's one known key is ignored.
    Json extra = tip;
    extra["shape"] = Json::parse(R"({"round": {"hardness": 0.4}, "future": 1})");
    extra["unknown"] = true;
    EXPECT_EQ(BrushTipResource::Shape::round(0.4f), extra.get<BrushTipResource>().shape);

    for (const char* shape : {R"({"round": {"hardness": 1}, "bitmap": {"file": "a", "width": 1, "height": 1}})", "{}"}) {
        Json bad = tip;
        bad["shape"] = Json::parse(shape);
        try {
            (void)bad.get<BrushTipResource>();
            ADD_FAILURE() << shape;
        } catch (const DecodingError& e) {
            EXPECT_EQ("Invalid number of keys found, expected one.", e.message()) << shape;
            EXPECT_EQ("shape", e.codingPath()) << shape;
        }
    }
    Json badNote = tip;
    badNote["notes"] = Json{"texture", "sparkle"};
    EXPECT_THROW((void)badNote.get<BrushTipResource>(), DecodingError);
    for (const char* key : {"id", "name", "shape", "diameter", "spacing", "angle", "roundness", "dynamics", "notes"}) {
        Json missing = tip;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<BrushTipResource>(), DecodingError) << key;
    }
    Json fractional = tip;
    fractional["shape"]["bitmap"]["width"] = 2.5;
    EXPECT_THROW((void)fractional.get<BrushTipResource>(), DecodingError);
    for (const char* key : {"id", "name", "tips", "order", "isExpanded"}) {
        Json missing = group;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<BrushGroup>(), DecodingError) << key;
    }

    BrushTipResource notFinite = tip;
    notFinite.shape = BrushTipResource::Shape::round(notANumber);
    EXPECT_THROW((void)Json(notFinite), EncodingError);
}
