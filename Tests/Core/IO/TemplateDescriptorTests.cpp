#include "Core/IO/TemplateDescriptor.h"

#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace tavrin::core;
using Descriptor = TemplateDescriptor;

namespace {

/// A minimal readable file with `extra` members merged into the top level.
std::string file(const Json& extra = Json::object())
{
    Json j{{"id", "poster"}, {"canvas", {{"width", 1000}, {"height", 500}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j.dump();
}

Descriptor read(const Json& extra = Json::object()) { return Descriptor::fromJSON(file(extra)); }

Json written(const Descriptor& d) { return Json::parse(d.json()); }

} // namespace

// ------------------------------------------------------------ reading

TEST(TemplateDescriptor, MissingOrUnusableIdentifierOrCanvasRefusesTheFile)
{
    const std::vector<std::string> texts = {
        R"({"canvas": {"width": 10, "height": 10}})",
        R"({"id": "", "canvas": {"width": 10, "height": 10}})",
        R"({"id": 5, "canvas": {"width": 10, "height": 10}})",
        R"({"id": "x"})",
        R"({"id": "x", "canvas": {"width": 1920.5, "height": 10}})",
        R"({"id": "x", "canvas": {"width": 1920}})",
        R"({"id": "x", "canvas": {"width": 10, "height": 10, "dpi": "300"}})",
    };
    for (const std::string& text : texts) {
        try {
            (void)Descriptor::fromJSON(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const TemplateError& error) {
            EXPECT_EQ(error.kind(), TemplateError::Kind::unreadable) << text;
            EXPECT_EQ(error.message(), "The template \u201ctemplate.json\u201d could not be read.");
        }
    }
    EXPECT_THROW((void)Descriptor::fromJSON("not json"), DecodingError);
    EXPECT_THROW((void)Descriptor::fromJSON("[1, 2]"), DecodingError);
}

TEST(TemplateDescriptor, ValuesOfTheWrongTypeTakeTheirDefaults)
{
    const Descriptor d = Descriptor::fromJSON(
        R"({"id": "x", "canvas": {"width": 1920.0, "height": 1080}, "order": 2.5, "category": 7,
            "guidesLocked": 1, "title": "Plain", "formatVersion": "1", "exampleAsset": 3, "physical": {"width": 10}})");
    EXPECT_EQ(d.canvas.width, 1920);
    EXPECT_EQ(d.canvas.dpi, 300);
    EXPECT_EQ(d.canvas.profile, "sRGB");
    EXPECT_EQ(d.canvas.background, "white");
    EXPECT_EQ(d.order, 100);
    EXPECT_EQ(d.category, "print");
    EXPECT_FALSE(d.guidesLocked);
    EXPECT_TRUE(d.title.values.empty());
    EXPECT_EQ(d.localizedTitle(), "");
    EXPECT_EQ(d.formatVersion, 1);
    EXPECT_FALSE(d.exampleAsset);
    EXPECT_FALSE(d.physical);
}

TEST(TemplateDescriptor, LongIdentifierKeepsItsFirst200Characters)
{
    std::string id;
    for (int i = 0; i < 250; ++i) id += "\u00e4"; // two bytes each
    const Descriptor d = read({{"id", id}});
    EXPECT_EQ(d.id.size(), 400u);
}

TEST(TemplateDescriptor, OneBadElementEmptiesItsWholeList)
{
    const Json guide{{"axis", "vertical"}, {"mm", 10}};
    const Json layer{{"kind", "frame"}, {"rect_px", {1, 2, 3, 4}}};
    struct Case {
        const char* what;
        Json extra;
        std::size_t guides, layers;
    };
    const std::vector<Case> cases = {
        {"all good", {{"guides", {guide, guide, guide}}, {"layers", {layer, layer}}}, 3, 2},
        {"guide with mm as text", {{"guides", {guide, {{"mm", "10"}}, guide}}}, 0, 0},
        {"unknown kind", {{"layers", {layer, {{"kind", "sticker"}}}}}, 0, 0},
        {"unknown fit", {{"layers", {layer, {{"fit", "cover"}}}}}, 0, 0},
        {"fractional pixel", {{"layers", {{{"rect_px", {1, 2.5, 3, 4}}}}}}, 0, 0},
        {"bad group identifier", {{"layers", {{{"placementGroup", "nope"}}}}}, 0, 0},
        {"flag of the wrong type", {{"layers", {{{"visible", "yes"}}}}}, 0, 0},
        {"guides not a list", {{"guides", guide}}, 0, 0},
    };
    for (const Case& c : cases) {
        const Descriptor d = read(c.extra);
        EXPECT_EQ(d.guides.size(), c.guides) << c.what;
        EXPECT_EQ(d.layers.size(), c.layers) << c.what;
    }
}

TEST(TemplateDescriptor, LocalizedTextsAreReadLenientlyAndNeverFailTheirObject)
{
    const Descriptor d = read({{"guides", {{{"mm", 5}, {"label", {{"de", "Falz"}, {"en", 3}}}}, {{"mm", 6}}}},
                               {"layers", {{{"name", "Photo"}}}},
                               {"subtitle", {{"de", "Hallo"}, {"en", "Hello"}}}});
    ASSERT_EQ(d.guides.size(), 2u);
    ASSERT_TRUE(d.guides[0].label);
    EXPECT_TRUE(d.guides[0].label->values.empty());
    EXPECT_FALSE(d.guides[1].label);
    ASSERT_EQ(d.layers.size(), 1u);
    EXPECT_TRUE(d.layers[0].name.values.empty());
    EXPECT_EQ(d.subtitle.values.size(), 2u);
}

TEST(TemplateDescriptor, UnknownKeysAndChecksSurviveAReadAndAWrite)
{
    const Json checks{{"frames", {{"minCount", 2}}}, {"b", 1.5}};
    const Descriptor d = read({{"future", {{"nested", {1, "two", nullptr, true}}}}, {"Checks", 4}, {"checks", checks}});
    EXPECT_EQ(d.extra.size(), 2u);
    EXPECT_TRUE(d.extra.contains("Checks"));
    EXPECT_EQ(d.checksJSON, R"({"b":1.5,"frames":{"minCount":2}})");
    const Json out = written(d);
    EXPECT_EQ(out["future"], (Json{{"nested", {1, "two", nullptr, true}}}));
    EXPECT_EQ(out["Checks"], 4);
    EXPECT_EQ(out["checks"], checks);
    EXPECT_EQ(Descriptor::fromJSON(d.json()), d);
}

TEST(TemplateDescriptor, ChecksOfNullAndOfAnEmptyListAreKept)
{
    const Descriptor withNull = read({{"checks", nullptr}});
    EXPECT_EQ(withNull.checksJSON, "null");
    EXPECT_TRUE(written(withNull)["checks"].is_null());
    EXPECT_TRUE(written(withNull).contains("checks"));
    const Descriptor withList = read({{"checks", Json::array()}});
    EXPECT_EQ(written(withList)["checks"], Json::array());
    const Descriptor without = read();
    EXPECT_TRUE(without.checksJSON.empty());
    EXPECT_FALSE(written(without).contains("checks"));
}

// ------------------------------------------------------------ writing

TEST(TemplateDescriptor, NewDescriptorIsWrittenWithExactlyTheRequiredKeys)
{
    const Descriptor d("card", "web", {}, Descriptor::Canvas(800, 600));
    const std::string text = d.json();
    const Json out = Json::parse(text);
    std::vector<std::string> keys;
    for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"canvas", "category", "formatVersion", "id", "order", "title"}));
    EXPECT_EQ(out["title"], Json::object());
    EXPECT_EQ(out["canvas"].size(), 5u);
    // Keys appear sorted in the text itself, pretty-printed.
    EXPECT_LT(text.find("\"canvas\""), text.find("\"category\""));
    EXPECT_NE(text.find('\n'), std::string::npos);
}

TEST(TemplateDescriptor, NumbersAreWrittenInTheirShortestForm)
{
    struct Case {
        double dpi;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{300.0, "\"dpi\": 300,"}, {72.5, "\"dpi\": 72.5,"}, {1e16, "\"dpi\": 1e+16,"}}) {
        Descriptor d("x", "print", {}, Descriptor::Canvas(10, 10, c.dpi));
        EXPECT_NE(d.json().find(c.expected), std::string::npos) << d.json();
    }
}

TEST(TemplateDescriptor, SlashesAreNotEscapedAndOptionalMembersFollowTheirRules)
{
    Descriptor d("a/b", "print", Descriptor::LocalizedText("Titel", "Title"), Descriptor::Canvas(10, 10));
    d.guides.push_back(Descriptor::GuideSpec("vertical", 3.25));
    d.layers.push_back(Descriptor::LayerSpec(Descriptor::LayerKindSpec::overlay, {}));
    d.guidesLocked = true;
    const std::string text = d.json();
    EXPECT_NE(text.find("\"a/b\""), std::string::npos);
    const Json out = Json::parse(text);
    EXPECT_EQ(out["guides"][0], (Json{{"axis", "vertical"}, {"mm", 3.25}}));
    EXPECT_EQ(out["guidesLocked"], true);
    const Json layer = out["layers"][0];
    EXPECT_EQ(layer.size(), 8u);
    EXPECT_EQ(layer["kind"], "overlay");
    EXPECT_FALSE(layer.contains("rect_mm"));
    EXPECT_EQ(Descriptor::fromJSON(text), d);
}

TEST(TemplateDescriptor, AValueWithoutAJSONFormIsLeftOutAlone)
{
    Descriptor d("x", "print", {}, Descriptor::Canvas(10, 10));
    d.physical = Descriptor::Physical(NAN, 10);
    const Json out = written(d);
    EXPECT_FALSE(out.contains("physical"));
    EXPECT_TRUE(out.contains("canvas"));
}

// ------------------------------------------------------------ computations

TEST(TemplateDescriptor, CanvasSizeFollowsThePhysicalSize)
{
    auto size = [](std::optional<Descriptor::Physical> physical, double dpi, std::int64_t w = 1000, std::int64_t h = 500) {
        Descriptor d("x", "print", {}, Descriptor::Canvas(w, h));
        d.physical = std::move(physical);
        return d.canvasSize(dpi);
    };
    EXPECT_EQ(size(Descriptor::Physical(210, 297), 300), (PixelSize{2480, 3508}));
    EXPECT_EQ(size(Descriptor::Physical(8.5, 11, "IN"), 300), (PixelSize{2550, 3300}));
    EXPECT_EQ(size(Descriptor::Physical(21, 29.7, "cm"), 300), (PixelSize{2480, 3508}));
    EXPECT_EQ(size(Descriptor::Physical(8.5, 11, "inch"), 300), (PixelSize{100, 130}));
    EXPECT_EQ(size(Descriptor::Physical(8.5, 11, "pt"), 300), (PixelSize{100, 130}));
    EXPECT_EQ(size(Descriptor::Physical(0, 11), 300), (PixelSize{1000, 500}));
    EXPECT_EQ(size(Descriptor::Physical(25.4, 25.4), 0.5), (PixelSize{1, 1}));
    EXPECT_EQ(size(std::nullopt, 300, 0, 400000), (PixelSize{1, 300000}));
    EXPECT_EQ(size(Descriptor::Physical(1e6, 10), 300), (PixelSize{300000, 118}));
}

TEST(TemplateDescriptor, LayerRectanglesUsePixelsFirstThenMillimetres)
{
    const PixelSize canvas{2480, 3508};
    Descriptor::LayerSpec spec(Descriptor::LayerKindSpec::frame, {});
    spec.rect_px = std::vector<std::int64_t>{10, 20, -5, 3000000};
    EXPECT_EQ(spec.rect(300, canvas), PixelRect(10, 20, 0, 2400000));
    spec.rect_mm = std::vector<double>{10, 10, 100, 50};
    EXPECT_EQ(spec.rect(300, canvas), PixelRect(10, 20, 0, 2400000));
    spec.rect_px.reset();
    EXPECT_EQ(spec.rect(300, canvas), PixelRect(118, 118, 1181, 591));
    spec.rect_mm = std::vector<double>{10, 10, 100};
    spec.rect_px = std::vector<std::int64_t>{1, 2, 3};
    EXPECT_EQ(spec.rect(300, canvas), PixelRect(canvas));
    spec.rect_px.reset();
    spec.rect_mm = std::vector<double>{10, NAN, 1, 1};
    EXPECT_EQ(spec.rect(300, canvas), PixelRect(canvas));
}

TEST(TemplateDescriptor, BackgroundsAndHexColours)
{
    struct Case {
        std::string text;
        std::optional<RGBAColor> expected;
    };
    const RGBAColor white(1, 1, 1, 1), orange(1, 128.0f / 255.0f, 0, 1);
    const std::vector<Case> cases = {
        {"#FF8000", orange},   {"ff8000", orange},       {" \t#ff8000 ", orange},   {"#fff", white},
        {"#ff8000ff", white},  {"TRANSPARENT", std::nullopt}, {"", std::nullopt}, {"None", std::nullopt},
        {" none", white},      {"Black", RGBAColor(0, 0, 0, 1)}, {"white", white},  {"ff80zz", white},
    };
    for (const Case& c : cases) {
        Descriptor::Canvas canvas(10, 10, 300, "sRGB", c.text);
        EXPECT_EQ(canvas.backgroundColor(), c.expected) << "'" << c.text << "'";
    }
    EXPECT_FALSE(Descriptor::hexColor("#ff8000\n"));
}

TEST(TemplateDescriptor, OnlyTheExactProfileNameSelectsDisplayP3)
{
    EXPECT_EQ(Descriptor::Canvas(1, 1, 300, "displayP3").colorProfile(), ColorProfile::displayP3());
    EXPECT_EQ(Descriptor::Canvas(1, 1, 300, "displayp3").colorProfile(), ColorProfile::sRGB());
}

TEST(TemplateDescriptor, ResolvedTextFallsBackThroughLanguages)
{
    using Text = Descriptor::LocalizedText;
    const Text romance(std::map<std::string, std::string>{{"it", "Ciao"}, {"fr", "Salut"}});
    EXPECT_EQ(romance.resolved({"de-DE", "en-US"}), "Salut");
    const Text both("Hallo", "Hello");
    EXPECT_EQ(both.resolved({"fr-FR"}), "Hello");
    EXPECT_EQ(both.resolved({"de-CH", "en"}), "Hallo");
    EXPECT_EQ(Text(std::map<std::string, std::string>{{"de", "Nur"}}).resolved({"fr"}), "Nur");
    EXPECT_EQ(Text().resolved({"de"}), "");
}

TEST(TemplateDescriptor, UnnamedLayerIsCalledPhoto)
{
    Descriptor::LayerSpec spec(Descriptor::LayerKindSpec::frame, {});
    EXPECT_EQ(spec.localizedName(), "Photo");
    spec.name = Descriptor::LocalizedText("Bild", "Picture");
    EXPECT_FALSE(spec.localizedName().empty());
    EXPECT_NE(spec.localizedName(), "Photo");
}
