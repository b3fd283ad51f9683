// The manifest and index are decoded as their text is parsed: the result and
// the refusals are those of decoding a parsed tree, at a fraction of its memory.
#include "PackageTestSupport.h"

#include "Core/IO/PackageManifest.h"
#include "Core/Support/Json.h"
#include "Core/Support/JsonStream.h"

#include <cmath>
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
        // Members no record reads change nothing, wherever they are.
        {"unknown members everywhere", [&](std::string t) {
             return edited(t, [&](Json& m) {
                 const Json junk = {{"zz", Json::array({1, {{"a", Json::array({2})}}})}};
                 for (Json* at : {&m, &m["canvas"], &m["canvas"]["size"], &m["layers"][0], &m["layers"][0]["kind"],
                                  &saved.paintGrid(m), &saved.paintGrid(m)["tiles"][0], &m["selectedLayerIDs"][0],
                                  &m["guides"][0], &m["selection"]["bounds"], &m["savedSelections"][0]})
                     at->update(junk);
             });
         }},
        {"profile from ICC data", [](std::string t) { return edited(t, [](Json& m) { m["canvas"]["profile"] = {{"icc", {{"_0", "AAEC"}}}}; }); }},
        {"adjustment layer", [](std::string t) {
             return edited(t, [](Json& m) { m["layers"][0]["kind"] = {{"adjustment", {{"_0", {{"typeID", "a.b"}, {"version", 1}, {"payload", "e30="}}}}}}; });
         }},
        {"extension record", [](std::string t) {
             return edited(t, [](Json& m) { m["layers"][0]["extensions"]["x.y"] = {{"typeID", "x.y"}, {"version", 2}, {"payload", "e30="}}; });
         }},
        {"pixel kind with members", [](std::string t) { return edited(t, [](Json& m) { m["layers"][0]["kind"] = {{"pixel", {{"a", 1}}}}; }); }},
        {"opacity an array", [](std::string t) { return edited(t, [](Json& m) { m["layers"][0]["opacity"] = {1, {{"a", 2}}}; }); }},
        {"guide axis unknown", [](std::string t) { return edited(t, [](Json& m) { m["guides"][0]["axis"] = "diagonal"; }); }},
        {"guides an object", [](std::string t) { return edited(t, [](Json& m) { m["guides"] = Json::object(); }); }},
        {"selected layer id nonsense", [](std::string t) { return edited(t, [](Json& m) { m["selectedLayerIDs"].push_back({{"raw", "x"}}); }); }},
        {"selected layers missing", [](std::string t) { return edited(t, [](Json& m) { m.erase("selectedLayerIDs"); }); }},
        {"selected layers repeated, first broken", [](std::string t) { return replacedOnce(t, "\"selectedLayerIDs\":[", "\"selectedLayerIDs\":[7],\"selectedLayerIDs\":["); }},
        {"guides repeated, last broken", [](std::string t) { return t.substr(0, t.rfind('}')) + ",\"guides\":[{\"id\":1}]}"; }},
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
    EXPECT_GE(refused, 18);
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

TEST(ManifestDecoding, OnlyTheGuidesADocumentKeepsAreHeld)
{
    const SavedTexts saved;
    const auto guide = [](int i, double position) {
        return Json{{"id", uuidString(QUuid::fromString(QString::asprintf("{%08X-0000-4000-8000-000000000000}", i)))},
                    {"axis", "vertical"},
                    {"position", position}};
    };
    struct Case {
        const char* name;
        std::function<Json()> guides;
        std::string kept;  // positions of the kept guides, or "refused"
    };
    const auto many = [&](int count, const std::function<void(Json&)>& more) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) list.push_back(guide(i, i));
        more(list);
        return list;
    };
    const std::vector<Case> cases = {
        {"out of range and repeated dropped",
         [&] { return Json::array({guide(1, 5), guide(2, 1200000.5), guide(1, 6), guide(3, -1200000)}); }, "5 -1200000"},
        {"first 10000 kept", [&] { return many(10001, [](Json&) {}); }, "0 … 9999"},
        {"dropped ones do not count", [&] { return many(10000, [&](Json& l) { l.insert(l.begin(), guide(20000, 1e9)); }); }, "0 … 9999"},
        {"damaged guide beyond the cap still refuses",
         [&] { return many(10001, [](Json& l) { l.push_back({{"id", "x"}, {"axis", "vertical"}, {"position", 1}}); }); }, "refused"},
    };
    for (const Case& c : cases) {
        const std::string text = edited(saved.manifest, [&](Json& m) { m["guides"] = c.guides(); });
        std::string kept;
        try {
            const Manifest m = decodeManifest(text, [](const Json&) {});
            ASSERT_TRUE(m.guides) << c.name;
            if (m.guides->size() > 2)
                kept = std::to_string(std::lround(m.guides->front().position)) + " … "
                       + std::to_string(std::lround(m.guides->back().position))
                       + (m.guides->size() == 10000 ? "" : " (" + std::to_string(m.guides->size()) + ")");
            else
                for (const Guide& g : *m.guides) kept += (kept.empty() ? "" : " ") + std::to_string(std::lround(g.position));
        } catch (const DecodingError&) {
            kept = "refused";
        }
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

TEST(ManifestDecoding, NestingIsRefusedBeyondWhatTheDeepestLayerTreeNeeds)
{
    const SavedTexts saved;
    // The deepest group nesting the layer decoder takes, with a payload in the
    // innermost layer's kind: the deepest manifest there can be.
    const auto groups = [](int depth) {
        const Json payload = {{"typeID", "a.b"}, {"version", 1}, {"payload", "e30="}};
        Json node = Json::object();
        node["id"] = {{"raw", uuidString(QUuid::createUuid())}};
        node["name"] = "Inner";
        node["kind"]["content"]["_0"] = payload;
        for (int i = 0; i < depth; ++i) {
            Json group = Json::object();
            group["id"] = {{"raw", uuidString(QUuid::createUuid())}};
            group["name"] = "G";
            group["kind"]["group"]["isExpanded"] = false;
            group["kind"]["group"]["children"] = Json::array();
            group["kind"]["group"]["children"].push_back(std::move(node));
            node = std::move(group);
        }
        return node;
    };
    const auto arrays = [](std::size_t count) { return std::string(count, '[') + std::string(count, ']'); };
    const auto decodes = [](const std::string& text) {
        try {
            decodeManifest(text, [](const Json&) {});
            return true;
        } catch (const DecodingError&) {
            return false;
        }
    };
    const std::string deepest = edited(saved.manifest, [&](Json& m) { m["layers"] = Json::array({groups(maxDecodedGroupDepth)}); });
    EXPECT_TRUE(decodes(deepest));
    EXPECT_FALSE(decodes(edited(saved.manifest, [&](Json& m) { m["layers"] = Json::array({groups(maxDecodedGroupDepth + 1)}); })));
    // The manifest's own object is the first level, an index entry the second.
    const std::string head = saved.manifest.substr(0, saved.manifest.rfind('}'));
    EXPECT_TRUE(decodes(head + ",\"zz\":" + arrays(maxManifestNesting - 1) + "}"));
    EXPECT_FALSE(decodes(head + ",\"zz\":" + arrays(maxManifestNesting) + "}"));
    const auto indexWith = [&](std::size_t count) {
        return replacedOnce(saved.index, "\"codec\"", "\"zz\":" + arrays(count) + ",\"codec\"");
    };
    EXPECT_EQ(decodeIndex(std::string_view(indexWith(maxManifestNesting - 2))), decodeIndex(json::parse(saved.index)));
    EXPECT_THROW(decodeIndex(std::string_view(indexWith(maxManifestNesting - 1))), DecodingError);
}

TEST(ManifestDecoding, EveryMemberTheWriterWritesIsRead)
{
    // Anything the writer writes but the decoding skipped would be lost on
    // every open, whatever its value.
    struct StreamNone final : json::StreamConsumer {
        bool streams(const json::Path&, bool) override { return false; }
        void take(const json::Path&, const json::PathStep&, Json&&) override {}
    };
    const SavedTexts saved;
    StreamNone none;
    EXPECT_EQ(json::dump(json::parseStreaming(saved.manifest, none, &manifestShape())), json::dump(json::parse(saved.manifest)));
    EXPECT_EQ(json::dump(json::parseStreaming(saved.index, none, &indexShape())), json::dump(json::parse(saved.index)));
}
