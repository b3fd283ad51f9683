#include "Core/Actions/ForeignAutomaticLayerNames.h"
#include "ForeignStepBuilders.h"

#include <gtest/gtest.h>

using namespace tavrin::core;
using namespace tavrin::core::foreignsteps;
namespace Names = ForeignAutomaticLayerNames;
using Obstacle = Names::BindingObstacle;

namespace {

ForeignStep readingGroupMake() { return make("layerSection"); }

/// A step that calls two layers by name in one reference.
ForeignStep readingLinkBoth(const std::string& a, const std::string& b)
{
    return withReference("linkSelectedLayers",
                         ForeignReference({{"Lyr ", Form::named(a)}, {"Lyr ", Form::named(b)}}));
}

} // namespace

TEST(ForeignLayerNameReading, BindsNamesToTheStepsThatMakeThem)
{
    struct Case {
        const char* what;
        std::vector<ForeignStep> steps;
        std::map<int, std::string> names;
        std::set<std::string> open;
        std::map<std::string, Obstacle> obstacles;
    };
    const std::vector<Case> cases{
        {"no automatic name", {make("Lyr "), selectLayer("Portrait")}, {}, {}, {}},
        {"one pixel layer made, then selected", {make("Lyr "), selectLayer("Layer 1")}, {{0, "Layer 1"}}, {},
         {{"Layer 1", Obstacle::bound}}},
        {"only the second number used: the single producer binds it",
         {make("Lyr "), selectLayer("Layer 2")}, {{0, "Layer 2"}}, {}, {{"Layer 2", Obstacle::bound}}},
        {"two names whose only earlier producer is one step",
         {make("Lyr "), selectLayer("Layer 1"), selectLayer("Layer 2")}, {}, {"Layer 1", "Layer 2"},
         {{"Layer 1", Obstacle::noKindWithThatCount}, {"Layer 2", Obstacle::noKindWithThatCount}}},
        {"two pixel layers bind in order",
         {make("Lyr "), make("Lyr "), selectLayer("Layer 2"), selectLayer("Layer 1")},
         {{0, "Layer 1"}, {1, "Layer 2"}}, {}, {{"Layer 1", Obstacle::bound}, {"Layer 2", Obstacle::bound}}},
        {"numbered copy name stays open",
         {make("Lyr "), onCurrent("duplicate"), selectLayer("Layer 1 copy 2")}, {}, {"Layer 1 copy 2"},
         {{"Layer 1 copy 2", Obstacle::copyName}}},
        {"a name some step assigns is never open, even after its first use",
         {make("Lyr "), selectLayer("Layer 1"), rename("Layer 1")}, {}, {}, {}},
        {"a made layer that names itself is no producer",
         {make("Lyr ", std::nullopt, "Layer 1"), selectLayer("Layer 1")}, {}, {}, {}},
        {"group names that skip a number are not conclusive",
         {readingGroupMake(), readingGroupMake(), selectLayer("Group 1"), selectLayer("Group 3")}, {},
         {"Group 1", "Group 3"},
         {{"Group 1", Obstacle::groupNamesNotConclusive}, {"Group 3", Obstacle::groupNamesNotConclusive}}},
        {"conclusive group names bind in order",
         {readingGroupMake(), readingGroupMake(), selectLayer("Group 1"), selectLayer("Group 2")},
         {{0, "Group 1"}, {1, "Group 2"}}, {}, {{"Group 1", Obstacle::bound}, {"Group 2", Obstacle::bound}}},
        {"an ungroup between the first group and the last first use",
         {readingGroupMake(), readingGroupMake(), selectLayer("Group 1"), bare("ungroup"), selectLayer("Group 2")},
         {}, {"Group 1", "Group 2"},
         {{"Group 1", Obstacle::groupNamesNotConclusive}, {"Group 2", Obstacle::groupNamesNotConclusive}}},
        {"order rule binds names without proven kind",
         {make("AdjL", "BanW"), make("contentLayer", "solidColorLayer"),
          readingLinkBoth("Black & White 1", "Color Fill 1")},
         {{0, "Black & White 1"}, {1, "Color Fill 1"}}, {}, {}},
        {"a move between the first producer and the last mention stops the order rule",
         {make("AdjL", "BanW"), make("contentLayer", "solidColorLayer"), onCurrent("move"),
          readingLinkBoth("Black & White 1", "Color Fill 1")},
         {}, {"Black & White 1", "Color Fill 1"},
         {{"Black & White 1", Obstacle::wordGroupSizeNotUnique}, {"Color Fill 1", Obstacle::wordGroupSizeNotUnique}}},
        {"proven kinds bind where the group sizes clash",
         {make("Lyr "), make("AdjL", "Crvs"), selectLayer("Layer 1"), selectLayer("Curves 1")},
         {{0, "Layer 1"}, {1, "Curves 1"}}, {}, {}},
        {"two kinds with one step each: the word-kind rule still binds",
         {make("Lyr "), onCurrent("duplicate"), selectLayer("Layer 1")}, {{0, "Layer 1"}}, {},
         {{"Layer 1", Obstacle::bound}}},
        {"Levels and Tonwertkorrektur share one kind",
         {make("AdjL", "Lvls"), make("AdjL", "Lvls"), selectLayer("Levels 1"), selectLayer("Tonwertkorrektur 1")},
         {}, {"Levels 1", "Tonwertkorrektur 1"}, {}},
        {"a pixel word without a pixel layer made", {make("AdjL", "Crvs"), selectLayer("Ebene 3")}, {},
         {"Ebene 3"}, {{"Ebene 3", Obstacle::pixelWord}}},
        {"disabled producers produce nothing", {disabled(make("Lyr ")), selectLayer("Layer 1")}, {}, {"Layer 1"},
         {{"Layer 1", Obstacle::pixelWord}}},
        {"a layer made after the first use", {selectLayer("Layer 1"), make("Lyr ")}, {}, {"Layer 1"},
         {{"Layer 1", Obstacle::creationAfterFirstUse}}},
    };
    for (const Case& c : cases) {
        const ForeignAction action = actionOf(c.steps);
        const Names::Reading reading = Names::read(action);
        EXPECT_EQ(reading.names, c.names) << c.what;
        EXPECT_EQ(reading.openAutomaticNames, c.open) << c.what;
        EXPECT_EQ(reading.namesAnAutomaticLayer, !c.open.empty()) << c.what;
        const Names::Diagnosis diagnosis = Names::diagnose(action);
        for (const auto& [name, obstacle] : c.obstacles) {
            const auto it = diagnosis.obstacles.find(name);
            ASSERT_NE(it, diagnosis.obstacles.end()) << c.what << ": " << name;
            EXPECT_EQ(Names::rawValue(it->second), Names::rawValue(obstacle)) << c.what << ": " << name;
        }
        if (c.open.empty() && c.names.empty()) {
            EXPECT_TRUE(diagnosis.obstacles.empty()) << c.what;
        }
    }
}

TEST(ForeignLayerNameReading, AdjustmentLayersNeverCalledByNameAreListed)
{
    const auto reading = Names::read(actionOf({make("AdjL", "Crvs"), make("AdjL", "Lvls"), selectLayer("Curves 1")}));
    EXPECT_EQ(reading.names, (std::map<int, std::string>{{0, "Curves 1"}}));
    EXPECT_EQ(reading.unnamedAdjustmentSteps, std::set<int>{1});
}

TEST(ForeignLayerNameReading, CopyRuleNeedsTheSourceNamedBeforeTheCopy)
{
    struct Case {
        const char* what;
        std::vector<ForeignStep> steps;
        std::map<int, std::string> copyNames;
    };
    const std::vector<Case> cases{
        {"source referred to first", {selectLayer("Background"), onCurrent("duplicate"), selectLayer("Background copy")},
         {{1, "Background copy"}}},
        {"source named only after the copy", {onCurrent("duplicate"), selectLayer("Background"),
                                              selectLayer("Background copy")}, {}},
        {"only producer a paste", {selectLayer("Background"), bare("paste"), selectLayer("Background copy")}, {}},
    };
    for (const Case& c : cases) {
        const ForeignAction action = actionOf(c.steps);
        EXPECT_EQ(Names::read(action).copyNames, c.copyNames) << c.what;
        EXPECT_EQ(Names::diagnose(action).openCopyNames, std::set<std::string>{"Background copy"}) << c.what;
    }
}

TEST(ForeignLayerNameReading, KindsOfSteps)
{
    EXPECT_EQ(Names::kind(make("Lyr ")), Names::pixelNameKind());
    EXPECT_EQ(Names::kind(make("AdjL", "Crvs")), "make/AdjL/Crvs");
    EXPECT_EQ(Names::kind(onCurrent("duplicate")), "duplicate");
    EXPECT_EQ(Names::kind(bare("make")), "make/\u2014/\u2014");
    EXPECT_TRUE(Names::canCarry("Curves", "make/AdjL/Lvls"));
    EXPECT_FALSE(Names::canCarry("Color Fill", "make/contentLayer/gradientLayer"));
    EXPECT_FALSE(Names::canCarry("Layer", "duplicate"));
    EXPECT_EQ(Names::provenKind("Tonwertkorrektur"), "make/AdjL/Lvls");
    EXPECT_EQ(Names::provenKind("Group"), std::nullopt);
    for (Obstacle obstacle : Names::allBindingObstacles)
        EXPECT_EQ(Names::bindingObstacleFromRawValue(Names::rawValue(obstacle)), obstacle);
    EXPECT_EQ(Names::bindingObstacleFromRawValue("Bound"), std::nullopt);
}

TEST(ForeignLayerNameReading, BlankNamesAreWhiteSpaceAndLineBreaksOnly)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"", true},          {" \t\r\n", true},     {"\u00a0\u2003", true}, {" \u2028 ", true},
        {" x ", false},      {"\x01", false},        {"\u00e9", false},      {" \u00a0Ebene", false},
    };
    for (const auto& [name, blank] : cases) EXPECT_EQ(Names::isBlankName(name), blank) << name;
}
