#pragma once
// Plays a recorded action on an open document and reports every step.
//
// Nested actions are expanded first. The whole run is one blocking job of
// the document: the steps work on a copy of the document value, so a
// finished run becomes exactly one history entry titled after the action,
// and a cancelled or aborted run leaves the document as it was. The player
// stops at breakpoints, applies the failure policy to failing steps, may
// open a new document for an action that begins with one, replays command
// steps through their features' replay functions and strokes and layer
// selections itself, and keeps the earlier values that fade and step back use.
//
// Thread safety: main thread only.
#include "Core/Actions/ActionRunReport.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Color/Color.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::core {

class BrushTipMask;
class ColorProfile;
class CommandContext;
class DocumentSession;
class ColorState;
class EditContext;
class FeatureRegistry;
class JobHandle;
class JobReporter;
class OffscreenRenderer;
class SettingsStore;
struct BrushStrokeStyle;
struct DocumentState;
struct StrokeTarget;

/// What a failing step does to the run.
enum class ActionFailurePolicy : std::uint8_t { halt, skip, abort };
/// "halt", "skip", "abort".
std::string_view rawValue(ActionFailurePolicy policy);
/// The policy of a stored name; none for any other text.
std::optional<ActionFailurePolicy> actionFailurePolicyFromRawValue(std::string_view raw);

/// The answer of a breakpoint or halt handler. `continueRun` plays the step
/// (at a breakpoint) or goes on after it (after a failure).
enum class ActionHaltDecision : std::uint8_t { continueRun, skipStep, abort };

/// The question put to the breakpoint handler.
struct ActionBreakpoint {
    /// The step's position in the expanded list, counted from 1.
    std::int64_t number = 0;
    std::string label;
    /// The entry's note.
    std::optional<std::string> message;

    bool operator==(const ActionBreakpoint&) const = default;
};

/// What the player needs of the document it plays on. The document session
/// provides it; tests provide their own.
class ActionPlaybackTarget {
public:
    /// The run: the job's reporter, the document value to change in place and
    /// the job's edit context. Throwing commits nothing.
    using Commit = std::function<Task<void>(const JobReporter&, DocumentState&, EditContext&)>;

    virtual ~ActionPlaybackTarget() = default;
    /// Starts a blocking job titled `title` whose work only reports fraction 0
    /// and whose commit runs `commit` as one edit (history kind edit, no
    /// symbol, no recorded command); returns the job's handle at once.
    virtual std::shared_ptr<JobHandle> runPlaybackJob(const LocalizedString& title, Commit commit) = 0;
    /// The document's renderer, handed to step contexts.
    virtual OffscreenRenderer* renderer() = 0;
};

/// How one run is played; everything but the policy may be left out.
struct ActionPlayOptions {
    ActionFailurePolicy policy = ActionFailurePolicy::skip;
    /// Finds the bitmap brush tip a recorded stroke names.
    std::function<std::shared_ptr<const BrushTipMask>(const std::string& id)> brushMasks;
    /// Finds the action a nested call names (by name and optional set);
    /// without it the registry's action lookup serves.
    std::function<std::shared_ptr<const RecordedAction>(const std::string& name,
                                                        const std::optional<std::string>& inSet)>
        resolveAction;
    /// Asked at every enabled step that pauses for a dialog.
    std::function<Task<ActionHaltDecision>(ActionBreakpoint)> onBreakpoint;
    /// Asked at a failed step under policy halt.
    std::function<Task<ActionHaltDecision>(ActionStepReport)> onHalt;
    /// Whether a leading new-document step may open a new document.
    bool maysOpenDocuments = false;
};

/// What a run uses of the program: the registry, the colours and the
/// settings of the window that started it, and the opener of new documents.
struct ActionPlayServices {
    FeatureRegistry* registry = nullptr;
    ColorState* colors = nullptr;
    SettingsStore* settings = nullptr;
    /// Opens a new document with a canvas, an optional background and an
    /// optional name, and gives the target to play on; may throw.
    std::function<Task<std::shared_ptr<ActionPlaybackTarget>>(CanvasInfo canvas, std::optional<RGBAColor> background,
                                                              std::optional<std::string> name)>
        openDocument;
};

class ActionPlayer {
public:
    /// Plays `action` on `target`. Throws only when the job ends with an error
    /// that is not a cancellation; a cancelled or aborted run returns its
    /// report with `wasAborted` set.
    static Task<ActionRunReport> play(RecordedAction action, std::shared_ptr<ActionPlaybackTarget> target,
                                      ActionPlayServices services, ActionPlayOptions options);

    /// Plays `action` on an open document with the registry, colours,
    /// settings and document opener of a window's command context.
    static Task<ActionRunReport> play(RecordedAction action, std::shared_ptr<DocumentSession> session,
                                      CommandContext& context, ActionPlayOptions options);
    /// What the player plays on for an open document: its blocking jobs and renderer.
    static std::shared_ptr<ActionPlaybackTarget> target(std::shared_ptr<DocumentSession> session);

    /// How many earlier values a run of `entries` keeps for fade and step
    /// back: 0 to 3.
    static int previousStateDepth(const std::vector<ActionStepEntry>& entries);

    /// Paints a recorded stroke into a document value; set by the stroke
    /// engine when it registers. Without it stroke steps fail as unsupported.
    using StrokePainter = std::function<void(const RecordedStroke& stroke, const BrushStrokeStyle& style,
                                             const StrokeTarget& target, DocumentState& state, EditContext& edit)>;
    static StrokePainter& strokePainter();

    /// The short text that lists and reports show for `step`. A command
    /// step shows its command's title, or the bare identifier when no loaded
    /// package registers the command.
    static std::string label(const ActionStep& step, const FeatureRegistry& registry);

    /// The name under which a new-document label shows a profile.
    static std::string profileName(const ColorProfile& profile);
    /// The localized name of a new document's fill.
    static std::string fillName(RecordedNewDocument::Fill fill);
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ActionBreakpoint> {
    std::size_t operator()(const tavrin::core::ActionBreakpoint& v) const noexcept;
};
