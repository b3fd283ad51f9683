#include "Features/Paint/Commands/FillCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Features/Paint/Dialogs/FillSheets.h"
#include "Features/Paint/Engine/PatternTiler.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/PaintStrings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tavrin::paint {

using namespace core;

// ------------------------------------------------------------ records

void to_json(Json& j, FillColorSource v) { j = v == FillColorSource::foreground ? "foreground" : "background"; }

void from_json(const Json& j, FillColorSource& v)
{
    const std::string raw = json::toString(j, "source");
    if (raw == "foreground")
        v = FillColorSource::foreground;
    else if (raw == "background")
        v = FillColorSource::background;
    else
        throw DecodingError::dataCorrupted("Unknown colour source \"" + raw + "\"");
}

void to_json(Json& j, const RecordedPattern& v)
{
    j = Json{{"photoshopID", v.photoshopID}, {"name", v.name}, {"scale", json::number(v.scale)}};
}

void from_json(const Json& j, RecordedPattern& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("pattern", "object");
    v.photoshopID = json::string(j, "photoshopID");
    v.name = json::string(j, "name");
    v.scale = json::dbl(j, "scale");
}

void to_json(Json& j, const RecordedFill& v)
{
    j = Json{{"color", v.color}, {"blendMode", v.blendMode}, {"opacity", json::number(v.opacity)}};
    if (v.source) j["source"] = *v.source;
    if (v.pattern) j["pattern"] = *v.pattern;
}

void from_json(const Json& j, RecordedFill& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedFill", "object");
    RecordedFill r;
    r.color = json::require(j, "color").get<RGBAColor>();
    r.blendMode = json::require(j, "blendMode").get<LayerBlendMode>();
    r.opacity = json::flt(j, "opacity");
    if (const Json* s = json::optional(j, "source")) r.source = s->get<FillColorSource>();
    if (const Json* p = json::optional(j, "pattern")) r.pattern = p->get<RecordedPattern>();
    v = r;
}

void to_json(Json& j, const RecordedClear& v) { j = Json{{"background", v.background}}; }

void from_json(const Json& j, RecordedClear& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedClear", "object");
    v.background = json::require(j, "background").get<RGBAColor>();
}

namespace FillCommands {

namespace {

LocalizedString fillTitle() { return PaintStrings::r("paint.undo.fill", "Fill"); }
LocalizedString clearTitle() { return PaintStrings::r("paint.undo.clear", "Delete"); }

template <class Record>
std::shared_ptr<const RecordedCommand> fillRecording(std::string_view commandID, const Record& record)
{
    try {
        return std::make_shared<const RecordedCommand>(
            RecordedCommand::encoding(std::string(commandID), 1, record, RecordedTarget::activeLayer()));
    } catch (...) {
        // A record that cannot be encoded records nothing; the edit still runs.
        return nullptr;
    }
}

Task<void> fillEditBody(FillPaint paint, LayerBlendMode mode, float opacity, DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    co_await apply(std::move(paint), mode, opacity, *state.activeLayerID, state, edit);
}

Task<void> clearEditBody(RGBAColor background, DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) co_return;
    co_await applyClear(background, *state.activeLayerID, state, edit);
}

Task<void> performFillDialog(CommandContext& context)
{
    // The sheet fills (or not) by itself; the command only opens it.
    FillSheets::presentFill(context);
    co_return;
}

Task<void> performFillForeground(CommandContext& context)
{
    co_await fill(context, FillPaint::color(context.colors().foreground()), std::nullopt, LayerBlendMode::normal, 1.0f,
                  std::string(fillForegroundID));
}

Task<void> performFillBackground(CommandContext& context)
{
    co_await fill(context, FillPaint::color(context.colors().background()), std::nullopt, LayerBlendMode::normal, 1.0f,
                  std::string(fillBackgroundID));
}

bool fillShortcutEnabled(CommandContext& context) { return canFill(context) && !textInputHasFocus(); }

bool clearEnabled(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && document->selectionBounds() && canFill(context);
}

Task<void> fillReplayBody(FillPaint paint, LayerBlendMode mode, float opacity, LayerID layer, DocumentState& state,
                          EditContext& edit)
{
    co_await apply(std::move(paint), mode, opacity, layer, state, edit);
}

Task<void> clearReplayBody(RGBAColor background, LayerID layer, DocumentState& state, EditContext& edit)
{
    co_await applyClear(background, layer, state, edit);
}

} // namespace

void registerIn(FeatureRegistry& registry)
{
    const std::string backspace = ShortcutKey::Special::backspace;
    registry.registerCommand(CommandDescriptor(std::string(fillDialogID), PaintStrings::r("paint.cmd.fill", "Fill…"),
                                               std::string("drop.fill"),
                                               ShortcutKey(ShortcutKey::Special::function(5), Modifier::shift), {}, {},
                                               canFill, replayFill, performFillDialog));
    registry.registerCommand(CommandDescriptor(
        std::string(fillForegroundID), PaintStrings::r("paint.cmd.fillForeground", "Fill with Foreground Color"),
        std::nullopt, ShortcutKey(backspace, Modifier::option), {}, {}, fillShortcutEnabled, replayFill,
        performFillForeground));
    registry.registerCommand(CommandDescriptor(
        std::string(fillBackgroundID), PaintStrings::r("paint.cmd.fillBackground", "Fill with Background Color"),
        std::nullopt, ShortcutKey(backspace, Modifier::command), {}, {}, fillShortcutEnabled, replayFill,
        performFillBackground));
    registry.registerCommand(CommandDescriptor(std::string(clearID), PaintStrings::r("paint.cmd.clear", "Delete"),
                                               std::nullopt, ShortcutKey(backspace, 0), {}, {}, clearEnabled,
                                               replayClear, clear));

    registry.registerMenuItem({std::string(clearID), MenuSectionID("edit#clipboard"), 50});
    registry.registerMenuItem({std::string(fillDialogID), MenuSectionID("edit#fill"), 10});
    registry.registerMenuItem({std::string(fillForegroundID), MenuSectionID("edit#fill"), 20});
    registry.registerMenuItem({std::string(fillBackgroundID), MenuSectionID("edit#fill"), 30});
    registry.registerMenuItem({std::string(fillDialogID), MenuSectionID("context.canvas.selection#main"), 70});
}

bool canFill(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document) return false;
    if (const auto* session = dynamic_cast<const DocumentSession*>(document); session && session->isBlockedByJob())
        return false;
    const DocumentState& state = document->state();
    const std::optional<LayerNode> layer = state.activeLayer();
    if (!layer) return false;
    if (layer->locks.blocksPixelEdits()) return false;
    const LayerPixels* pixels = state.pixels.get(layer->id);
    const bool hasMask = pixels && pixels->mask;
    if (document->activeEditTarget() == LayerEditTarget::mask) return hasMask;
    switch (layer->kind.kind()) {
    case LayerKind::Case::pixel: return true;
    case LayerKind::Case::content: return false;
    case LayerKind::Case::adjustment:
    case LayerKind::Case::group: return hasMask;
    }
    return false;
}

bool textInputHasFocus()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

Task<void> fill(CommandContext& context, FillPaint paint, std::optional<RecordedPattern> recorded, LayerBlendMode mode,
                float opacity, std::optional<std::string> recordAs)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    std::shared_ptr<const RecordedCommand> recording;
    if (recordAs) {
        if (std::holds_alternative<RGBAColor>(paint.value)) {
            RecordedFill record;
            record.color = std::get<RGBAColor>(paint.value);
            record.blendMode = mode;
            record.opacity = opacity;
            recording = fillRecording(*recordAs, record);
        } else if (recorded) {
            RecordedFill record;
            record.color = RGBAColor::black;
            record.blendMode = mode;
            record.opacity = opacity;
            record.pattern = recorded;
            recording = fillRecording(*recordAs, record);
        } else {
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                                 "Fläche füllen: Musterfüllung ohne RecordedPattern – nicht aufgezeichnet");
        }
    }
    DocumentEditing::Body body = [paint = std::move(paint), mode, opacity](DocumentState& state, EditContext& edit) {
        return fillEditBody(paint, mode, opacity, state, edit);
    };
    co_await document->perform(fillTitle(), std::string("drop.fill"), HistoryKind::edit, 0, recording,
                               std::move(body));
}

Task<void> clear(CommandContext& context)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    const RGBAColor background = context.colors().background();
    const std::shared_ptr<const RecordedCommand> recording = fillRecording(clearID, RecordedClear{background});
    DocumentEditing::Body body = [background](DocumentState& state, EditContext& edit) {
        return clearEditBody(background, state, edit);
    };
    co_await document->perform(clearTitle(), std::string("delete.left"), HistoryKind::edit, 0, recording,
                               std::move(body));
}

std::shared_ptr<const PatternImage> replayedPattern(const RecordedPattern& recorded, ActionStepContext& step,
                                                    std::string_view logPrefix)
{
    PatternCatalog& catalog = PatternCatalog::shared();
    const PatternLibrary::Match match = catalog.find(recorded.photoshopID, recorded.name);
    const std::string shown = PatternLibrary::displayName(recorded.name);
    std::shared_ptr<const PatternImage> image;
    if (match.kind() != PatternLibrary::Match::Kind::notFound && match.resource() && match.groupID()) {
        if (const auto group = catalog.group(*match.groupID()))
            image = PatternLibrary::image(*match.resource(), *group, catalog.directory().get());
    }
    if (!image) throw EditError::patternNotFound(shown);

    const bool logs = !logPrefix.empty();
    if (match.kind() == PatternLibrary::Match::Kind::byName) {
        step.note(PaintStrings::s("paint.fill.pattern.byName",
                                  "The pattern “%@” was found by name only – it can be a different one than when "
                                  "recorded.",
                                  {FormatArg(shown)}));
        if (logs)
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::notice,
                                 std::string(logPrefix) + ": Muster nur über den Namen getroffen (" + shown + ")");
    } else if (match.kind() == PatternLibrary::Match::Kind::byNameAmbiguous) {
        step.note(PaintStrings::s("paint.fill.pattern.byNameAmbiguous",
                                  "The pattern library holds %lld patterns called “%@”. The step was played back "
                                  "with the first one – which that is depends on the order of the sets.",
                                  {FormatArg(match.count()), FormatArg(shown)}));
        if (logs)
            CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::notice,
                                 std::string(logPrefix) + ": Mustername " + shown + " kommt " +
                                     std::to_string(match.count()) + "× vor");
    }
    return image;
}

Task<void> replayFill(ActionStepContext& step)
{
    const RecordedFill record = step.decode<RecordedFill>();
    const LayerID layer = step.layer();
    FillPaint paint = FillPaint::color(record.color);
    if (record.pattern) {
        std::shared_ptr<const PatternImage> image = replayedPattern(*record.pattern, step, "Fläche füllen");
        paint = FillPaint::pattern(std::move(image), record.pattern->scale);
    } else if (record.source && step.colors) {
        paint = FillPaint::color(*record.source == FillColorSource::foreground ? step.colors->foreground()
                                                                              : step.colors->background());
    }
    const LayerBlendMode mode = record.blendMode;
    const float opacity = record.opacity;
    auto body = [paint = std::move(paint), mode, opacity, layer](DocumentState& state, EditContext& edit) {
        return fillReplayBody(paint, mode, opacity, layer, state, edit);
    };
    co_await step.update(std::move(body));
}

Task<void> replayClear(ActionStepContext& step)
{
    const RecordedClear record = step.decode<RecordedClear>();
    const LayerID layer = step.layer();
    const RGBAColor background = record.background;
    auto body = [background, layer](DocumentState& state, EditContext& edit) {
        return clearReplayBody(background, layer, state, edit);
    };
    co_await step.update(std::move(body));
}

PaintFillSource source(const FillPaint& paint, const CanvasInfo& canvas)
{
    if (const auto* color = std::get_if<RGBAColor>(&paint.value)) return PaintFillSource::color(*color);
    const auto& pattern = std::get<FillPaint::Pattern>(paint.value);
    std::optional<PatternTiler> tiler;
    if (pattern.image) tiler = PatternTiler::make(pattern.image, pattern.scale);
    if (!tiler)
        throw EditError::unsupported(PaintStrings::s("paint.fill.pattern.unusable", "pattern without pixels"));
    return PaintFillSource::image(tiler->image(PixelRect(canvas.size), canvas.size.height));
}

Task<void> apply(FillPaint paint, LayerBlendMode mode, float opacity, LayerID layer, DocumentState& state,
                 EditContext& edit)
{
    PaintFillSource fillSource = source(paint, state.canvas);
    // A selection wholly outside the canvas leaves the layer as it is, silently.
    std::optional<Selection> clip = state.selection;
    co_await PaintCompositor::composite(std::move(fillSource), mode, opacity, std::move(clip), layer, state, edit);
}

Task<void> applyClear(RGBAColor background, LayerID layer, DocumentState& state, EditContext& edit)
{
    if (!state.selection) co_return;
    const EditContext::EditableGrid target = edit.editableGrid(layer, state, false);
    const LayerNode* node = state.findNode(layer);
    const bool transparencyLocked = node && node->locks.contains(LayerLocks::transparency);
    if (target.isMask || transparencyLocked) {
        PaintFillSource paint = PaintFillSource::color(background);
        std::optional<Selection> clip = state.selection;
        co_await PaintCompositor::composite(std::move(paint), LayerBlendMode::normal, 1.0f, std::move(clip), layer,
                                            state, edit);
        co_return;
    }
    const std::optional<PixelRect> region = PixelRect(state.canvas.size).intersection(state.selection->bounds);
    if (!region) co_return;
    TileGrid grid = target.grid;
    for (const PixelRect& band : PaintCompositor::bands(*region)) {
        checkCancellation();
        RenderOptions options(RenderBlend::mixWithSelection, state.selection, layer);
        options.respectTransparencyLock = true;
        Image nothing = Image::empty();
        grid = co_await edit.render(std::move(nothing), std::move(grid), band, std::move(options));
    }
    auto entry = state.pixels.find(layer);
    if (entry == state.pixels.end()) entry = state.pixels.emplace(layer, LayerPixels{}).first;
    entry->second.color = std::move(grid);
}

} // namespace FillCommands

} // namespace tavrin::paint
