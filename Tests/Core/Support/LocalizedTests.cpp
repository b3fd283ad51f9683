#include "Core/Support/CoreStrings.h"
#include "Core/Support/Localized.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace tavrin::core;

TEST(Localized, MissingTableOrKeyGivesTheEnglishDefault)
{
    EXPECT_EQ(localized("NoSuchTable", "some.key", "Some text"), "Some text");
    EXPECT_EQ(localized("Core", "no.such.key", "Fallback \u201C%@\u201D"), "Fallback \u201C%@\u201D");
    EXPECT_EQ(CoreStrings::s("no.such.key", "100% sure"), "100% sure");
}

struct FormatCase {
    const char* format;
    std::string expected;
};

TEST(Formatted, SubstitutesDirectivesInOrder)
{
    const FormatCase cases[] = {
        {"Layer %@ has %lld tiles", "Layer Ebene 1 has 42 tiles"},
        {"%2$lld before %1$@", "42 before Ebene 1"},
        {"100%% of %@", "100% of Ebene 1"},
        {"%@%d%@", "Ebene 142%@"},                // the third has no argument
        {"trailing %", "trailing %"},             // a lone percent stays
        {"%x is unknown", "%x is unknown"},       // unknown directives stay literal
        {"no directives", "no directives"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatted(c.format, {std::string("Ebene 1"), 42}), c.expected) << c.format;
}

TEST(Formatted, DirectiveWithoutArgumentIsKeptLiterally)
{
    EXPECT_EQ(formatted("%@ and %@", {"one"}), "one and %@");
    EXPECT_EQ(formatted("%3$@", {"one"}), "%3$@");
}

TEST(Formatted, PercentInsideAnArgumentIsNotReadAgain)
{
    EXPECT_EQ(formatted("Pattern \u201C%@\u201D", {"100% Grau %@ %lld %%"}), "Pattern \u201C100% Grau %@ %lld %%\u201D");
}

TEST(Formatted, AcceptsEveryArgumentKind)
{
    const std::string owned = "s";
    const std::string_view view = "v";
    EXPECT_EQ(formatted("%@%@%@%lld%lld%d", {owned, view, "c", LLONG_MIN, ULLONG_MAX, -3}),
              "svc-922337203685477580818446744073709551615-3");
    EXPECT_EQ(formatted("%@", {7}), "7");
}

TEST(CoreStrings, LaterResolutionKeepsKeyDefaultAndArguments)
{
    const LocalizedString title = CoreStrings::r("history.rename", "Rename \u201C%@\u201D", {"100%"});
    EXPECT_EQ(title.table(), "Core");
    EXPECT_EQ(title.key(), "history.rename");
    EXPECT_EQ(title.resolved(), "Rename \u201C100%\u201D");
    EXPECT_EQ(CoreStrings::r("menu.fill", "Fill 100%").resolved(), "Fill 100%");
    EXPECT_EQ(title, CoreStrings::r("history.rename", "Rename \u201C%@\u201D", {"100%"}));
    EXPECT_NE(title, CoreStrings::r("history.rename", "Rename \u201C%@\u201D", {"50%"}));
    EXPECT_EQ(CoreStrings::s("x", "%lld steps", {5}), "5 steps");
}

TEST(Formatted, RealNumbersTakeTheirPrecision)
{
    const struct {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    } cases[] = {
        {"Range %1$.0f\u00B0 to %2$.0f\u00B0", {std::to_string(344.6), std::to_string(15.0)}, "Range 345\u00B0 to 15\u00B0"},
        {"%.2f", {std::to_string(0.125)}, "0.13"},
        {"%.0f", {std::to_string(-0.4)}, "0"},
        {"%.1f", {7}, "7.0"},
        {"%.0f", {"not a number"}, "not a number"},
        {"%.0f and %.0f", {"2.5"}, "3 and %.0f"},
        {"%.f", {"1"}, "%.f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatted(c.format, std::span<const FormatArg>(c.args)), c.expected) << c.format;
}
