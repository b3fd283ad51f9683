// The selection commands that ask something first (a sheet, or a tool
// setting): the five modify commands, Colour Range, Grow and Similar, Save
// and Load Selection, with the replays of their recorded steps.
#include "Features/Selection/Commands/SelectionCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Color/ColorSpace.h"
#include "Core/Compositing/CompositeSource.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Imaging/Image.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Selection/Editing/SavedSelectionEditing.h"
#include "Features/Selection/Editing/SelectionEditing.h"
#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/Model/ColorRangeModel.h"
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/Model/SelectionPayloads.h"
#include "Features/Selection/SelectionStrings.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace tavrin::selection::SelectionCommands {

using namespace core;

namespace {

const std::string colorRangeID = "selection.colorRange";
const std::string growID = "selection.grow";
const std::string similarID = "selection.similar";
const std::string saveSelectionID = "selection.saveSelection";
const std::string loadSelectionID = "selection.loadSelection";

/// The edge of the picture the colour range sheet samples from.
constexpr std::int64_t colorRangeSampleSide = 480;

DocumentSession* dialogSession(CommandContext& context) { return dynamic_cast<DocumentSession*>(context.document()); }

void setDialogRecording(CommandContext& context, std::shared_ptr<const RecordedCommand> command)
{
    if (DocumentSession* session = dialogSession(context)) session->recordNextCommit(std::move(command));
}

void clearDialogRecording(CommandContext& context) { setDialogRecording(context, nullptr); }

/// The step `commandID` with `record` on the selection; none when the record
/// cannot be encoded (then nothing is recorded).
template <class Record>
std::shared_ptr<const RecordedCommand> selectionStep(const std::string& commandID, const Record& record)
{
    try {
        return std::make_shared<const RecordedCommand>(
            RecordedCommand::encoding(commandID, 1, record, RecordedTarget::selection()));
    } catch (const EncodingError&) {
        return nullptr;
    }
}

bool dialogDocumentOpen(CommandContext& context) { return context.document() != nullptr; }

bool dialogHasSelection(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && document->selectionBounds().has_value();
}

bool hasSavedSelections(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && !document->state().savedSelections.empty();
}

std::int64_t wandTolerance(SettingsStore& settings)
{
    return std::clamp<std::int64_t>(settings.get(SelectionSettings::wand).tolerance, 0, 255);
}

SelectionModeOption modeOption(ChannelOperation operation)
{
    switch (operation) {
    case ChannelOperation::replace: return SelectionModeOption::newSelection;
    case ChannelOperation::add: return SelectionModeOption::add;
    case ChannelOperation::subtract: return SelectionModeOption::subtract;
    case ChannelOperation::intersect: return SelectionModeOption::intersect;
    }
    return SelectionModeOption::newSelection;
}

std::vector<ChannelEntry> channelEntries(const DocumentState& state)
{
    std::vector<ChannelEntry> entries;
    for (const SavedSelection& s : state.savedSelections) entries.push_back({s.id, s.name});
    return entries;
}

std::vector<ChannelEntry> currentEntries(CommandContext* context)
{
    DocumentEditing* document = context->document();
    return document ? channelEntries(document->state()) : std::vector<ChannelEntry>{};
}

const SavedSelection* firstSaved(const DocumentState& state, const QUuid& id)
{
    for (const SavedSelection& s : state.savedSelections)
        if (s.id == id) return &s;
    return nullptr;
}

LocalizedString modifyTitle(ModifyDialogSpec::Kind kind)
{
    switch (kind) {
    case ModifyDialogSpec::Kind::expand: return SelectionStrings::r("selection.cmd.expand", "Expand…");
    case ModifyDialogSpec::Kind::contract: return SelectionStrings::r("selection.cmd.contract", "Contract…");
    case ModifyDialogSpec::Kind::feather: return SelectionStrings::r("selection.cmd.feather", "Feather…");
    case ModifyDialogSpec::Kind::border: return SelectionStrings::r("selection.cmd.border", "Border…");
    case ModifyDialogSpec::Kind::smooth: return SelectionStrings::r("selection.cmd.smooth", "Smooth…");
    }
    return SelectionStrings::r("selection.cmd.expand", "Expand…");
}

std::string modifyCommandID(ModifyDialogSpec spec) { return "selection.modify." + std::string(spec.rawValue()); }

/// Thrown where the colour selection engine is not part of this program.
EditError engineMissing(const std::string& commandTitleKey, const std::string& title)
{
    return EditError::unsupported(SelectionStrings::s(commandTitleKey, title));
}

// ------------------------------------------------------------ sheet callbacks of Load Selection

Task<std::vector<ChannelEntry>> renameFromSheet(CommandContext* context, QUuid id, std::string name)
{
    if (DocumentEditing* document = context->document()) {
        try {
            co_await SavedSelectionEditing::rename(id, std::move(name), *document);
        } catch (...) {
            // The sheet only needs the list as it now stands.
        }
    }
    co_return currentEntries(context);
}

Task<std::vector<ChannelEntry>> deleteFromSheet(CommandContext* context, QUuid id)
{
    if (DocumentEditing* document = context->document()) {
        try {
            co_await SavedSelectionEditing::remove(id, *document);
        } catch (...) {
            // As for renaming.
        }
    }
    co_return currentEntries(context);
}

// ------------------------------------------------------------ replays

Task<void> replayModify(ModifyDialogSpec spec, ActionStepContext& step)
{
    const RecordedModification record = step.decode<RecordedModification>();
    const SelectionModification modification = spec.modification(record.value);
    auto body = [modification](DocumentState& state, EditContext& edit) {
        return SelectionEditing::applyModify(modification, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> colorRangeBody(ColorRangeParameters parameters, OffscreenRenderer* renderer, DocumentState& state,
                          EditContext& edit)
{
    const PixelSize canvas = state.canvas.size;
    Image composite = co_await renderer->compositeImage(state, CompositeSource::visible(), state.canvas.rect(), 1);
    std::vector<std::uint8_t> bytes =
        co_await ColorMaskBuilder::match(std::move(composite), canvas.width, canvas.height,
                                         parameters.maskSpec(1, canvas));
    if (parameters.options.invert)
        for (std::uint8_t& b : bytes) b = std::uint8_t(~b);
    TileGrid mask = co_await ColorMaskBuilder::grid(std::move(bytes), canvas);
    co_await edit.setSelection(std::move(mask), selectionMode(parameters.options.mode), state);
}

Task<void> replayColorRange(ActionStepContext& step)
{
    const ColorRangeParameters parameters = step.decode<ColorRangeParameters>().absolute(step.state.canvas.size);
    OffscreenRenderer* renderer = step.renderer;
    if (!renderer || !ColorMaskBuilder::match || !ColorMaskBuilder::grid)
        throw engineMissing("selection.cmd.colorRange", "Color Range…");
    auto body = [parameters, renderer](DocumentState& state, EditContext& edit) {
        return colorRangeBody(parameters, renderer, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replaySave(ActionStepContext& step)
{
    const RecordedSavedSelection record = step.decode<RecordedSavedSelection>();
    const std::string name = record.name;
    const bool intoExisting = record.intoExisting;
    const SelectionMode mode = selectionMode(record.mode);
    auto body = [name, intoExisting, mode](DocumentState& state, EditContext& edit) {
        return SavedSelectionEditing::applySave(name, intoExisting, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayLoad(ActionStepContext& step)
{
    const RecordedLoadSelection record = step.decode<RecordedLoadSelection>();
    const std::string name = record.name;
    const SelectionMode mode = selectionMode(record.mode);
    auto body = [name, mode](DocumentState& state, EditContext& edit) {
        return SavedSelectionEditing::applyLoad(name, mode, state, edit);
    };
    co_await step.update(std::move(body));
}

} // namespace

// ------------------------------------------------------------ perform functions

Task<void> modifyWithDialog(ModifyDialogSpec spec, CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document || !document->state().selection || !SelectionDialogs::askValue) co_return;
    const std::string name(spec.rawValue());
    const std::map<std::string, double> stored = context.settings().get(SelectionSettings::lastModifyValues);
    const auto found = stored.find(name);
    double initial = found != stored.end() && std::isfinite(found->second) ? found->second : spec.defaultValue();
    initial = std::clamp(initial, spec.minimumValue(), spec.maximumValue());
    const std::optional<double> answer = co_await SelectionDialogs::askValue(spec, initial, context);
    if (!answer || !spec.accepts(*answer)) co_return;
    const double value = *answer;
    std::map<std::string, double> values = context.settings().get(SelectionSettings::lastModifyValues);
    values[name] = value;
    context.settings().set(SelectionSettings::lastModifyValues, values);
    setDialogRecording(context, selectionStep(modifyCommandID(spec), RecordedModification{value}));
    // Whatever the edit does (nothing to change, or a failure), the step
    // must not stay pending for a later, unrelated edit.
    std::exception_ptr failure;
    try {
        if (DocumentEditing* current = context.document()) {
            const SelectionChange result = co_await SelectionEditing::modify(spec.modification(value), *current);
            if (result.isChanged()) context.announce(SelectionAnnouncer::text(result.bounds));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    clearDialogRecording(context);
    if (failure) std::rethrow_exception(failure);
}

Task<void> colorRangeWithDialog(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document || !ColorRangeDialogs::ask) co_return;
    const DocumentState state = document->state();
    if (!ColorSelectionEditing::sampleImage) throw engineMissing("selection.cmd.colorRange", "Color Range…");
    ColorRangeInput input;
    input.sample = co_await ColorSelectionEditing::sampleImage(*document, colorRangeSampleSide);
    input.canvas = state.canvas.size;
    if (const std::shared_ptr<OffscreenRenderer>& renderer = document->renderer()) {
        try {
            QImage picture = co_await renderer->composite(state, CompositeSource::visible(), state.canvas.rect(),
                                                          input.sample.scale,
                                                          ColorSpace::named(ColorSpace::Name::sRGB), 8);
            input.display = std::make_shared<const QImage>(std::move(picture));
        } catch (const std::exception&) {
            // The sheet shows its preview without the picture.
        }
    }
    ColorRangeParameters initial;
    initial.options = context.settings().get(SelectionSettings::colorRange).cleaned();
    const std::optional<ColorRangeParameters> confirmed =
        co_await ColorRangeDialogs::ask(std::move(input), initial, context);
    if (!confirmed || confirmed->samples.empty()) co_return;
    context.settings().set(SelectionSettings::colorRange, confirmed->options.cleaned());
    if (dialogSession(context)) {
        const DocumentEditing* now = context.document();
        const PixelSize canvas = now ? now->state().canvas.size : PixelSize{1, 1};
        setDialogRecording(context, selectionStep(colorRangeID, confirmed->relative(canvas)));
    }
    std::exception_ptr failure;
    try {
        if (DocumentEditing* current = context.document()) {
            if (!ColorSelectionEditing::colorRange) throw engineMissing("selection.cmd.colorRange", "Color Range…");
            const SelectionChange result = co_await ColorSelectionEditing::colorRange(*confirmed, *current);
            if (result.isChanged()) context.announce(SelectionAnnouncer::text(result.bounds));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    clearDialogRecording(context);
    if (failure) std::rethrow_exception(failure);
}

Task<void> growCommand(CommandContext& context, bool contiguous)
{
    const std::int64_t tolerance = wandTolerance(context.settings());
    setDialogRecording(context, selectionStep(contiguous ? growID : similarID, RecordedGrow{tolerance}));
    std::exception_ptr failure;
    try {
        if (DocumentEditing* document = context.document()) {
            if (!ColorSelectionEditing::grow)
                throw contiguous ? engineMissing("selection.cmd.grow", "Grow")
                                 : engineMissing("selection.cmd.similar", "Similar");
            const SelectionChange result = co_await ColorSelectionEditing::grow(contiguous, tolerance, *document);
            if (result.isChanged()) context.announce(SelectionAnnouncer::text(result.bounds));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    clearDialogRecording(context);
    if (failure) std::rethrow_exception(failure);
}

Task<void> replayGrow(ActionStepContext& step, bool contiguous)
{
    const RecordedGrow record = step.decode<RecordedGrow>();
    std::int64_t tolerance = WandOptions{}.tolerance;
    if (record.tolerance)
        tolerance = *record.tolerance; // as recorded, unclamped
    else if (step.settings)
        tolerance = std::clamp<std::int64_t>(step.settings->get(SelectionSettings::wand).tolerance, 0, 255);
    if (!ColorSelectionEditing::applyGrow)
        throw contiguous ? engineMissing("selection.cmd.grow", "Grow")
                         : engineMissing("selection.cmd.similar", "Similar");
    OffscreenRenderer* renderer = step.renderer;
    auto body = [contiguous, tolerance, renderer](DocumentState& state, EditContext& edit) {
        return ColorSelectionEditing::applyGrow(contiguous, tolerance, renderer, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> saveSelectionWithDialog(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document || !document->state().selection || !SavedSelectionDialogs::askSave) co_return;
    std::vector<ChannelEntry> channels = channelEntries(document->state());
    std::string proposed = SavedSelectionEditing::defaultName(document->state());
    const std::optional<SaveSelectionResult> answer =
        co_await SavedSelectionDialogs::askSave(std::move(channels), std::move(proposed), context);
    if (!answer) co_return;
    const SelectionModeOption option = modeOption(answer->operation);
    const SelectionMode mode = answer->target ? selectionMode(option) : SelectionMode::replace;
    DocumentEditing* current = context.document();
    if (!current) co_return;
    if (dialogSession(context)) {
        const SavedSelection* entry = answer->target ? firstSaved(current->state(), *answer->target) : nullptr;
        setDialogRecording(context, selectionStep(saveSelectionID, RecordedSavedSelection{
                                                                       entry ? entry->name : answer->name,
                                                                       entry != nullptr, option}));
    }
    std::exception_ptr failure;
    try {
        const bool saved = co_await SavedSelectionEditing::save(answer->name, answer->target, mode, *current);
        if (saved) {
            const std::vector<SavedSelection>& list = current->state().savedSelections;
            const auto entry = std::find_if(list.rbegin(), list.rend(), [&](const SavedSelection& s) {
                return !answer->target || s.id == *answer->target;
            });
            if (entry != list.rend())
                context.announce(SelectionStrings::s("selection.a11y.saved", "Selection saved as channel “%@”.",
                                                     {FormatArg(entry->name)}));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    clearDialogRecording(context);
    if (failure) std::rethrow_exception(failure);
}

Task<void> loadSelectionWithDialog(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document || document->state().savedSelections.empty() || !SavedSelectionDialogs::askLoad) co_return;
    CommandContext* owner = &context;
    LoadSelectionModel model;
    model.channels = channelEntries(document->state());
    model.selected = model.channels.front().id;
    model.renameChannel = [owner](QUuid id, std::string name) {
        return renameFromSheet(owner, id, std::move(name));
    };
    model.deleteChannel = [owner](QUuid id) { return deleteFromSheet(owner, id); };
    const std::optional<LoadSelectionResult> answer =
        co_await SavedSelectionDialogs::askLoad(std::move(model), context);
    if (!answer) co_return;
    DocumentEditing* current = context.document();
    if (!current) {
        clearDialogRecording(context);
        co_return;
    }
    if (dialogSession(context))
        if (const SavedSelection* entry = firstSaved(current->state(), answer->channel))
            setDialogRecording(context,
                               selectionStep(loadSelectionID, RecordedLoadSelection{entry->name, answer->mode}));
    std::exception_ptr failure;
    try {
        const SelectionChange result =
            co_await SavedSelectionEditing::load(answer->channel, selectionMode(answer->mode), *current);
        if (result.isChanged()) context.announce(SelectionAnnouncer::text(result.bounds));
    } catch (...) {
        failure = std::current_exception();
    }
    clearDialogRecording(context);
    if (failure) std::rethrow_exception(failure);
}

// ------------------------------------------------------------ registration

void registerModifyCommands(FeatureRegistry& registry)
{
    // Menu order: Border, Smooth, Expand, Contract, Feather.
    const ModifyDialogSpec::Kind rows[] = {ModifyDialogSpec::Kind::border, ModifyDialogSpec::Kind::smooth,
                                           ModifyDialogSpec::Kind::expand, ModifyDialogSpec::Kind::contract,
                                           ModifyDialogSpec::Kind::feather};
    std::int64_t order = 10;
    for (const ModifyDialogSpec::Kind kind : rows) {
        const ModifyDialogSpec spec{kind};
        const std::string id = modifyCommandID(spec);
        std::optional<ShortcutKey> shortcut;
        if (kind == ModifyDialogSpec::Kind::feather)
            shortcut = ShortcutKey(ShortcutKey::Special::function(6), Modifier::shift);
        registry.registerCommand(CommandDescriptor(
            id, modifyTitle(kind), std::nullopt, std::move(shortcut), {}, {}, dialogHasSelection,
            [spec](ActionStepContext& step) { return replayModify(spec, step); },
            [spec](CommandContext& context) { return modifyWithDialog(spec, context); }));
        registry.registerMenuItem({id, MenuSectionID("select/modify#main"), order});
        order += 10;
    }
}

void registerColorCommands(FeatureRegistry& registry)
{
    registry.registerCommand(CommandDescriptor(
        colorRangeID, SelectionStrings::r("selection.cmd.colorRange", "Color Range…"), std::string("eyedropper"),
        std::nullopt, {}, {}, dialogDocumentOpen, replayColorRange, colorRangeWithDialog));
    registry.registerCommand(CommandDescriptor(
        growID, SelectionStrings::r("selection.cmd.grow", "Grow"), std::string("square.on.square.dashed"), std::nullopt,
        {}, {}, dialogHasSelection, [](ActionStepContext& step) { return replayGrow(step, true); },
        [](CommandContext& context) { return growCommand(context, true); }));
    registry.registerCommand(CommandDescriptor(
        similarID, SelectionStrings::r("selection.cmd.similar", "Similar"), std::string("square.on.square.dashed"),
        std::nullopt, {}, {}, dialogHasSelection, [](ActionStepContext& step) { return replayGrow(step, false); },
        [](CommandContext& context) { return growCommand(context, false); }));
}

void registerChannelCommands(FeatureRegistry& registry)
{
    registry.registerCommand(CommandDescriptor(
        saveSelectionID, SelectionStrings::r("selection.cmd.saveSelection", "Save Selection…"),
        std::string("square.and.arrow.down"), std::nullopt, {}, {}, dialogHasSelection, replaySave,
        saveSelectionWithDialog));
    registry.registerCommand(CommandDescriptor(
        loadSelectionID, SelectionStrings::r("selection.cmd.loadSelection", "Load Selection…"),
        std::string("square.and.arrow.up"), std::nullopt, {}, {}, hasSavedSelections, replayLoad,
        loadSelectionWithDialog));
}

} // namespace tavrin::selection::SelectionCommands
