#include "Core/Actions/ActionRecorder.h"

#include "Core/Support/MainThread.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace tavrin::core {

std::int64_t ActionRecorder::notRecordableCount() const
{
    const auto& list = steps();
    return std::count_if(list.begin(), list.end(), [](const ActionStepEntry& entry) {
        return entry.step.kind() == ActionStep::Kind::notRecordable;
    });
}

void ActionRecorder::start()
{
    assertMainThread();
    steps_.set({});
    isRecording_.set(true);
}

void ActionRecorder::append(ActionStep step)
{
    assertMainThread();
    if (!isRecording_.peek()) return;
    steps_.mutate([&](std::vector<ActionStepEntry>& list) {
        list.emplace_back(ActionStepEntryID::make(), std::move(step), true, false, std::nullopt);
    });
}

std::optional<RecordedAction> ActionRecorder::stop(const std::string& name)
{
    assertMainThread();
    isRecording_.set(false);
    if (steps_.peek().empty()) return std::nullopt;
    return RecordedAction(RecordedActionID::make(), name, steps_.peek());
}

void ActionRecorder::recordCommand(std::shared_ptr<const RecordedCommand> command)
{
    if (command) append(ActionStep::command(*command));
}

void ActionRecorder::recordNotRecordable(const std::string& title) { append(ActionStep::notRecordable(title)); }

void ActionRecorder::recordStep(std::shared_ptr<const ActionStep> step)
{
    if (step) append(*step);
}

void ActionRecorder::recordSelectLayer(const DocumentState& state, const LayerID& layer)
{
    append(ActionStep::selectLayer(RecordedTarget::reference(layer, state, true)));
}

namespace ActionShortcutSource {

Handler& handler()
{
    // Written once while packages register, read on the main thread.
    static Handler installed;
    return installed;
}

bool isFunctionKey(const KeyEvent& event)
{
    const QString text = QString::fromStdString(event.characters);
    const auto scalars = text.toUcs4();
    if (scalars.size() != 1) return false;
    return scalars.front() >= 0xF704 && scalars.front() <= 0xF70F;
}

bool handle(const KeyEvent& event, CommandContext& context)
{
    assertMainThread();
    const Handler& installed = handler();
    if (!installed || !isFunctionKey(event)) return false;
    return installed(event, context);
}

} // namespace ActionShortcutSource

namespace BatchActionSource {

Provider& provider()
{
    // Written once while packages register, read on the main thread.
    static Provider installed;
    return installed;
}

std::vector<RecordedAction> actions(SettingsStore& settings)
{
    assertMainThread();
    const Provider& installed = provider();
    return installed ? installed(settings) : std::vector<RecordedAction>{};
}

} // namespace BatchActionSource

} // namespace tavrin::core
