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
