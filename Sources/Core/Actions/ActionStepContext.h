#pragma once
// The one object through which a feature replays a recorded command step.
// The action player makes a fresh context for every command step it
// replays; the feature's replay reads the recorded parameters and target
// from it, changes the step's working copy of the document value through
// `update`, and may leave a note for the step's report.
//
// A replay tells the player how its step went by how it ends: it returns
// (performed; with a note when one was left), throws `ActionStepSkipped`
// (skipped, with its reason), throws a not-found EditError for something the
// document no longer has (skipped, as a reference that points at nothing),
// or throws anything else (failed).
//
// Thread safety: main thread only; nothing is locked.
#include "Core/Actions/RecordedTarget.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Error.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tavrin::core {

class EditContext;
class FeatureRegistry;
class ColorState;
class SettingsStore;
class OffscreenRenderer;
class JobReporter;

/// An earlier document value that the player keeps for fade and step back.
struct ActionPreviousState {
    /// The player never keeps more than this many earlier values.
    static constexpr int maximumDepth = 3;

    explicit ActionPreviousState(DocumentState state) : state(std::move(state)) {}
    DocumentState state;
};

/// Thrown by a replay whose step cannot apply in this run; the step is
/// reported as skipped with `reason`, which is also the error's message.
class ActionStepSkipped : public Error {
public:
    explicit ActionStepSkipped(std::string reason) : Error(reason), reason(std::move(reason)) {}
    std::string reason;
};

class ActionStepContext {
public:
    /// The services are the running job's own (the edit context of the job,
    /// the program's registry, the colours and settings of the window that
    /// started the run, the playing session's renderer and the job's
    /// reporter); the context does not own them. `settings` may be null.
    ActionStepContext(DocumentState state, EditContext* edit, std::optional<OpaqueContent> parameters,
                      RecordedTarget target, FeatureRegistry* registry, ColorState* colors, SettingsStore* settings,
                      OffscreenRenderer* renderer, const JobReporter* progress,
                      std::shared_ptr<ActionPreviousState> previous);
    ActionStepContext(const ActionStepContext&) = delete;
    ActionStepContext& operator=(const ActionStepContext&) = delete;

    /// The step's working copy of the document value. A replay changes it
    /// through `update`; the player takes it back when the replay returns.
    DocumentState state;
    EditContext* const edit;
    /// The recorded command's encoded parameters; none for commands without.
    const std::optional<OpaqueContent> parameters;
    const RecordedTarget target;
    FeatureRegistry* const registry;
    ColorState* const colors;
    SettingsStore* const settings;
    OffscreenRenderer* const renderer;
    /// A long replay may report a fraction and a message through it.
    const JobReporter* const progress;
    /// The latest document value kept for fade and step back, if any.
    const std::shared_ptr<ActionPreviousState> previous;
    /// Set by a replay that used `previous`; the player then drops it.
    bool consumedPreviousState = false;

    /// The note the step's report shows; none until `note` is called with text.
    const std::optional<std::string>& reportNote() const { return reportNote_; }

    /// Runs `body` on a copy of `state` and the edit context, then makes the
    /// copy the new `state` and returns the body's result. When the body
    /// throws, what it changed before throwing stays in `state` and the error
    /// passes on unchanged. No history entry is made: the whole run becomes
    /// one entry when it commits. `body` returns a Task and takes
    /// (DocumentState&, EditContext&), or just (DocumentState&) when it needs
    /// no edit operations.
    template <class Body>
    auto update(Body body);

    /// The layer the recorded target names in `state`. Errors of the
    /// resolution pass on; a target that names no layer throws
    /// EditError::noActiveLayer.
    LayerID layer() const;

    /// Attaches `text` to the step's report; several notes are joined with
    /// one blank. An empty text changes nothing.
    void note(const std::string& text);

    /// The recorded parameter record decoded as T. Throws EditError::unsupported
    /// ("step without parameters") when the step has none, and DecodingError
    /// when the payload is not a T. Type identifier and version are not examined.
    template <class T>
    T decode() const
    {
        if (!parameters) throw missingParameters();
        return parameters->decode<T>();
    }

    /// The error a replay throws to have its step reported as skipped.
    static ActionStepSkipped skip(std::string reason) { return ActionStepSkipped(std::move(reason)); }

private:
    static EditError missingParameters();

    template <class Body>
    static auto invokeBody(Body& body, DocumentState& working, EditContext* edit)
    {
        if constexpr (std::is_invocable_v<Body&, DocumentState&, EditContext&>) {
            if (!edit) throw EditError::unsupported("edit context");
            return body(working, *edit);
        } else {
            return body(working);
        }
    }

    std::optional<std::string> reportNote_;
};

namespace detail {
template <class T>
struct TaskValue;
template <class T>
struct TaskValue<Task<T>> {
    using type = T;
};
} // namespace detail

template <class Body>
auto ActionStepContext::update(Body body)
{
    using BodyTask = decltype(invokeBody(body, state, edit));
    using Result = typename detail::TaskValue<BodyTask>::type;
    // A named coroutine keeps `body` alive in its own frame.
    struct Runner {
        static Task<Result> run(ActionStepContext* context, Body body)
        {
            assertMainThread();
            DocumentState working = context->state;
            std::exception_ptr failure;
            try {
                if constexpr (std::is_void_v<Result>) {
                    co_await invokeBody(body, working, context->edit);
                    context->state = std::move(working);
                    co_return;
                } else {
                    Result result = co_await invokeBody(body, working, context->edit);
                    context->state = std::move(working);
                    co_return result;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Whatever the body changed before it failed stays in the working value.
            context->state = std::move(working);
            std::rethrow_exception(failure);
        }
    };
    return Runner::run(this, std::move(body));
}

} // namespace tavrin::core
