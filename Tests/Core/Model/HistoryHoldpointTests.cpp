#include "Core/Model/HistoryHoldpoint.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {
struct Holdpoints {
    std::vector<DocumentHoldpoint> list;
    std::optional<QUuid> current;

    DocumentHoldpoint add(std::optional<std::string> name = std::nullopt)
    {
        return appendHoldpoint(list, current, name, nullptr);
    }
};
} // namespace

TEST(DocumentHoldpoint, AddingAtTheLimitThrowsAndKeepsTheList)
{
    Holdpoints h;
    for (int i = 0; i < 100; ++i) h.add();
    auto current = h.current;
    try {
        h.add("one more");
        FAIL();
    } catch (const EditError& e) {
        EXPECT_EQ(e.kind(), EditError::Kind::tooLarge);
    }
    EXPECT_EQ(h.list.size(), 100u);
    EXPECT_EQ(h.current, current);
}

TEST(DocumentHoldpoint, EmptyNameMakesAnUnnamedHoldpointShownByNumber)
{
    Holdpoints h;
    h.add();
    auto second = h.add("");
    EXPECT_FALSE(second.name);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.displayName(), "Snapshot 2");
    EXPECT_EQ(h.current, second.id);
    EXPECT_EQ(DocumentHoldpoint::displayName(std::string("Mine"), 4), "Mine");
}

TEST(DocumentHoldpoint, NumbersFollowTheGreatestRemaining)
{
    for (auto [removeIndex, next] : {std::pair{2, 3}, std::pair{0, 4}}) {
        Holdpoints h;
        h.add(); h.add(); h.add();
        ASSERT_TRUE(removeHoldpoint(h.list, h.current, h.list[std::size_t(removeIndex)].id));
        EXPECT_EQ(nextHoldpointNumber(h.list), next);
    }
    EXPECT_EQ(nextHoldpointNumber({}), 1);
}

TEST(DocumentHoldpoint, FindingByNameAndByTrailingNumber)
{
    Holdpoints h;
    auto first = h.add("Before");
    auto named3 = h.add("Take 3");
    auto unnamed3 = h.add();
    auto again = h.add("Before");
    ASSERT_EQ(unnamed3.number, 3);
    EXPECT_EQ(findHoldpoint(h.list, "Snapshot 3")->id, unnamed3.id);
    EXPECT_EQ(findHoldpoint(h.list, "Schnappschuss 3")->id, unnamed3.id);
    EXPECT_EQ(findHoldpoint(h.list, "Take 3")->id, named3.id);
    EXPECT_EQ(findHoldpoint(h.list, "Before")->id, again.id) << "the later of two equal names";
    EXPECT_FALSE(findHoldpoint(h.list, "Snapshot 2")) << "holdpoint 2 has a name";
    EXPECT_FALSE(findHoldpoint(h.list, "Snapshot 0000000003"));
    EXPECT_EQ(findHoldpoint(h.list, first.id)->name, "Before");
    EXPECT_FALSE(findHoldpoint(h.list, QUuid::createUuid()));
}

TEST(DocumentHoldpoint, TrailingNumberTakesOnlyShortDecimalRuns)
{
    struct Case { const char* text; std::optional<std::int64_t> expected; };
    const Case cases[] = {
        {"Snapshot 12", 12},
        {"123456789", 123456789},
        {"x1234567890", std::nullopt},
        {"no digits", std::nullopt},
        {"", std::nullopt},
        {"Snapshot \xD9\xA3", std::nullopt},  // Arabic-Indic three: numeric, but not 0 … 9
        {"A\xE2\x85\xA0", std::nullopt},        // Roman numeral one
        {"x007", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(DocumentHoldpoint::trailingNumber(c.text), c.expected) << c.text;
}

TEST(DocumentHoldpoint, RenameAndRemoveReportUnknownIds)
{
    Holdpoints h;
    auto a = h.add("A");
    auto b = h.add("B");
    EXPECT_TRUE(renameHoldpoint(h.list, a.id, std::string("")));
    EXPECT_FALSE(h.list[0].name);
    EXPECT_EQ(h.current, b.id) << "renaming leaves the current holdpoint";
    EXPECT_FALSE(renameHoldpoint(h.list, QUuid::createUuid(), std::string("x")));
    EXPECT_FALSE(removeHoldpoint(h.list, h.current, QUuid::createUuid()));

    EXPECT_TRUE(removeHoldpoint(h.list, h.current, a.id));
    EXPECT_EQ(h.current, b.id);
    EXPECT_TRUE(removeHoldpoint(h.list, h.current, b.id));
    EXPECT_FALSE(h.current);
}

TEST(RecordedHoldpoint, CodedFormsUseTheKeyName)
{
    EXPECT_EQ(Json(RecordedHoldpoint{}).dump(), "{}");
    EXPECT_EQ(Json(RecordedHoldpoint{"x"}).dump(), R"({"name":"x"})");
    EXPECT_EQ(Json::object().get<RecordedHoldpoint>(), RecordedHoldpoint{});
    EXPECT_EQ(json::parse(R"({"name":"y"})").get<RecordedHoldpointRename>().name, "y");
    EXPECT_THROW(Json::object().get<RecordedHoldpointReference>(), DecodingError);
    EXPECT_THROW(Json::object().get<RecordedHoldpointRename>(), DecodingError);
    EXPECT_THROW(json::parse(R"({"name":3})").get<RecordedHoldpoint>(), DecodingError);
}
