// The run of a played action: preparation, the job, and every step.
#include "Core/Actions/ActionPlayer.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/AutomaticLayerNameRunLog.h"
#include "Core/Actions/Internal/ActionReportCollector.h"
#include "Core/Actions/Internal/NestedActions.h"
#include "Core/Actions/PreviousStateActionCommands.h"
#include "Core/Actions/RecordedStroke.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/BrushStyle.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Jobs/Jobs.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/MainThread.h"

#include <QLocale>
#include <QString>

#include <array>
#include <exception>

namespace tavrin::core {

namespace {

/// Replays of these commands change holdpoints only; they are never kept as
/// a state to fade or step back to.
constexpr std::array<std::string_view, 3> commandsWithoutHistoryState = {"core.addHoldpoint", "core.renameHoldpoint",
                                                                         "core.deleteHoldpoint"};

bool keepsNoHistoryState(const std::string& commandID)
{
    for (std::string_view id : commandsWithoutHistoryState)
        if (id == commandID) return true;
    return false;
}

/// What a played step does to the kept earlier values.
enum class PreviousEffect { record, none, consumed };

/// Everything one run shares, from the call of `play` to its return.
struct Run {
    RecordedAction action;
    ActionPlayServices services;
    ActionPlayOptions options;
    std::shared_ptr<ActionPlaybackTarget> target;
    ActionReportCollector collector;
    std::vector<ActionStepEntry> entries;
    std::vector<int> segments;
    /// The new-document entry performed before the job, if any.
    std::optional<std::size_t> openingIndex;
};

std::string scaleText(double scale)
{
    QString text = QLocale().toString(scale, 'f', 2);
    const QString point = QLocale().decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

std::string describe(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) return own->message();
    return error.what();
}

bool isDanglingReference(const EditError& error)
{
    switch (error.kind()) {
    case EditError::Kind::channelNotFound:
    case EditError::Kind::layerNamedNotFound:
    case EditError::Kind::holdpointNotFound:
    case EditError::Kind::patternNotFound:
    case EditError::Kind::layerNotFound: return true;
    default: return false;
    }
}

/// The working copies of one run.
struct Working {
    DocumentState value;
    std::vector<std::shared_ptr<ActionPreviousState>> previous;
    int depth = 0;
    /// The layers the run's steps created, for Photoshop's automatic names.
    AutomaticLayerNameRunLog log;
};

Task<PreviousEffect> playCommand(Run& run, const RecordedCommand& command, Working& working, EditContext& edit,
                                 const JobReporter& reporter)
{
    const CommandDescriptor* descriptor = run.services.registry ? run.services.registry->command(command.commandID)
                                                                : nullptr;
    if (!descriptor)
        throw EditError::unsupported(
            CoreStrings::s("action.unknownCommand", "command “%@” (package missing?)", {command.commandID}));
    if (!descriptor->replay)
        throw EditError::unsupported(
            CoreStrings::s("action.notReplayable", "“%@” cannot be played back", {descriptor->title.resolved()}));
    // The registry may change while the replay waits; keep the function.
    const auto replay = descriptor->replay;
    ActionStepContext context(working.value, &edit, command.parameters, command.target, run.services.registry,
                              run.services.colors, run.services.settings, run.target->renderer(), &reporter,
                              working.previous.empty() ? nullptr : working.previous.back());
    co_await replay(context);
    working.value = std::move(context.state);
    if (context.reportNote()) run.collector.note(*context.reportNote());
    if (context.consumedPreviousState) co_return PreviousEffect::consumed;
    co_return keepsNoHistoryState(command.commandID) ? PreviousEffect::none : PreviousEffect::record;
}

PreviousEffect playStroke(Run& run, const RecordedStroke& stroke, std::int64_t number, Working& working,
                          EditContext& edit)
{
    const CanvasInfo& canvas = working.value.canvas;
    const double scale = stroke.scale(canvas);
    const BrushStyleRef::MaskLookup* lookup = run.options.brushMasks ? &run.options.brushMasks : nullptr;
    const BrushStyleRef::Style style = stroke.style.style(lookup, static_cast<float>(scale));
    auto& warnings = run.collector.warnings;
    if (style.maskMissing)
        warnings.push_back(CoreStrings::s("action.stroke.tipMissing",
                                          "Step %lld: brush tip is not in the library – the round tip was used.",
                                          {FormatArg(number)}));
    if (stroke.canvasSize.width != canvas.size.width || stroke.canvasSize.height != canvas.size.height)
        warnings.push_back(CoreStrings::s(
            "action.stroke.otherCanvas",
            "Step %lld: stroke recorded at %lld × %lld, here %lld × %lld – track and width were scaled by %@.",
            {FormatArg(number), FormatArg(stroke.canvasSize.width), FormatArg(stroke.canvasSize.height),
             FormatArg(canvas.size.width), FormatArg(canvas.size.height), FormatArg(scaleText(scale))}));
    if (stroke.aspectRatioDiffers(canvas, 0.01))
        warnings.push_back(CoreStrings::s(
            "action.stroke.otherAspect",
            "Step %lld: the aspect ratio differs from the recording – the stroke keeps its shape and sits centred.",
            {FormatArg(number)}));
    if (stroke.wasClippedBySelection && !working.value.selection)
        warnings.push_back(CoreStrings::s(
            "action.stroke.noSelection",
            "Step %lld: recorded inside a selection, here there is none – the stroke covers the whole layer.",
            {FormatArg(number)}));

    StrokeTarget target;
    if (stroke.target.kind() == RecordedTarget::Kind::selection) {
        target = StrokeTarget::selection();
    } else {
        const RecordedTarget& reference = stroke.target.isMask() ? *stroke.target.nested() : stroke.target;
        const auto layer = reference.resolve(working.value);
        if (!layer) throw EditError::layerNotFound();
        target = stroke.target.isMask() ? StrokeTarget::layerMask(*layer) : StrokeTarget::layerPixels(*layer);
    }
    const auto& painter = ActionPlayer::strokePainter();
    if (!painter) throw EditError::unsupported(CoreStrings::s("action.step.stroke", "Brush stroke"));
    painter(stroke, style.style, target, working.value, edit);
    return PreviousEffect::record;
}

PreviousEffect playLayerSelection(const RecordedTarget& reference, Working& working)
{
    const auto layer = reference.resolve(working.value);
    if (!layer) throw EditError::layerNotFound();
    working.value.setActiveLayer(*layer);
    return PreviousEffect::record;
}

Task<PreviousEffect> playStep(Run& run, const ActionStep& step, std::int64_t number, Working& working,
                              EditContext& edit, const JobReporter& reporter)
{
    switch (step.kind()) {
    case ActionStep::Kind::command: co_return co_await playCommand(run, *step.asCommand(), working, edit, reporter);
    case ActionStep::Kind::stroke: co_return playStroke(run, *step.asStroke(), number, working, edit);
    case ActionStep::Kind::selectLayer: co_return playLayerSelection(*step.asSelectLayer(), working);
    case ActionStep::Kind::playAction: {
        const auto* call = step.asPlayAction();
        const std::string name = call->inSet ? call->name + " (" + *call->inSet + ")" : call->name;
        throw EditError::unsupported(CoreStrings::s(
            "action.nested.notFound", "The action “%@” is not in the library – the call is skipped.", {name}));
    }
    case ActionStep::Kind::notRecordable:
    case ActionStep::Kind::newDocument: break;
    }
    co_return PreviousEffect::none;
}

[[noreturn]] void abortRun(Run& run)
{
    run.collector.aborted = true;
    throw CancellationError();
}

/// One command, stroke or layer-selection entry, with its report.
Task<void> playEntry(Run& run, const ActionStepEntry& entry, std::int64_t number, const std::string& label,
                     int segment, Working& working, EditContext& edit, const JobReporter& reporter)
{
    DocumentState before = working.value;
    working.log.segment = segment;
    std::exception_ptr failure;
    PreviousEffect effect = PreviousEffect::none;
    try {
        // The replay sees a copy of the log through its own task only.
        const auto binding = AutomaticLayerNameRunLog::currentKey().bind(working.log);
        effect = co_await playStep(run, entry.step, number, working, edit, reporter);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        working.log.recordStep(before, working.value, entry.step.asCommand());
        switch (effect) {
        case PreviousEffect::record:
            if (working.depth > 0) {
                working.previous.push_back(std::make_shared<ActionPreviousState>(std::move(before)));
                if (working.previous.size() > static_cast<std::size_t>(working.depth))
                    working.previous.erase(working.previous.begin());
            }
            break;
        case PreviousEffect::consumed:
            if (!working.previous.empty()) working.previous.pop_back();
            break;
        case PreviousEffect::none: break;
        }
        run.collector.add({number, label, ActionStepReport::Outcome::performed()});
        co_return;
    }

    // A failed step never changes the working value.
    working.value = std::move(before);
    working.log.noteStepDidNotRun();
    std::optional<ActionStepReport> failed;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        abortRun(run);
    } catch (const ActionStepSkipped& skipped) {
        run.collector.steps.push_back({number, label, ActionStepReport::Outcome::skipped(skipped.reason)});
    } catch (const EditError& error) {
        if (isDanglingReference(error))
            run.collector.steps.push_back(
                {number, label,
                 ActionStepReport::Outcome::skipped(CoreStrings::s(
                     "action.danglingReference",
                     "This step’s reference points at nothing: %@ Either an earlier, skipped step never created the "
                     "target, or it was never here.",
                     {error.message()}))});
        else
            failed = ActionStepReport{number, label, ActionStepReport::Outcome::failed(error.message())};
    } catch (const std::exception& error) {
        failed = ActionStepReport{number, label, ActionStepReport::Outcome::failed(describe(error))};
    }
    if (!failed) co_return;

    switch (run.options.policy) {
    case ActionFailurePolicy::halt:
        if (run.options.onHalt) {
            const ActionHaltDecision decision = co_await run.options.onHalt(*failed);
            if (decision == ActionHaltDecision::abort) abortRun(run);
        }
        run.collector.steps.push_back(*failed);
        break;
    case ActionFailurePolicy::skip: run.collector.steps.push_back(*failed); break;
    case ActionFailurePolicy::abort: abortRun(run);
    }
}

/// The commit function of the run's job.
Task<void> runSteps(std::shared_ptr<Run> run, const JobReporter& reporter, DocumentState& document, EditContext& edit)
{
    assertMainThread();
    Working working{document, {}, ActionPlayer::previousStateDepth(run->entries), {}};
    const std::size_t count = run->entries.size();
    auto& collector = run->collector;
    for (std::size_t i = 0; i < count; ++i) {
        const ActionStepEntry& entry = run->entries[i];
        const auto number = static_cast<std::int64_t>(i + 1);
        if (isCancelled()) abortRun(*run);
        reporter(static_cast<double>(i) / static_cast<double>(count));
        const std::string label = run->services.registry ? ActionPlayer::label(entry.step, *run->services.registry)
                                                         : std::string();
        if (!entry.isEnabled) {
            collector.steps.push_back({number, label, ActionStepReport::Outcome::disabled()});
            collector.pendingNote.reset();
            continue;
        }
        if (entry.pausesForDialog) {
            if (run->options.onBreakpoint) {
                const ActionBreakpoint question{number, label, entry.note};
                const ActionHaltDecision decision = co_await run->options.onBreakpoint(question);
                if (decision == ActionHaltDecision::abort) abortRun(*run);
                if (decision == ActionHaltDecision::skipStep) {
                    working.log.noteStepDidNotRun();
                    collector.steps.push_back(
                        {number, label,
                         ActionStepReport::Outcome::skipped(
                             CoreStrings::s("action.breakpoint.skipped", "skipped at the breakpoint"))});
                    collector.pendingNote.reset();
                    continue;
                }
            } else {
                collector.warnings.push_back(CoreStrings::s(
                    "action.breakpoint.ignored", "Step %lld: breakpoint ignored – this run has no dialog.",
                    {FormatArg(number)}));
                if (entry.note && !entry.note->empty())
                    collector.warnings.push_back(
                        CoreStrings::s("action.breakpoint.note", "Step %lld says: %@", {FormatArg(number), *entry.note}));
            }
        }
        switch (entry.step.kind()) {
        case ActionStep::Kind::newDocument:
            if (run->openingIndex == i)
                collector.add({number, label, ActionStepReport::Outcome::performed()});
            else {
                working.log.noteStepDidNotRun();
                collector.steps.push_back(
                    {number, label,
                     ActionStepReport::Outcome::skipped(CoreStrings::s(
                         "action.newDocument.notFirst",
                         "A new document can only be created as the first step of an action – here the action would "
                         "continue in the wrong image. The step is skipped."))});
            }
            break;
        case ActionStep::Kind::notRecordable:
            working.log.noteStepDidNotRun();
            collector.steps.push_back(
                {number, label, ActionStepReport::Outcome::skipped(entry.step.asNotRecordable()->title)});
            break;
        default: {
            const int segment = i < run->segments.size() ? run->segments[i] : 0;
            co_await playEntry(*run, entry, number, label, segment, working, edit, reporter);
            break;
        }
        }
        collector.pendingNote.reset();
    }
    reporter(1.0);
    document = std::move(working.value);
}

ActionRunReport finished(const Run& run)
{
    ActionRunReport report = run.collector.report(run.action.name);
    return report;
}

} // namespace

std::string_view rawValue(ActionFailurePolicy policy)
{
    switch (policy) {
    case ActionFailurePolicy::halt: return "halt";
    case ActionFailurePolicy::skip: return "skip";
    case ActionFailurePolicy::abort: return "abort";
    }
    return "skip";
}

std::optional<ActionFailurePolicy> actionFailurePolicyFromRawValue(std::string_view raw)
{
    if (raw == "halt") return ActionFailurePolicy::halt;
    if (raw == "skip") return ActionFailurePolicy::skip;
    if (raw == "abort") return ActionFailurePolicy::abort;
    return std::nullopt;
}

ActionPlayer::StrokePainter& ActionPlayer::strokePainter()
{
    // Set once by the stroke engine's registration, read on the main thread.
    static StrokePainter painter;
    return painter;
}

int ActionPlayer::previousStateDepth(const std::vector<ActionStepEntry>& entries)
{
    int running = 0;
    int result = 0;
    for (const ActionStepEntry& entry : entries) {
        if (!entry.isEnabled) continue;
        const RecordedCommand* command = entry.step.asCommand();
        if (command && command->commandID == PreviousStateActionCommands::stepBackID) {
            ++running;
            result = std::max(result, running);
        } else if (command && command->commandID == PreviousStateActionCommands::fadeID) {
            running = 0;
            result = std::max(result, 1);
        } else if (command && keepsNoHistoryState(command->commandID)) {
            continue;
        } else {
            running = 0;
        }
    }
    return std::min(result, ActionPreviousState::maximumDepth);
}

Task<ActionRunReport> ActionPlayer::play(RecordedAction action, std::shared_ptr<ActionPlaybackTarget> target,
                                         ActionPlayServices services, ActionPlayOptions options)
{
    assertMainThread();
    auto run = std::make_shared<Run>();
    run->action = std::move(action);
    run->services = std::move(services);
    run->options = std::move(options);
    run->target = std::move(target);
    const LocalizedString title = CoreStrings::r("action.play.title", "Play action “%@”", {run->action.name});

    NestedActions::Lookup lookup = run->options.resolveAction;
    if (!lookup && run->services.registry) lookup = run->services.registry->actionLookup();
    auto expansion = NestedActions::expand(run->action, lookup, run->collector);
    run->entries = std::move(expansion.entries);
    run->segments = std::move(expansion.segments);

    if (run->options.maysOpenDocuments) {
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < run->entries.size(); ++i)
            if (run->entries[i].isEnabled) {
                first = i;
                break;
            }
        const RecordedNewDocument* document = first ? run->entries[*first].step.asNewDocument() : nullptr;
        if (document) {
            const auto number = static_cast<std::int64_t>(*first + 1);
            std::shared_ptr<ActionPlaybackTarget> opened;
            std::exception_ptr failure;
            std::string failureText;
            try {
                if (!run->services.openDocument) throw EditError::unsupported("session");
                static const ColorState fallbackColors;
                const ColorState& colors = run->services.colors ? *run->services.colors : fallbackColors;
                opened = co_await run->services.openDocument(document->canvas(), document->background(colors),
                                                             document->name);
                if (!opened) throw EditError::unsupported("session");
            } catch (const std::exception& error) {
                failureText = describe(error);
                failure = std::current_exception();
            }
            if (failure) {
                const std::string label = run->services.registry
                                              ? ActionPlayer::label(run->entries[*first].step, *run->services.registry)
                                              : std::string();
                run->collector.steps.push_back({number, label, ActionStepReport::Outcome::failed(failureText)});
                run->collector.pendingNote.reset();
                run->collector.aborted = true;
                co_return finished(*run);
            }
            run->collector.warnings.push_back(CoreStrings::s(
                "action.newDocument.switched",
                "Step %lld created a new document – the action continues in it, the document you started from stays "
                "untouched.",
                {FormatArg(number)}));
            run->target = std::move(opened);
            run->openingIndex = *first;
        }
    }

    auto handle = run->target->runPlaybackJob(
        title, [run](const JobReporter& reporter, DocumentState& document, EditContext& edit) {
            return runSteps(run, reporter, document, edit);
        });
    std::exception_ptr failure;
    try {
        co_await handle->waitUntilFinished();
    } catch (const CancellationError&) {
        // However early the job was cancelled, the document is unchanged and
        // the report says so.
        run->collector.aborted = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    co_return finished(*run);
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::ActionBreakpoint>::operator()(const tavrin::core::ActionBreakpoint& v) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(v.number);
    h = h * 1000003u ^ std::hash<std::string>{}(v.label);
    h = h * 1000003u ^ (v.message ? 1u + std::hash<std::string>{}(*v.message) : 0u);
    return h;
}
