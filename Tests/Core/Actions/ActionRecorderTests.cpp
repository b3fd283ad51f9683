#include "Core/Actions/ActionRecorder.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/NullCommandContext.h"
#include "Core/Extensibility/ShortcutKey.h"

#include <stdexcept>

#include <gtest/gtest.h>

using namespace tavrin::core;

namespace {

ActionStep recorderCommandStep(const std::string& id) { return ActionStep::command(RecordedCommand(id, std::nullopt, RecordedTarget())); }

KeyEvent key(std::string characters, ModifierFlags modifiers = 0)
{
    KeyEvent event;
    event.characters = std::move(characters);
    event.modifiers = modifiers;
    return event;
}

// A window's command context that the hooks only pass on.
using NoContext = tavrin::tests::NullCommandContext;

} // namespace

TEST(ActionRecorder, StopRightAfterStartGivesNoAction)
{
    ActionRecorder recorder;
    recorder.start();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.stop("Empty"), std::nullopt);
    EXPECT_FALSE(recorder.isRecording());
}

TEST(ActionRecorder, AppendsOnlyWhileRecording)
{
    ActionRecorder recorder;
    recorder.append(recorderCommandStep("a"));
    EXPECT_TRUE(recorder.steps().empty());
    recorder.start();
    recorder.append(recorderCommandStep("a"));
    recorder.append(ActionStep::notRecordable("Warp"));
    recorder.append(recorderCommandStep("b"));
    ASSERT_EQ(recorder.steps().size(), 3u);
    EXPECT_EQ(recorder.notRecordableCount(), 1);
    for (const auto& entry : recorder.steps()) {
        EXPECT_TRUE(entry.isEnabled);
        EXPECT_FALSE(entry.pausesForDialog);
        EXPECT_EQ(entry.note, std::nullopt);
    }
    EXPECT_NE(recorder.steps()[0].id, recorder.steps()[2].id);

    const auto first = recorder.stop("Tidy");
    const auto second = recorder.stop("Tidy");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "Tidy");
    EXPECT_EQ(first->steps, second->steps);
    EXPECT_NE(first->id, second->id);
    recorder.append(recorderCommandStep("c"));
    EXPECT_EQ(recorder.steps().size(), 3u); // kept for the panel, closed to appends
}

TEST(ActionRecorder, NotificationsFollowRealChanges)
{
    ActionRecorder recorder;
    int steps = 0, recording = 0;
    auto a = recorder.stepsProperty().observe([&] { ++steps; });
    auto b = recorder.isRecordingProperty().observe([&] { ++recording; });
    recorder.setRecording(false);
    EXPECT_EQ(recording, 0);
    recorder.start();
    EXPECT_EQ(steps, 0); // already empty
    EXPECT_EQ(recording, 1);
    recorder.start();
    EXPECT_EQ(recording, 1);
    recorder.append(recorderCommandStep("a"));
    EXPECT_EQ(steps, 1);
    recorder.start();
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(recorder.steps().empty());
    EXPECT_TRUE(recorder.isRecording());
}

TEST(ActionShortcutSource, FunctionKeysOneToTwelveWithAnyModifiers)
{
    struct Case {
        std::string characters;
        ModifierFlags modifiers;
        bool isFunctionKey;
    };
    const Case cases[] = {
        {ShortcutKey::Special::function(1), 0, true},
        {ShortcutKey::Special::function(12), 0, true},
        {ShortcutKey::Special::function(1), Modifier::shift, true},
        {ShortcutKey::Special::function(5), Modifier::command | Modifier::shift, true},
        {ShortcutKey::Special::function(13), 0, false},
        {"a", 0, false},
        {"", 0, false},
        {ShortcutKey::Special::function(1) + ShortcutKey::Special::function(2), 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActionShortcutSource::isFunctionKey(key(c.characters, c.modifiers)), c.isFunctionKey) << c.characters;
}

TEST(ActionShortcutSource, HandleAsksTheHandlerOnlyForFunctionKeys)
{
    struct Restore {
        ~Restore() { ActionShortcutSource::handler() = nullptr; }
    } restore;
    NoContext anyContext;
    EXPECT_FALSE(ActionShortcutSource::handle(key(ShortcutKey::Special::function(5)), anyContext));
    int asked = 0;
    ActionShortcutSource::handler() = [&](const KeyEvent&, CommandContext&) {
        ++asked;
        return true;
    };
    EXPECT_FALSE(ActionShortcutSource::handle(key("a"), anyContext));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(ActionShortcutSource::handle(key(ShortcutKey::Special::function(5), Modifier::shift), anyContext));
    EXPECT_EQ(asked, 1);
}

TEST(BatchActionSource, ActionsComeFromTheProvider)
{
    struct Restore {
        ~Restore() { BatchActionSource::provider() = nullptr; }
    } restore;
    SettingsStore* none = nullptr;
    auto& settings = *reinterpret_cast<SettingsStore*>(&none); // passed through, never read
    EXPECT_TRUE(BatchActionSource::actions(settings).empty());
    BatchActionSource::provider() = [](SettingsStore&) {
        return std::vector<RecordedAction>{RecordedAction(RecordedActionID::make(), "Sharpen", {})};
    };
    const auto actions = BatchActionSource::actions(settings);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].name, "Sharpen");
}
