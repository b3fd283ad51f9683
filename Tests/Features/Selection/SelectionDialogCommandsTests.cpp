// The selection commands that ask first (Modify, Colour Range, Grow, Similar,
// Save and Load Selection) with stand-in sheets and colour engine: what they
// ask with, what they remember, record, announce and replay, and that a step
// never stays pending after its command.
#include "Features/Selection/Commands/SelectionCommands.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Imaging/Image.h"
#include "Features/Selection/Editing/SavedSelectionEditing.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/Model/ColorRangeModel.h"
#include "Features/Selection/Model/SelectionPayloads.h"

#include "SelectionRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::selection {
namespace {

using core::PixelRect;
using testing::SelectionRig;

/// Removes every stand-in sheet and engine after each test.
class DialogCommands : public ::testing::Test {
protected:
    void TearDown() override
    {
        SelectionDialogs::askValue = {};
        SavedSelectionDialogs::askSave = {};
        SavedSelectionDialogs::askLoad = {};
        ColorRangeDialogs::ask = {};
        ColorSelectionEditing::sampleImage = {};
        ColorSelectionEditing::colorRange = {};
        ColorSelectionEditing::grow = {};
        ColorSelectionEditing::applyGrow = {};
        ColorMaskBuilder::match = {};
        ColorMaskBuilder::grid = {};
    }

    /// The modify sheet answers `answer` and keeps the value it opened with.
    void answerModify(std::optional<double> answer)
    {
        SelectionDialogs::askValue = [this, answer](ModifyDialogSpec, double initial, core::CommandContext&) {
            opened = initial;
            return answerValue(answer);
        };
    }
    static core::Task<std::optional<double>> answerValue(std::optional<double> answer) { co_return answer; }

    /// Whether the document still has a step pending for its next edit.
    static bool leavesPendingStep(SelectionRig& rig) { return rig.session->nextRecording() != nullptr; }

    std::optional<double> opened;
};

template <class Record>
Record recordedOf(const core::HistoryEntry& entry)
{
    EXPECT_TRUE(entry.command);
    return *entry.command->decode<Record>();
}

core::DocumentState dialogReplay(const core::DocumentState& state, const core::RecordedCommand& command,
                                 SelectionRig& rig, core::SettingsStore* settings = nullptr)
{
    core::DocumentState working = state;
    core::EditContext edit(working, {}, {}, {});
    core::ActionStepContext step(working, &edit, command.parameters, command.target, &rig.registry, nullptr, settings,
                                 rig.session->renderer().get(), nullptr, nullptr);
    core::runSync(rig.registry.command(command.commandID)->replay(step));
    return step.state;
}

template <class Record>
core::RecordedCommand dialogStep(const std::string& id, const Record& record)
{
    return core::RecordedCommand::encoding(id, 1, record, core::RecordedTarget::selection());
}

const std::vector<std::string> allTwenty = {
    "selection.all", "selection.deselect", "selection.reselect", "selection.inverse", "selection.modify.border",
    "selection.modify.smooth", "selection.modify.expand", "selection.modify.contract", "selection.modify.feather",
    "selection.colorRange", "selection.grow", "selection.similar", "selection.saveSelection",
    "selection.loadSelection", "selection.fromShape", "selection.offset", "selection.wandClick",
    "selection.editTarget", "selection.fromLayerMask", "selection.deleteSavedSelection"};

TEST_F(DialogCommands, AllTwentyAreRecordableAndDisabledWithoutADocument)
{
    SelectionRig rig;
    const std::vector<std::string> recordable = rig.registry.recordableCommandIDs();
    rig.context.session = nullptr;
    for (const std::string& id : allTwenty) {
        EXPECT_NE(std::find(recordable.begin(), recordable.end(), id), recordable.end()) << id;
        EXPECT_FALSE(rig.enabled(id)) << id;
    }
}

TEST_F(DialogCommands, EnabledTestsFollowSelectionAndSavedSelections)
{
    SelectionRig rig;
    EXPECT_TRUE(rig.enabled("selection.colorRange"));
    for (const char* id : {"selection.modify.feather", "selection.grow", "selection.similar", "selection.saveSelection",
                           "selection.loadSelection"})
        EXPECT_FALSE(rig.enabled(id)) << id;
    rig.select(PixelRect(10, 10, 20, 20));
    EXPECT_TRUE(rig.enabled("selection.modify.border"));
    EXPECT_TRUE(rig.enabled("selection.saveSelection"));
    EXPECT_FALSE(rig.enabled("selection.loadSelection"));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    rig.run("selection.deselect");
    EXPECT_TRUE(rig.enabled("selection.loadSelection")); // with or without a selection
    EXPECT_FALSE(rig.enabled("selection.saveSelection"));
}

TEST_F(DialogCommands, FeatherHasShiftF6AndSitsInModifyAndTheCanvasMenu)
{
    SelectionRig rig;
    const core::CommandDescriptor* feather = rig.registry.command("selection.modify.feather");
    ASSERT_TRUE(feather && feather->shortcut);
    EXPECT_EQ(*feather->shortcut, core::ShortcutKey(core::ShortcutKey::Special::function(6), core::Modifier::shift));
    int places = 0;
    for (const auto& p : rig.registry.placements()) {
        if (p.commandID != "selection.modify.feather") continue;
        ++places;
        EXPECT_TRUE((p.section.rawValue == "select/modify#main" && p.order == 50) ||
                    (p.section.rawValue == "context.canvas.selection#main" && p.order == 30))
            << p.section.rawValue;
    }
    EXPECT_EQ(places, 2);
}

TEST_F(DialogCommands, ModifyOpensAtTheLastValueWithinItsLimits)
{
    struct Case {
        const char* command;
        const char* kind;
        std::optional<double> stored;
        double opens;
    };
    const Case cases[] = {
        {"selection.modify.border", "border", std::nullopt, 4},
        {"selection.modify.expand", "expand", std::nullopt, 5},
        {"selection.modify.feather", "feather", std::nullopt, 10},
        {"selection.modify.feather", "feather", 2000, 1000},
        {"selection.modify.feather", "feather", 0.01, 0.1},
        {"selection.modify.smooth", "smooth", 0, 1},
        {"selection.modify.border", "border", 7, 7},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        rig.select(PixelRect(50, 30, 40, 20));
        if (c.stored) rig.settings.set(SelectionSettings::lastModifyValues, {{c.kind, *c.stored}});
        answerModify(std::nullopt);
        opened.reset();
        const std::size_t entries = rig.entryCount();
        rig.run(c.command);
        EXPECT_EQ(opened, c.opens) << c.command;
        EXPECT_EQ(rig.entryCount(), entries) << "cancelled: " << c.command;
        EXPECT_FALSE(leavesPendingStep(rig)) << c.command;
    }
}

TEST_F(DialogCommands, ExpandByTwoAndAHalfExpandsByThreeAndRecordsTwoAndAHalf)
{
    SelectionRig rig;
    rig.select(PixelRect(50, 30, 40, 20));
    answerModify(2.5);
    rig.run("selection.modify.expand");
    EXPECT_EQ(rig.bounds(), PixelRect(47, 27, 46, 26));
    EXPECT_EQ(rig.lastEntry().command->commandID, "selection.modify.expand");
    EXPECT_EQ(recordedOf<RecordedModification>(rig.lastEntry()).value, 2.5);
    EXPECT_EQ(rig.settings.get(SelectionSettings::lastModifyValues).at("expand"), 2.5);
    EXPECT_EQ(rig.context.announcements.back(), "Selection: 46 × 26 pixels at 47, 27");
    // The recorded step replays the same on the document it was made on.
    SelectionRig other;
    other.select(PixelRect(50, 30, 40, 20));
    const core::DocumentState replayed = dialogReplay(other.state(), *rig.lastEntry().command, other);
    EXPECT_EQ(replayed.selection->bounds, PixelRect(47, 27, 46, 26));
}

TEST_F(DialogCommands, RecordedAmountsTooLargeToApplyFailTheStepAndChangeNothing)
{
    SelectionRig rig;
    rig.select(PixelRect(50, 30, 40, 20));
    for (const char* command : {"selection.modify.expand", "selection.modify.feather", "selection.modify.border"}) {
        core::DocumentState working = rig.state();
        core::EditContext edit(working, {}, {}, {});
        const core::RecordedCommand step = dialogStep(command, RecordedModification{1e12});
        core::ActionStepContext context(working, &edit, step.parameters, step.target, &rig.registry, nullptr, nullptr,
                                        rig.session->renderer().get(), nullptr, nullptr);
        EXPECT_THROW(core::runSync(rig.registry.command(command)->replay(context)), core::EditError) << command;
        ASSERT_TRUE(context.state.selection) << command;
        EXPECT_EQ(context.state.selection->bounds, PixelRect(50, 30, 40, 20)) << command;
    }
}

TEST_F(DialogCommands, ValuesOutsideTheLimitsDoNothingAndAreNotRemembered)
{
    struct Case {
        const char* command;
        double entered;
        bool applied;
    };
    const Case cases[] = {
        {"selection.modify.feather", 0.05, false}, {"selection.modify.feather", 0.1, true},
        {"selection.modify.border", 201, false},   {"selection.modify.contract", 0.5, false},
        {"selection.modify.expand", std::numeric_limits<double>::quiet_NaN(), false},
        {"selection.modify.smooth", 500, true},
    };
    for (const Case& c : cases) {
        SelectionRig rig;
        rig.select(PixelRect(50, 30, 40, 20));
        answerModify(c.entered);
        const std::size_t entries = rig.entryCount();
        rig.run(c.command);
        EXPECT_EQ(rig.entryCount() > entries, c.applied) << c.command << " " << c.entered;
        EXPECT_EQ(rig.settings.get(SelectionSettings::lastModifyValues).size(), c.applied ? 1u : 0u) << c.command;
    }
}

TEST_F(DialogCommands, AModifyThatChangesNothingLeavesNoStepPending)
{
    SelectionRig rig;
    rig.run("selection.all");
    answerModify(5);
    const std::size_t entries = rig.entryCount();
    rig.run("selection.modify.expand"); // Select All cannot grow
    EXPECT_EQ(rig.entryCount(), entries);
    EXPECT_FALSE(leavesPendingStep(rig));
    // Without a sheet in the program the command changes nothing.
    SelectionDialogs::askValue = {};
    rig.run("selection.modify.contract");
    EXPECT_FALSE(leavesPendingStep(rig));
}

core::Task<SampleImage> fakeSample(core::DocumentEditing&, std::int64_t)
{
    SampleImage sample;
    sample.width = 2;
    sample.height = 1;
    sample.scale = 0.01;
    sample.pixels = {{1, 1, 1, 1}, {0, 0, 0, 1}};
    co_return sample;
}

core::Task<std::optional<ColorRangeParameters>> answerColorRange(std::optional<ColorRangeParameters> answer)
{
    co_return answer;
}

ColorSample sampleAt(double x, double y)
{
    return ColorSample{QUuid::createUuid(), {1, 1, 1, 1}, core::PointF{x, y}};
}

TEST_F(DialogCommands, ColorRangeOpensWithCleanedOptionsAndRecordsRelativePoints)
{
    SelectionRig rig;
    ColorRangeOptions stored;
    stored.tolerance = 300;
    stored.range = 0.5;
    rig.settings.set(SelectionSettings::colorRange, stored);
    ColorSelectionEditing::sampleImage = fakeSample;
    std::optional<ColorRangeParameters> answer;
    ColorRangeParameters openedWith;
    ColorRangeDialogs::ask = [&](ColorRangeInput input, ColorRangeParameters initial, core::CommandContext&) {
        EXPECT_EQ(input.canvas, (core::PixelSize{200, 100}));
        EXPECT_EQ(input.sample.width, 2);
        openedWith = initial;
        return answerColorRange(answer);
    };
    std::optional<ColorRangeParameters> applied;
    ColorSelectionEditing::colorRange = [&](ColorRangeParameters p, core::DocumentEditing& document) {
        applied = p;
        return SelectionEditing::selectAll(document);
    };
    rig.run("selection.colorRange"); // cancelled
    EXPECT_EQ(openedWith.options.tolerance, 255);
    EXPECT_EQ(openedWith.options.range, 1);
    EXPECT_TRUE(openedWith.samples.empty());
    ColorRangeParameters noSamples;
    noSamples.options.tolerance = 12;
    answer = noSamples;
    rig.run("selection.colorRange");
    EXPECT_EQ(rig.settings.get(SelectionSettings::colorRange), stored); // untouched
    EXPECT_FALSE(applied);

    ColorRangeParameters confirmed;
    confirmed.options.tolerance = 20;
    confirmed.samples = {sampleAt(100, 50)};
    confirmed.exclusions = {sampleAt(50, 25)};
    answer = confirmed;
    rig.run("selection.colorRange");
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, confirmed); // the edit works in document pixels
    EXPECT_EQ(rig.settings.get(SelectionSettings::colorRange).tolerance, 20);
    const auto recorded = recordedOf<ColorRangeParameters>(rig.lastEntry());
    EXPECT_EQ(rig.lastEntry().command->commandID, "selection.colorRange");
    EXPECT_EQ(recorded.samples.at(0).point, (core::PointF{0.5, 0.5}));
    EXPECT_EQ(recorded.exclusions.at(0).point, (core::PointF{0.25, 0.25}));
    EXPECT_EQ(rig.context.announcements.back(), "Selection: 200 × 100 pixels at 0, 0");
}

TEST_F(DialogCommands, AFailingColorRangeLeavesNoStepPending)
{
    SelectionRig rig;
    ColorSelectionEditing::sampleImage = fakeSample;
    ColorRangeParameters confirmed;
    confirmed.samples = {sampleAt(1, 1)};
    ColorRangeDialogs::ask = [&](ColorRangeInput, ColorRangeParameters, core::CommandContext&) {
        return answerColorRange(confirmed);
    };
    ColorSelectionEditing::colorRange = [](ColorRangeParameters, core::DocumentEditing&) -> core::Task<SelectionChange> {
        throw core::EditError::outOfMemory();
    };
    EXPECT_THROW(rig.run("selection.colorRange"), core::EditError);
    EXPECT_FALSE(leavesPendingStep(rig));
    // Without the colour engine the command says so and records nothing.
    ColorSelectionEditing::colorRange = {};
    EXPECT_THROW(rig.run("selection.colorRange"), core::EditError);
    EXPECT_FALSE(leavesPendingStep(rig));
}

core::Task<std::vector<std::uint8_t>> leftHalfMatch(core::Image, std::int64_t width, std::int64_t height,
                                                    ColorMaskSpec spec)
{
    EXPECT_EQ(spec.points.at(0), (core::PointF{100, 50})); // absolute again, at scale 1
    std::vector<std::uint8_t> bytes(std::size_t(width * height), 0);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width / 2; ++x) bytes[std::size_t(y * width + x)] = 255;
    co_return bytes;
}

core::Task<core::TileGrid> bytesToGrid(std::vector<std::uint8_t> bytes, core::PixelSize size)
{
    core::MaskBuffer buffer{PixelRect(size), {}};
    for (std::uint8_t b : bytes) buffer.values.push_back(float(b) / 255.0f);
    co_return core::TileGrid::mask(0).writing(buffer);
}

TEST_F(DialogCommands, ColorRangeReplayMatchesTheCompositeAndInverts)
{
    struct Case {
        bool invert;
        PixelRect expected;
    };
    for (const Case c : {Case{false, PixelRect(0, 0, 100, 100)}, Case{true, PixelRect(100, 0, 100, 100)}}) {
        SelectionRig rig; // installs the real engine; the stand-ins replace it
        ColorMaskBuilder::match = leftHalfMatch;
        ColorMaskBuilder::grid = bytesToGrid;
        ColorRangeParameters recorded;
        recorded.options.invert = c.invert;
        recorded.samples = {sampleAt(0.5, 0.5)};
        const core::DocumentState s = dialogReplay(rig.state(), dialogStep("selection.colorRange", recorded), rig);
        ASSERT_TRUE(s.selection) << c.invert;
        EXPECT_EQ(s.selection->bounds, c.expected) << c.invert;
    }
}

core::Task<SelectionChange> growBySelectingAll(bool, std::int64_t, core::DocumentEditing& document)
{
    co_return co_await SelectionEditing::selectAll(document);
}

TEST_F(DialogCommands, GrowAndSimilarUseAndRecordTheWandTolerance)
{
    struct Case {
        const char* command;
        std::int64_t wandTolerance;
        bool contiguous;
        std::int64_t used;
    };
    const Case cases[] = {{"selection.grow", 300, true, 255},
                          {"selection.similar", -5, false, 0},
                          {"selection.grow", 32, true, 32}};
    for (const Case& c : cases) {
        SelectionRig rig;
        rig.select(PixelRect(10, 10, 5, 5));
        WandOptions wand;
        wand.tolerance = c.wandTolerance;
        rig.settings.set(SelectionSettings::wand, wand);
        std::optional<std::pair<bool, std::int64_t>> asked;
        ColorSelectionEditing::grow = [&](bool contiguous, std::int64_t tolerance, core::DocumentEditing& d) {
            asked = std::pair(contiguous, tolerance);
            return growBySelectingAll(contiguous, tolerance, d);
        };
        rig.run(c.command);
        ASSERT_TRUE(asked) << c.command;
        EXPECT_EQ(*asked, std::pair(c.contiguous, c.used)) << c.command;
        EXPECT_EQ(rig.lastEntry().command->commandID, c.command);
        EXPECT_EQ(recordedOf<RecordedGrow>(rig.lastEntry()).tolerance, c.used) << c.command;
        EXPECT_EQ(rig.settings.get(SelectionSettings::wand).tolerance, c.wandTolerance); // read, never written
    }
}

TEST_F(DialogCommands, GrowWithoutTheColourEngineFailsAndRecordsNothing)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 5, 5));
    ColorSelectionEditing::grow = {}; // as in a program built without the engine
    EXPECT_THROW(rig.run("selection.grow"), core::EditError);
    EXPECT_FALSE(leavesPendingStep(rig));
}

TEST_F(DialogCommands, GrowReplayTakesTheRecordedToleranceElseTheWandsElse32)
{
    struct Case {
        std::optional<std::int64_t> recorded;
        std::optional<std::int64_t> wand; // none: the step has no settings store
        std::int64_t used;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, 32}, {300, std::nullopt, 300}, {std::nullopt, 50, 50},
                          {std::nullopt, 300, 255}, {7, 50, 7}};
    for (const Case& c : cases) {
        SelectionRig rig;
        std::optional<std::int64_t> used;
        bool contiguousSeen = false;
        ColorSelectionEditing::applyGrow = [&](bool contiguous, std::int64_t tolerance, core::OffscreenRenderer*,
                                               core::DocumentState&, core::EditContext&) -> core::Task<void> {
            used = tolerance;
            contiguousSeen = contiguous;
            co_return;
        };
        WandOptions wand;
        if (c.wand) wand.tolerance = *c.wand;
        rig.settings.set(SelectionSettings::wand, wand);
        dialogReplay(rig.state(), dialogStep("selection.similar", RecordedGrow{c.recorded}), rig,
                     c.wand ? &rig.settings : nullptr);
        EXPECT_EQ(used, c.used);
        EXPECT_FALSE(contiguousSeen);
    }
}

core::Task<std::optional<SaveSelectionResult>> answerSave(std::optional<SaveSelectionResult> answer)
{
    co_return answer;
}

TEST_F(DialogCommands, SaveSelectionProposesTheDefaultNameRecordsAndAnnounces)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    for (const char* name : {"Selection 1", "Selection 3"})
        core::runSync(SavedSelectionEditing::save(name, std::nullopt, core::SelectionMode::replace, *rig.session));
    std::string proposed;
    std::size_t listed = 0;
    std::optional<SaveSelectionResult> answer = SaveSelectionResult{std::nullopt, "A", ChannelOperation::subtract};
    SavedSelectionDialogs::askSave = [&](std::vector<ChannelEntry> channels, std::string name, core::CommandContext&) {
        proposed = name;
        listed = channels.size();
        return answerSave(answer);
    };
    rig.run("selection.saveSelection");
    EXPECT_EQ(proposed, "Selection 4");
    EXPECT_EQ(listed, 2u);
    ASSERT_EQ(rig.state().savedSelections.size(), 3u);
    EXPECT_EQ(rig.state().savedSelections.back().name, "A");
    EXPECT_EQ(rig.context.announcements.back(), "Selection saved as channel “A”.");
    EXPECT_EQ(recordedOf<RecordedSavedSelection>(rig.lastEntry()),
              (RecordedSavedSelection{"A", false, SelectionModeOption::subtract}));

    // Into an existing channel: its current name is recorded, not the typed one.
    const QUuid first = rig.state().savedSelections.front().id;
    answer = SaveSelectionResult{first, "typed", ChannelOperation::add};
    rig.run("selection.saveSelection");
    EXPECT_EQ(recordedOf<RecordedSavedSelection>(rig.lastEntry()),
              (RecordedSavedSelection{"Selection 1", true, SelectionModeOption::add}));
    EXPECT_EQ(rig.context.announcements.back(), "Selection saved as channel “Selection 1”.");
}

TEST_F(DialogCommands, SaveIntoAChannelThatVanishedDoesNothingAndLeavesNoStep)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    const QUuid id = rig.state().savedSelections.front().id;
    SavedSelectionDialogs::askSave = [&](std::vector<ChannelEntry>, std::string, core::CommandContext&) {
        core::runSync(SavedSelectionEditing::remove(id, *rig.session));
        return answerSave(SaveSelectionResult{id, "A", ChannelOperation::replace});
    };
    const std::size_t announced = rig.context.announcements.size();
    rig.run("selection.saveSelection");
    EXPECT_TRUE(rig.state().savedSelections.empty());
    EXPECT_EQ(rig.context.announcements.size(), announced);
    EXPECT_FALSE(leavesPendingStep(rig));
}

TEST_F(DialogCommands, SavingWithAnEmptyNameReplaysWithTheDefaultNameOfThatDocument)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    SavedSelectionDialogs::askSave = [&](std::vector<ChannelEntry>, std::string, core::CommandContext&) {
        return answerSave(SaveSelectionResult{std::nullopt, "", ChannelOperation::replace});
    };
    rig.run("selection.saveSelection");
    const core::RecordedCommand step = *rig.lastEntry().command;
    EXPECT_EQ(step.decode<RecordedSavedSelection>()->name, "");
    core::DocumentState s = dialogReplay(rig.state(), step, rig); // the document now holds "Selection 1"
    ASSERT_EQ(s.savedSelections.size(), 2u);
    EXPECT_EQ(s.savedSelections.back().name, "Selection 2");
}

core::Task<std::optional<LoadSelectionResult>> answerLoad(std::optional<LoadSelectionResult> answer)
{
    co_return answer;
}

TEST_F(DialogCommands, LoadSelectionRecordsTheChannelNameAndMode)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    rig.select(PixelRect(100, 50, 10, 10));
    const QUuid id = rig.state().savedSelections.front().id;
    LoadSelectionModel seen;
    SavedSelectionDialogs::askLoad = [&](LoadSelectionModel model, core::CommandContext&) {
        seen = model;
        return answerLoad(LoadSelectionResult{id, SelectionModeOption::add});
    };
    rig.run("selection.loadSelection");
    EXPECT_EQ(seen.selected, id);
    EXPECT_EQ(seen.mode, SelectionModeOption::newSelection);
    EXPECT_EQ(rig.bounds(), PixelRect(10, 10, 100, 50));
    EXPECT_EQ(recordedOf<RecordedLoadSelection>(rig.lastEntry()),
              (RecordedLoadSelection{"A", SelectionModeOption::add}));
    EXPECT_EQ(rig.context.announcements.back(), "Selection: 100 × 50 pixels at 10, 10");
}

TEST_F(DialogCommands, LoadSheetRenamesAndDeletesAtOnce)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    const QUuid id = rig.state().savedSelections.front().id;
    std::vector<ChannelEntry> afterRename, afterDelete;
    SavedSelectionDialogs::askLoad = [&](LoadSelectionModel model, core::CommandContext&) {
        afterRename = core::runSync(model.renameChannel(id, "  B  "));
        afterDelete = core::runSync(model.deleteChannel(id));
        return answerLoad(LoadSelectionResult{id, SelectionModeOption::newSelection});
    };
    const std::size_t announced = rig.context.announcements.size();
    rig.run("selection.loadSelection");
    EXPECT_EQ(afterRename, (std::vector<ChannelEntry>{{id, "B"}}));
    EXPECT_TRUE(afterDelete.empty());
    EXPECT_EQ(rig.context.announcements.size(), announced); // nothing loaded
    EXPECT_EQ(rig.lastEntry().command, nullptr);             // nothing recorded
    EXPECT_FALSE(leavesPendingStep(rig));
}

TEST_F(DialogCommands, SaveAndLoadReplaysUseTheLaterOfTwoNamesakes)
{
    SelectionRig rig;
    rig.select(PixelRect(10, 10, 20, 20));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    rig.select(PixelRect(100, 50, 10, 10));
    core::runSync(SavedSelectionEditing::save("A", std::nullopt, core::SelectionMode::replace, *rig.session));
    rig.run("selection.deselect");
    const core::DocumentState s =
        dialogReplay(rig.state(), dialogStep("selection.loadSelection", RecordedLoadSelection{"A"}), rig);
    ASSERT_TRUE(s.selection);
    EXPECT_EQ(s.selection->bounds, PixelRect(100, 50, 10, 10));
    EXPECT_THROW(dialogReplay(rig.state(), dialogStep("selection.loadSelection", RecordedLoadSelection{"a"}), rig),
                 core::EditError);
    EXPECT_THROW(dialogReplay(rig.state(), dialogStep("selection.saveSelection", RecordedSavedSelection{"A", true}),
                              rig),
                 core::EditError); // no selection to save
}

} // namespace
} // namespace tavrin::selection
