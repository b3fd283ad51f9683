#include "Core/Actions/RecordedAction.h"
#include "Core/Actions/RecordedStroke.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

using namespace tavrin::core;

namespace {

struct Radius {
    double radius = 0;
    std::string unit;
};
void to_json(Json& j, const Radius& v) { j = Json{{"radius", json::number(v.radius)}, {"unit", v.unit}}; }
void from_json(const Json& j, Radius& v)
{
    v.radius = json::dbl(j, "radius");
    v.unit = json::string(j, "unit");
}

RecordedStroke smallStroke()
{
    BrushStyleRef style;
    style.diameter = 12;
    PointerSample sample;
    sample.location = {0.5, 0.25};
    return RecordedStroke(style, RecordedTarget::activeLayer(), 7, StrokeCoordinateSpace::relativeToCanvas,
                          PixelSize{1000, 500}, false, {sample});
}

RecordedAction everyKindOfStep()
{
    std::vector<ActionStepEntry> steps;
    auto add = [&](ActionStep step, std::optional<std::string> note = std::nullopt) {
        steps.emplace_back(ActionStepEntryID::make(), std::move(step), true, false, std::move(note));
    };
    add(ActionStep::command(RecordedCommand::encoding("effects.blur", 2, Radius{2.5, "px"}, RecordedTarget::activeLayer())));
    add(ActionStep::command(RecordedCommand("layers.flatten", RecordedTarget::document())), "flattens");
    add(ActionStep::stroke(smallStroke()));
    add(ActionStep::selectLayer(RecordedTarget::maskOf(RecordedTarget::layerNamed("Sky"))));
    add(ActionStep::notRecordable("Free Transform"));
    add(ActionStep::playAction("Vignette"));
    add(ActionStep::playAction("Vignette", "Basics"));
    add(ActionStep::newDocument(RecordedNewDocument(PixelSize{1920, 1080}, 72.5, RecordedNewDocument::Fill::white)));
    steps[2].isEnabled = false;
    steps[3].pausesForDialog = true;
    return RecordedAction(RecordedActionID::make(), "Everything", std::move(steps));
}

std::string failureOf(const char* text)
{
    try {
        json::parse(text).get<RecordedAction>();
    } catch (const DecodingError& e) {
        return e.codingPath() + ": " + e.what();
    }
    return "(read)";
}

} // namespace

TEST(RecordedAction, WrittenReadAndWrittenAgainGivesIdenticalBytes)
{
    const RecordedAction action = everyKindOfStep();
    const std::string first = json::dump(Json(action));
    const RecordedAction read = json::parse(first).get<RecordedAction>();
    EXPECT_EQ(read, action);
    EXPECT_EQ(std::hash<RecordedAction>{}(read), std::hash<RecordedAction>{}(action));
    EXPECT_EQ(json::dump(Json(read)), first);
}

TEST(RecordedAction, WorkedExampleHasTheDocumentedShape)
{
    const auto entryID = ActionStepEntryID::make();
    const RecordedAction action(RecordedActionID::make(), "A",
                                {ActionStepEntry(entryID, ActionStep::command(RecordedCommand("x.y", RecordedTarget::activeLayer())), true, false)});
    const Json j = Json(action);
    EXPECT_EQ(j.at("id").get<std::string>(), action.id.description());
    EXPECT_EQ(json::dump(j.at("steps")),
              R"([{"id":")" + entryID.description() +
                  R"(","isEnabled":true,"pausesForDialog":false,"step":{"command":{"_0":{"commandID":"x.y","target":{"activeLayer":{}}}}}}])");
    // UUIDs are read in either case.
    Json lower = j;
    std::string id = lower["id"].get<std::string>();
    for (char& ch : id) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    lower["id"] = id;
    EXPECT_EQ(lower.get<RecordedAction>().id, action.id);
}

TEST(RecordedAction, OptionalKeysReadAsAbsentWhenMissingOrNullAndAreLeftOutWhenAbsent)
{
    const std::string id = ActionStepEntryID::make().description();
    const std::string step = R"("step":{"playAction":{"name":"B","inSet":null}},"isEnabled":true,"pausesForDialog":false)";
    for (const std::string& text : {R"({"id":")" + id + R"(",)" + step + R"(,"note":null})", R"({"id":")" + id + R"(",)" + step + "}"}) {
        const ActionStepEntry entry = json::parse(text).get<ActionStepEntry>();
        EXPECT_FALSE(entry.note);
        EXPECT_FALSE(entry.step.asPlayAction()->inSet);
        const Json written = Json(entry);
        EXPECT_FALSE(written.contains("note"));
        EXPECT_FALSE(written.at("step").at("playAction").contains("inSet"));
    }
    const Json withSet = Json(ActionStep::playAction("B", "Set"));
    EXPECT_EQ(json::dump(withSet), R"({"playAction":{"inSet":"Set","name":"B"}})");
}

TEST(RecordedAction, StepUnionNeedsExactlyOneCaseKey)
{
    EXPECT_EQ(json::parse(R"({"notRecordable":{"title":"T"},"comment":"x"})").get<ActionStep>(), ActionStep::notRecordable("T"));
    const std::string two = R"({"command":{"_0":{"commandID":"a","target":{"document":{}}}},"stroke":{}})";
    for (const std::string& text : {std::string("{}"), two}) {
        try {
            json::parse(text).get<ActionStep>();
            ADD_FAILURE() << text;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
}

TEST(RecordedAction, DecodingFailuresNameTheirPath)
{
    const std::string id = RecordedActionID::make().description();
    const std::string entry = R"({"id":")" + id + R"(","isEnabled":true,"pausesForDialog":false,"step":)";
    const std::string action = R"({"id":")" + id + R"(","name":"N","steps":[)" + entry + R"({"notRecordable":{"title":"t"}}},)" + entry;
    EXPECT_EQ(failureOf((action + R"({"command":{"_0":{"commandID":"c","target":{}}}}}]})").c_str()),
              "steps[1].step.command._0.target: Invalid number of keys found, expected one.");
    EXPECT_EQ(failureOf((action + R"({"selectLayer":{"_0":{"layerFromTop":{"_0":"x"}}}}}]})").c_str()).substr(0, 40),
              "steps[1].step.selectLayer._0.layerFromTo");
    EXPECT_NE(failureOf(R"({"id":"not-a-uuid","name":"N","steps":[]})").find("UUID"), std::string::npos);
    EXPECT_NE(failureOf((R"({"id":")" + id + R"(","name":"N","steps":[{"id":")" + id +
                         R"(","isEnabled":"yes","pausesForDialog":false,"step":{"notRecordable":{"title":"t"}}}]})").c_str())
                  .find("steps[0]"),
              std::string::npos);
}

TEST(RecordedAction, EqualityCoversEveryFieldAndTextsCompareCanonically)
{
    const RecordedAction action = everyKindOfStep();
    RecordedAction otherEntryID = action;
    otherEntryID.steps[0].id = ActionStepEntryID::make();
    EXPECT_NE(otherEntryID, action);
    RecordedAction composed = action, decomposed = action;
    composed.name = "Caf\u00e9";
    decomposed.name = "Cafe\u0301";
    EXPECT_EQ(decomposed, composed);
    EXPECT_EQ(std::hash<RecordedAction>{}(decomposed), std::hash<RecordedAction>{}(composed));
    EXPECT_EQ(ActionStep::notRecordable("Caf\u00e9"), ActionStep::notRecordable("Cafe\u0301"));
    EXPECT_EQ(ActionStep::notRecordable("Caf\u00e9").hash(), ActionStep::notRecordable("Cafe\u0301").hash());
    EXPECT_NE(ActionStep::playAction("B"), ActionStep::playAction("B", "S"));

    // Payload bytes matter, not the decoded record.
    const RecordedCommand sorted("c", OpaqueContent("c", 1, R"({"a":1,"b":2})"), RecordedTarget::activeLayer());
    const RecordedCommand unsorted("c", OpaqueContent("c", 1, R"({"b":2,"a":1})"), RecordedTarget::activeLayer());
    EXPECT_NE(sorted, unsorted);

    std::unordered_set<ActionStep> set{ActionStep::notRecordable("Caf\u00e9"), ActionStep::notRecordable("Cafe\u0301"),
                                       ActionStep::selectLayer(RecordedTarget::background())};
    EXPECT_EQ(set.size(), 2u);
}

TEST(RecordedCommand, ParametersEncodeDecodeAndStayAbsentWithoutThem)
{
    const RecordedCommand command = RecordedCommand::encoding("effects.blur", 2, Radius{2.5, "px"}, RecordedTarget::activeLayer());
    ASSERT_TRUE(command.parameters);
    EXPECT_EQ(command.parameters->typeID, "effects.blur");
    EXPECT_EQ(command.parameters->version, 2);
    EXPECT_EQ(command.parameters->payload, R"({"radius":2.5,"unit":"px"})");
    EXPECT_EQ(command.decode<Radius>()->radius, 2.5);
    EXPECT_EQ(ActionStep::command(command).commandID(), "effects.blur");
    EXPECT_EQ(ActionStep::notRecordable("x").commandID(), std::nullopt);

    // Another version still decodes: only the replay decides about versions.
    RecordedCommand newer = command;
    newer.parameters->version = 9;
    EXPECT_EQ(newer.decode<Radius>()->unit, "px");

    const RecordedCommand bare("layers.flatten", RecordedTarget::document());
    EXPECT_FALSE(bare.decode<Radius>());
    EXPECT_FALSE(Json(bare).contains("parameters"));

    const RecordedCommand wrong("c", OpaqueContent("c", 1, R"({"radius":"wide"})"), RecordedTarget::activeLayer());
    EXPECT_THROW(wrong.decode<Radius>(), DecodingError);
    EXPECT_THROW(RecordedCommand::encoding("c", 1, Radius{std::nan(""), "px"}, RecordedTarget::activeLayer()), EncodingError);
}

TEST(NamedContent, UsableNames)
{
    EXPECT_EQ(NamedContent::usable(std::nullopt), std::nullopt);
    EXPECT_EQ(NamedContent::usable(std::string("   ")), std::nullopt);
    EXPECT_EQ(NamedContent::usable(std::string("\n")), std::nullopt);
    EXPECT_EQ(NamedContent::usable(std::string(" Sky ")), std::string(" Sky "));
}

TEST(NamedContent, UnwrapsEnvelopesAndPassesOtherContentThrough)
{
    const OpaqueContent inner("adjust.levels", 1, R"({"gamma":1.2})");
    EXPECT_EQ(NamedContent::unwrap(std::nullopt), std::make_pair(std::optional<std::string>(), std::optional<OpaqueContent>()));
    EXPECT_EQ(NamedContent::unwrap(inner).second, inner);
    EXPECT_EQ(NamedContent::unwrap(inner).first, std::nullopt);

    const OpaqueContent packed = NamedContent("Levels 1", inner).payload();
    EXPECT_EQ(packed.typeID, "core.namedContent");
    EXPECT_EQ(packed.version, 1);
    EXPECT_EQ(NamedContent::unwrap(packed), std::make_pair(std::optional<std::string>("Levels 1"), std::optional<OpaqueContent>(inner)));

    const auto blank = NamedContent::unwrap(NamedContent("  ", inner).payload());
    EXPECT_EQ(blank.first, std::nullopt);
    EXPECT_EQ(blank.second, inner);

    OpaqueContent newer = packed;
    newer.version = 2;
    try {
        NamedContent::unwrap(newer);
        ADD_FAILURE();
    } catch (const ContentError& e) {
        EXPECT_STREQ(e.what(), "The layer content has an unsupported version (2).");
    }
    EXPECT_THROW(NamedContent::unwrap(OpaqueContent("core.namedContent", 1, R"({"name":"x"})")), DecodingError);
}
