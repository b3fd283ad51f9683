// The manifest and index are decoded as their text is parsed: the result and
// the refusals are those of decoding a parsed tree, at a fraction of its memory.
#include "PackageTestSupport.h"

#include "Core/IO/PackageManifest.h"
#include "Core/Support/Json.h"

#include <functional>
#include <string>

using namespace tavrin::core;
using namespace tavrin::core::testing;
using namespace tavrin::core::TavdocFormat;

namespace {

struct TextCase {
    const char* name;
    std::function<std::string(std::string)> change;
};

std::string edited(const std::string& text, const std::function<void(Json&)>& edit)
{
    Json j = json::parse(text);
    edit(j);
    return json::dump(j);
}

std::string replacedOnce(std::string text, const std::string& what, const std::string& with)
{
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

/// Either the decoded value in its coded form, or "refused".
template <typename Decode>
std::string outcome(const Decode& decode)
{
    try {
        return decode();
    } catch (const DecodingError&) {
        return "refused";
    }
}

/// A saved package of every stored part: its manifest and index texts.
struct SavedTexts {
    ScratchFolder folder;
    std::string manifest;
    std::string index;
    std::string layerKey;
    std::string tileKey;

    SavedTexts()
    {
        const DocumentState doc = richDocument();
        TavdocFormat::write(doc, folder / "Rich.tavdoc");
        manifest = readBytes(folder / "Rich.tavdoc" / "manifest.json");
        index = readBytes(folder / "Rich.tavdoc" / "index.json");
        const Json m = json::parse(manifest);
        for (const auto& [key, pixels] : m["pixels"].items())
            if (pixels.contains("color") && !pixels["color"]["tiles"].empty()) layerKey = key;
        tileKey = json::parse(index).begin().key();
    }

    Json& paintGrid(Json& m) const { return m["pixels"][layerKey]["color"]; }
};

} // namespace

TEST(ManifestDecoding, StreamedManifestEqualsTheDecodedTree)
{
    const SavedTexts saved;
    ASSERT_FALSE(saved.layerKey.empty());
    const std::vector<TextCase> cases = {
        {"as saved", [](std::string t) { return t; }},
        {"tile x not whole", [&](std::string t) { return edited(t, [&](Json& m) { saved.paintGrid(m)["tiles"][0]["x"] = 2.5; }); }},
        {"tile id nonsense", [&](std::string t) { return edited(t, [&](Json& m) { saved.paintGrid(m)["tiles"][0]["tile"] = "x"; }); }},
        {"tile entry no object", [&](std::string t) { return edited(t, [&](Json& m) { saved.paintGrid(m)["tiles"][0] = 5; }); }},
        {"selection solid text", [](std::string t) { return edited(t, [](Json& m) { m["selection"]["mask"]["tiles"].push_back({{"x", 9}, {"y", 9}, {"solid", "a"}}); }); }},
        {"saved selection entry bad", [](std::string t) { return edited(t, [](Json& m) { m["savedSelections"][0]["mask"]["tiles"][0]["y"] = true; }); }},
        {"tiles an object", [&](std::string t) { return edited(t, [&](Json& m) { saved.paintGrid(m)["tiles"] = Json::object(); }); }},
        {"tiles missing", [&](std::string t) { return edited(t, [&](Json& m) { saved.paintGrid(m).erase("tiles"); }); }},
        {"pixels an array", [](std::string t) { return edited(t, [](Json& m) { m["pixels"] = Json::array(); }); }},
        {"savedSelections an object", [](std::string t) { return edited(t, [](Json& m) { m["savedSelections"] = Json::object({{"0", Json::object()}}); }); }},
        {"selection null", [](std::string t) { return edited(t, [](Json& m) { m["selection"] = nullptr; }); }},
        {"no formatVersion", [](std::string t) { return edited(t, [](Json& m) { m.erase("formatVersion"); }); }},
        {"root an array", [](std::string) { return std::string("[1,2]"); }},
        {"trailing text", [](std::string t) { return t + " x"; }},
        {"cut in a tile list", [](std::string t) { return t.substr(0, t.find("\"tiles\":[") + 20); }},
        // A repeated key keeps its last value in both: the earlier, broken one never counts.
        {"grid repeated, first broken", [&](std::string t) {
             return replacedOnce(t, "\"pixels\":{", "\"pixels\":{\"" + saved.layerKey + "\":{\"color\":{\"fill\":[0,0,0,0],\"format\":0,\"tiles\":[{\"x\":0.5,\"y\":0}]}},");
         }},
        {"tile list repeated", [](std::string t) { return replacedOnce(t, "\"tiles\":[", "\"tiles\":[{\"solid\":[1,1,1,1],\"x\":9,\"y\":9}],\"tiles\":["); }},
        {"tile list repeated, first broken", [](std::string t) { return replacedOnce(t, "\"tiles\":[", "\"tiles\":[7],\"tiles\":["); }},
        {"tile list repeated, last broken", [](std::string t) { return replacedOnce(t, "\"tiles\":[", "\"tiles\":[{\"x\":1,\"y\":1}],\"tiles\":[7,"); }},
    };
    int refused = 0;
    for (const TextCase& c : cases) {
        const std::string text = c.change(saved.manifest);
        const std::string tree = outcome([&] { return json::dump(Json(json::parse(text).get<Manifest>())); });
        const std::string streamed =
            outcome([&] { return json::dump(Json(decodeManifest(text, [](const Json&) {}))); });
        EXPECT_EQ(tree, streamed) << c.name;
        refused += tree == "refused";
    }
    EXPECT_GE(refused, 12);
}

TEST(ManifestDecoding, VersionIsCheckedBeforeAnyOtherPartCanFail)
{
    const SavedTexts saved;
    struct Newer {
        std::int64_t version;
    };
    const std::string text = edited(saved.manifest, [&](Json& m) {
        m["formatVersion"] = 99;
        saved.paintGrid(m)["tiles"][0]["x"] = "left";
        m["canvas"] = 3;
    });
    try {
        decodeManifest(text, [](const Json& v) { throw Newer{v.get<std::int64_t>()}; });
        ADD_FAILURE() << "the version check was not reached";
    } catch (const Newer& newer) {
        EXPECT_EQ(newer.version, 99);
    }
    // Absent, it is seen as null.
    bool sawNull = false;
    EXPECT_THROW(decodeManifest(edited(text, [](Json& m) { m.erase("formatVersion"); }),
                                [&](const Json& v) { sawNull = v.is_null(); }),
                 DecodingError);
    EXPECT_TRUE(sawNull);
}

TEST(ManifestDecoding, StreamedIndexEqualsTheDecodedTree)
{
    const SavedTexts saved;
    const std::string& key = saved.tileKey;
    const std::vector<TextCase> cases = {
        {"as saved", [](std::string t) { return t; }},
        {"offset as text", [&](std::string t) { return edited(t, [&](Json& i) { i[key]["offset"] = "8"; }); }},
        {"entry no object", [&](std::string t) { return edited(t, [&](Json& i) { i[key] = Json::array(); }); }},
        {"codec missing", [&](std::string t) { return edited(t, [&](Json& i) { i[key].erase("codec"); }); }},
        {"root an array", [](std::string) { return std::string("[]"); }},
        {"empty", [](std::string) { return std::string("{}"); }},
        {"not JSON", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"repeated key, first broken", [&](std::string t) { return replacedOnce(t, "{", "{\"" + key + "\":{\"offset\":true},"); }},
        {"repeated key, last broken", [&](std::string t) { return t.substr(0, t.size() - 1) + ",\"" + key + "\":1}"; }},
    };
    for (const TextCase& c : cases) {
        const std::string text = c.change(saved.index);
        const std::string tree = outcome([&] { return json::dump(encodeIndex(decodeIndex(json::parse(text)))); });
        const std::string streamed = outcome([&] { return json::dump(encodeIndex(decodeIndex(std::string_view(text)))); });
        EXPECT_EQ(tree, streamed) << c.name;
    }
}

TEST(ManifestDecoding, LargeIndexCostsASmallMultipleOfItsText)
{
    // 100,000 entries, about 13 MB of text.
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
        char entry[200];
        std::snprintf(entry, sizeof entry,
                      "%s\"%08X-0000-4000-8000-%012X\":{\"codec\":\"lz4\",\"format\":0,\"length\":%d,\"offset\":%d,"
                      "\"segment\":\"%08d.seg\"}",
                      i ? "," : "", i, i * 7, 1000 + i % 97, 8 + i * 1000, i / 4000);
        text += entry;
    }
    text += "}";
    std::size_t count = 0;
    const std::int64_t peak = peakBytesOf([&] { count = decodeIndex(std::string_view(text)).size(); });
    EXPECT_EQ(count, 100000u);
    if (!memoryIsMeasurable()) return;
    // A parsed tree of it alone takes nearly five times the text.
    EXPECT_LT(peak, std::int64_t(text.size()) * 5 / 2) << "text " << text.size() << " bytes";
}
