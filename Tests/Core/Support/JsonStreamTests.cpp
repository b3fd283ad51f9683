// Parsing with chosen containers handed over element by element.
#include "Core/Support/JsonStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavrin::core;

TEST(JsonStream, ElementsOfStreamedContainersAreHandedOverAndLeftOut)
{
    struct Collect final : json::StreamConsumer {
        std::vector<std::string> asked;
        std::vector<std::string> taken;
        bool streams(const json::Path& p, bool isArray) override
        {
            std::string name;
            for (const auto& s : p) name += s.isIndex ? "[" + std::to_string(s.index) + "]" : "." + s.key;
            asked.push_back(name + (isArray ? "[]" : "{}"));
            return p.size() == 1 && p[0].key == "list";
        }
        void take(const json::Path&, const json::PathStep& at, Json&& element) override
        {
            taken.push_back(std::to_string(at.index) + "=" + json::dump(element));
        }
    } collect;
    const Json rest = json::parseStreaming(R"({"a":{"b":[1]},"list":[{"x":[2]},3,[4]],"a":5})", collect);
    EXPECT_EQ(json::dump(rest), R"({"a":5,"list":[]})");
    EXPECT_EQ(collect.asked, (std::vector<std::string>{"{}", ".a{}", ".a.b[]", ".list[]"}));
    EXPECT_EQ(collect.taken, (std::vector<std::string>{"0={\"x\":[2]}", "1=3", "2=[4]"}));

    // Anything the plain parse refuses is refused with the same message.
    for (const std::string text : {"", "{", "[1,]", "{\"a\":1} 2", "{'a':1}", "[1e999999]"}) {
        std::string plain, streamed;
        try {
            json::parse(text);
        } catch (const DecodingError& e) {
            plain = e.what();
        }
        try {
            json::parseStreaming(text, collect);
        } catch (const DecodingError& e) {
            streamed = e.what();
        }
        EXPECT_FALSE(plain.empty()) << text;
        EXPECT_EQ(plain, streamed) << text;
    }
}

namespace {

struct StreamNothing final : json::StreamConsumer {
    bool streams(const json::Path&, bool) override { return false; }
    void take(const json::Path&, const json::PathStep&, Json&&) override {}
};

} // namespace

TEST(JsonStream, MembersNobodyReadsAreSkippedWhileContainersKeepTheirType)
{
    // {"keep": [{"a": scalar}], "map": {*: scalar}, "flat": scalar}
    json::Shape scalar, record, list, map, root;
    record.member("a", &scalar);
    list.elements(&record);
    map.anyMember(&scalar);
    root.member("keep", &list).member("map", &map).member("flat", &scalar);

    struct Case {
        const char* text;
        const char* result;
    };
    const std::vector<Case> cases = {
        {R"({"keep":[{"a":1,"b":[1,2]}],"other":{"x":[[[]]]}})", R"({"keep":[{"a":1}]})"},
        {R"({"map":{"x":1,"y":[2]},"flat":3})", R"({"flat":3,"map":{"x":1,"y":[]}})"},
        // A container where a scalar is read keeps its type but nothing else.
        {R"({"flat":{"deep":{"deeper":1}},"keep":[{"a":[1,{"b":2}]}]})", R"({"flat":{},"keep":[{"a":[]}]})"},
        // A list read as a record, and a record read as a list.
        {R"({"keep":{"a":1},"map":[1,2]})", R"({"keep":{},"map":[]})"},
        // A repeated key still keeps its last value.
        {R"({"flat":1,"skip":2,"flat":[3]})", R"({"flat":[]})"},
    };
    for (const Case& c : cases) {
        StreamNothing nothing;
        EXPECT_EQ(json::dump(json::parseStreaming(c.text, nothing, &root)), c.result) << c.text;
    }

    // Streamed elements are skipped inside too, and keep their positions.
    struct Positions final : json::StreamConsumer {
        std::vector<std::string> taken;
        bool streams(const json::Path& p, bool isArray) override { return p.size() == 1 && isArray; }
        void take(const json::Path&, const json::PathStep& at, Json&& element) override
        {
            taken.push_back(std::to_string(at.index) + "=" + json::dump(element));
        }
    } positions;
    json::Shape onlyA, listOfA, top;
    onlyA.member("a", &scalar);
    listOfA.elements(&onlyA);
    top.member("list", &listOfA);
    json::parseStreaming(R"({"list":[{"a":1,"z":[9]},{"z":{}},{"a":3}]})", positions, &top);
    EXPECT_EQ(positions.taken, (std::vector<std::string>{"0={\"a\":1}", "1={}", "2={\"a\":3}"}));
}

TEST(JsonStream, NestingBeyondTheLimitIsRefusedSkippedOrNot)
{
    json::Shape root;
    root.member("kept", json::Shape::whole());
    constexpr std::size_t limit = 40;
    const auto nested = [](const char* key, std::size_t depth, bool objects) {
        // The outer object counts as the first level.
        std::string text = std::string("{\"") + key + "\":";
        for (std::size_t i = 1; i < depth; ++i) text += objects ? "{\"a\":" : "[";
        text += "0";
        for (std::size_t i = 1; i < depth; ++i) text += objects ? "}" : "]";
        return text + "}";
    };
    struct Case {
        const char* key;
        std::size_t depth;
        bool objects;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"kept", limit, false, false},   {"kept", limit + 1, false, true},   {"kept", limit, true, false},
        {"kept", limit + 1, true, true}, {"skipped", limit, false, false},   {"skipped", limit + 1, false, true},
        {"skipped", limit, true, false}, {"skipped", limit + 1, true, true},
    };
    for (const Case& c : cases) {
        StreamNothing nothing;
        const std::string text = nested(c.key, c.depth, c.objects);
        bool refused = false;
        try {
            json::parseStreaming(text, nothing, &root, limit);
        } catch (const DecodingError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.key << " " << c.depth << (c.objects ? " objects" : " arrays");
    }
    // Far beyond the limit the refusal comes at the limit: nothing is built.
    StreamNothing nothing;
    EXPECT_THROW(json::parseStreaming(nested("skipped", 3000000, false), nothing, &root, limit), DecodingError);
}
