// The pattern a Photoshop step names, read from its descriptor, and the
// sentence that says whether the pattern library holds it.
#include "Features/Layers/Actions/ForeignPatternReference.h"

#include "Core/Extensibility/ForeignDescriptor.h"

#include <gtest/gtest.h>

namespace tavrin::layers {
namespace fprtest {

using core::ForeignObject;
using core::ForeignValue;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;
namespace Pattern = ForeignPatternReference;

ForeignValue pattern(Entries entries) { return ForeignValue::object(ForeignObject("Ptrn", std::move(entries))); }
ForeignValue named(const char* name, const char* identifier)
{
    return pattern({{"Nm  ", ForeignValue::text(name)}, {"Idnt", ForeignValue::text(identifier)}});
}
ForeignValue effect(ForeignValue ptrn) { return ForeignValue::object(ForeignObject("patternFill", {{"Ptrn", std::move(ptrn)}})); }

core::PatternResource resource(const char* name, const char* identifier)
{
    return core::PatternResource(core::Uuid::random(), name, identifier, 8, 8, "p.png");
}
core::PatternLibrary::Listing library(std::vector<core::PatternResource> patterns)
{
    core::PatternLibrary::Listing listing;
    listing.groups.push_back(core::PatternGroup(core::Uuid::random(), "Set", std::move(patterns), 0, false));
    return listing;
}

} // namespace fprtest

using namespace fprtest;

TEST(ForeignPatternReference, ReadsNameAndTrimmedIdentifier)
{
    struct Case {
        const char* label;
        ForeignObject object;
        std::optional<Pattern::Reading> expected;
    };
    const Case cases[] = {
        {"both", ForeignObject("x", {{"Ptrn", named("Bricks", " \n id-1\t\n")}}), Pattern::Reading{"Bricks", "id-1"}},
        {"identifier only", ForeignObject("x", {{"Ptrn", pattern({{"Idnt", ForeignValue::text("id-2")}})}}),
         Pattern::Reading{"", "id-2"}},
        {"neither", ForeignObject("x", {{"Ptrn", pattern({{"Nm  ", ForeignValue::integer(3)}})}}), std::nullopt},
        {"blank identifier", ForeignObject("x", {{"Ptrn", named("", "  ")}}), std::nullopt},
        {"not an object", ForeignObject("x", {{"Ptrn", ForeignValue::text("Bricks")}}), std::nullopt},
        {"absent", ForeignObject("x", {}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Pattern::read(&c.object), c.expected) << c.label;
    EXPECT_EQ(Pattern::read(nullptr), std::nullopt);
}

TEST(ForeignPatternReference, EffectsAreReadDirectlyBeforeInsideTheirEffectList)
{
    const ForeignObject both("T   ", {{"patternFill", effect(named("Direct", "d"))},
                                     {"Lefx", ForeignValue::object(ForeignObject(
                                                  "Lefx", {{"patternFill", effect(named("Inner", "i"))},
                                                           {"ebbl", effect(named("Texture", "t"))}}))}});
    EXPECT_EQ(Pattern::inPatternOverlay(both), (Pattern::Reading{"Direct", "d"}));
    EXPECT_EQ(Pattern::inStyleTexture(both), (Pattern::Reading{"Texture", "t"}));

    const ForeignObject unusableDirect(
        "T   ", {{"patternFill", effect(pattern({}))},
                 {"Lefx", ForeignValue::object(ForeignObject("Lefx", {{"patternFill", effect(named("Inner", "i"))}}))}});
    EXPECT_EQ(Pattern::inPatternOverlay(unusableDirect), (Pattern::Reading{"Inner", "i"}));
    EXPECT_EQ(Pattern::inStyleTexture(unusableDirect), std::nullopt);
}

TEST(ForeignPatternReference, TheSentenceSaysHowSurelyThePatternIsInTheLibrary)
{
    const auto full = library({resource("Bricks", "ID-1"), resource("Stone", ""), resource("Sand", "sand-id"),
                               resource("Grass", "g1")});
    auto twice = library({resource("Wood", "w1"), resource("wood", "w2"), resource(" Wood ", "")});
    core::PatternLibrary::Listing skippedOnly;
    skippedOnly.skipped.push_back("Set 2 could not be read");
    struct Case {
        const char* label;
        Pattern::Reading reading;
        core::PatternLibrary::Listing listing;
        std::string sentence;
    };
    const Case cases[] = {
        {"by identifier, any case", {"Other name", "id-1"}, full, "The pattern “Bricks” is in the pattern library."},
        {"by name, other identifier", {"Sand", "x"}, full,
         "Only the name of the pattern “Sand” matches an entry in the pattern library – its identifier is a different "
         "one, so it can be a different pattern."},
        {"by name, entry without identifier", {"stone", "x"}, full,
         "Only the name of the pattern “Stone” matches an entry in the pattern library; that entry carries no "
         "Photoshop identifier at all, so whether it is the same pattern cannot be established."},
        {"by name, step without identifier", {"Grass", ""}, full,
         "The step names the pattern “Grass” but no identifier; an entry of that name is in the pattern library, and "
         "whether it is the same pattern cannot be established from the file."},
        {"three of that name", {"Wood", "none-of-them"}, twice,
         "The pattern library holds 3 patterns called “Wood”. Only the name matches, and which of them is used depends "
         "on the order of the sets – it can be a different pattern."},
        {"missing", {" Marble ", "m"}, full, "The pattern “Marble” is not in the pattern library."},
        {"missing, unnamed", {"", "m"}, full, "The pattern “unnamed” is not in the pattern library."},
        {"missing, only skipped sets", {"Marble", "m"}, skippedOnly, "The pattern “Marble” is not in the pattern library."},
        {"empty library", {"Marble", "m"}, {},
         "The pattern “Marble” is not in the pattern library – no pattern set has been imported yet."},
        {"empty library, unnamed", {"", "m"}, {},
         "The pattern “unnamed” is not in the pattern library – no pattern set has been imported yet."},
    };
    for (const Case& c : cases) EXPECT_EQ(Pattern::sentence(c.reading, c.listing), c.sentence) << c.label;
}

TEST(ForeignPatternReference, AnIdentifierWithBlanksAroundIsFound)
{
    const ForeignObject step("x", {{"Ptrn", named("Renamed", "  ID-1 \n")}});
    const auto reading = Pattern::read(&step);
    ASSERT_TRUE(reading);
    EXPECT_EQ(Pattern::sentence(*reading, library({resource("Bricks", "id-1")})),
              "The pattern “Bricks” is in the pattern library.");
}

} // namespace tavrin::layers
