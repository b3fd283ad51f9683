#include "Features/Effects/Import/Internal/ForeignText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tavrin::effects {
namespace {

TEST(ForeignText, FillsPlaceholdersWithoutALocale)
{
    // A locale with a decimal comma must not reach the sentences.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        const char* format;
        std::initializer_list<foreigntext::Arg> args;
        std::string expected;
    };
    const Case cases[] = {
        {"%@ and %lld", {std::string("a"), 7LL}, "a and 7"},
        {"%2$.1f of %1$@", {std::string("RGBC"), 2.25001}, "2.3 of RGBC"},
        {"%1$lld points, %2$lld grid, %1$lld again", {17LL, 33LL}, "17 points, 33 grid, 17 again"},
        {"%1$.0f°, %2$.0f°", {-30.0, 359.6}, "-30°, 360°"},
        {"%.3f to %.3f", {0.0, 1.5}, "0.000 to 1.500"},
        {"100%% sure %@", {std::string("x")}, "100% sure x"},
        {"missing %2$@ stays", {std::string("x")}, "missing %2$@ stays"},
        {"unknown %q stays", {std::string("x")}, "unknown %q stays"},
        {"100% plain", {}, "100% plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(foreigntext::format(c.format, c.args), c.expected) << c.format;
    std::setlocale(LC_NUMERIC, previous.c_str());
}

} // namespace
} // namespace tavrin::effects
