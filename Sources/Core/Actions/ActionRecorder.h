#pragma once
// Recording actions: the recorder that collects the steps of one document
// while the user records, and the two hooks through which the workspace
// package, which the core cannot see, plays actions from function keys and
// lists the actions a batch may run.
//
// The session of the recorded document appends one step per committed edit
// while its recorder records; the action library starts and stops it; the
// actions panel observes `steps` and `isRecording` for its recording badge.
//
// Thread safety: main thread only; the hooks are set once while packages
// register and are called on the main thread.
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/InputEvents.h"
#include "Core/Support/Observation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

class CommandContext;
class SettingsStore;

/// The session of the recorded document holds it while it records and
/// hands it each committed step.
class ActionRecorder final : public SessionRecorder {
public:
    /// Idle: no steps, not recording.
    ActionRecorder() = default;
    ActionRecorder(const ActionRecorder&) = delete;
    ActionRecorder& operator=(const ActionRecorder&) = delete;

    /// The entries recorded since the last `start`, in recording order.
    const std::vector<ActionStepEntry>& steps() const { return steps_.get(); }
    bool isRecording() const override { return isRecording_.get(); }
    /// How many recorded steps cannot be played back.
    std::int64_t notRecordableCount() const;

    /// Empties the steps and records (again, when already recording).
    void start();
    /// While recording, appends `step` as a new enabled entry without pause
    /// or note; otherwise nothing.
    void append(ActionStep step);
    /// Stops recording. No steps give no action; otherwise an action with a
    /// new identifier, `name` as given and a copy of the steps, which stay
    /// for the panel to show until the next `start`.
    std::optional<RecordedAction> stop(const std::string& name);

    // What the session hands over after each committed edit.
    void recordCommand(std::shared_ptr<const RecordedCommand> command) override;
    void recordNotRecordable(const std::string& title) override;
    void recordStep(std::shared_ptr<const ActionStep> step) override;
    /// Refers to the new active layer by name, so the step finds it again in another document.
    void recordSelectLayer(const DocumentState& state, const LayerID& layer) override;

    /// Direct assignments; equal values notify nobody.
    void setSteps(std::vector<ActionStepEntry> steps) { steps_.set(std::move(steps)); }
    void setRecording(bool recording) { isRecording_.set(recording); }

    const Observable<std::vector<ActionStepEntry>>& stepsProperty() const { return steps_; }
    const Observable<bool>& isRecordingProperty() const { return isRecording_; }

private:
    Observable<std::vector<ActionStepEntry>> steps_;
    Observable<bool> isRecording_{false};
};

/// Function keys that play actions. The canvas offers every key-down to
/// `handle` before its own key handling; a true answer consumes the key.
namespace ActionShortcutSource {

using Handler = std::function<bool(const KeyEvent&, CommandContext&)>;

/// Set by the workspace package while it registers; empty until then.
Handler& handler();
/// Whether the key is one of F1 to F12 (whatever modifiers are held): its
/// text is exactly one of the function-key characters U+F704 … U+F70F.
bool isFunctionKey(const KeyEvent& event);
/// False without a handler or for any other key; otherwise the handler's answer.
bool handle(const KeyEvent& event, CommandContext& context);

} // namespace ActionShortcutSource

/// The stored actions a batch can run.
namespace BatchActionSource {

using Provider = std::function<std::vector<RecordedAction>(SettingsStore&)>;

/// Set by the workspace package while it registers; empty until then.
Provider& provider();
/// The provider's actions for `settings`, or none without a provider.
std::vector<RecordedAction> actions(SettingsStore& settings);

} // namespace BatchActionSource

} // namespace tavrin::core
