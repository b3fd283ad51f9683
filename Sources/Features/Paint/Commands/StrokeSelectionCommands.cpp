#include "Features/Paint/Commands/StrokeSelectionCommands.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/Contributions.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Support/CodingErrors.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Features/Paint/Dialogs/FillSheets.h"
#include "Features/Paint/PaintStrings.h"

#include <algorithm>

namespace tavrin::paint {

using namespace core;

void to_json(Json& j, StrokeLocation v)
{
    switch (v) {
    case StrokeLocation::inside: j = "inside"; return;
    case StrokeLocation::center: j = "center"; return;
    case StrokeLocation::outside: j = "outside"; return;
    }
}

void from_json(const Json& j, StrokeLocation& v)
{
    const std::string raw = json::toString(j, "location");
    if (raw == "inside")
        v = StrokeLocation::inside;
    else if (raw == "center")
        v = StrokeLocation::center;
    else if (raw == "outside")
        v = StrokeLocation::outside;
    else
        throw DecodingError::dataCorrupted("Unknown stroke location \"" + raw + "\"");
}

void to_json(Json& j, const RecordedStrokeSelection& v)
{
    j = Json{{"width", v.width},
             {"location", v.location},
             {"color", v.color},
             {"blendMode", v.blendMode},
             {"opacity", json::number(v.opacity)}};
    if (v.source) j["source"] = *v.source;
    if (v.pattern) j["pattern"] = *v.pattern;
}

void from_json(const Json& j, RecordedStrokeSelection& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("RecordedStrokeSelection", "object");
    RecordedStrokeSelection r;
    r.width = json::int64(j, "width");
    r.location = json::require(j, "location").get<StrokeLocation>();
    r.color = json::require(j, "color").get<RGBAColor>();
    r.blendMode = json::require(j, "blendMode").get<LayerBlendMode>();
    r.opacity = json::flt(j, "opacity");
    if (const Json* s = json::optional(j, "source")) r.source = s->get<FillColorSource>();
    if (const Json* p = json::optional(j, "pattern")) r.pattern = p->get<RecordedPattern>();
    v = r;
}

namespace StrokeSelectionCommands {

namespace {

constexpr const char* kStrokeSymbol = "squareshape.dashed.squareshape";

bool strokeEnabled(CommandContext& context)
{
    DocumentEditing* document = context.document();
    return document && document->state().selection && FillCommands::canFill(context);
}

Task<void> performStroke(CommandContext& context)
{
    // The sheet strokes (or not) by itself; the command only opens it.
    FillSheets::presentStroke(context);
    co_return;
}

Task<void> strokeEditBody(std::int64_t width, StrokeLocation location, FillPaint paint, LayerBlendMode mode,
                          float opacity, DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    co_await apply(width, location, std::move(paint), mode, opacity, *state.activeLayerID, state, edit);
}

Task<void> strokeReplayBody(std::int64_t width, StrokeLocation location, FillPaint paint, LayerBlendMode mode,
                            float opacity, LayerID layer, DocumentState& state, EditContext& edit)
{
    co_await apply(width, location, std::move(paint), mode, opacity, layer, state, edit);
}

} // namespace

void registerIn(FeatureRegistry& registry)
{
    registry.registerCommand(CommandDescriptor(std::string(commandID), PaintStrings::r("paint.cmd.stroke", "Stroke…"),
                                               std::string(kStrokeSymbol), std::nullopt, {}, {}, strokeEnabled,
                                               replay, performStroke));
    registry.registerMenuItem({std::string(commandID), MenuSectionID("edit#fill"), 40});
    registry.registerMenuItem({std::string(commandID), MenuSectionID("context.canvas.selection#main"), 75});
}

Task<void> stroke(CommandContext& context, std::int64_t width, StrokeLocation location, FillPaint paint,
                  std::optional<RecordedPattern> recorded, LayerBlendMode mode, float opacity)
{
    DocumentEditing* document = context.document();
    if (!document) co_return;
    std::shared_ptr<const RecordedCommand> recording;
    const bool isColor = std::holds_alternative<RGBAColor>(paint.value);
    if (isColor || recorded) {
        RecordedStrokeSelection record;
        record.width = width;
        record.location = location;
        record.color = isColor ? std::get<RGBAColor>(paint.value) : RGBAColor::black;
        record.blendMode = mode;
        record.opacity = opacity;
        if (!isColor) record.pattern = recorded;
        try {
            recording = std::make_shared<const RecordedCommand>(
                RecordedCommand::encoding(std::string(commandID), 1, record, RecordedTarget::activeLayer()));
        } catch (...) {
            recording = nullptr;
        }
    } else {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::error,
                             "Kontur: Musterkontur ohne RecordedPattern – nicht aufgezeichnet");
    }
    DocumentEditing::Body body = [=](DocumentState& state, EditContext& edit) {
        return strokeEditBody(width, location, paint, mode, opacity, state, edit);
    };
    co_await document->perform(PaintStrings::r("paint.undo.stroke", "Stroke"), std::string(kStrokeSymbol),
                               HistoryKind::edit, 0, recording, std::move(body));
}

std::int64_t effectiveWidth(std::int64_t width, const CanvasInfo& canvas, const TileGrid& mask)
{
    PixelRect area(canvas.size);
    if (const auto occupied = mask.occupiedBounds()) area = area.united(*occupied);
    const std::int64_t side = std::max(area.width, area.height);
    return std::clamp<std::int64_t>(width, 1, 2 * side + 2);
}

Task<TileGrid> canvasFrame(CanvasInfo canvas)
{
    TileGrid frame = TileGrid::mask(0);
    const PixelRect canvasRect(canvas.size);
    std::vector<PixelRect> partial;
    for (const TileCoord& coord : canvasRect.tileCoords()) {
        const PixelRect tile = coord.rect();
        if (canvasRect.contains(tile))
            frame.setEntry(coord, TileRef::solid(Float4{1, 0, 0, 0}));
        else if (const auto part = tile.intersection(canvasRect))
            partial.push_back(*part);
    }
    for (const PixelRect& part : partial)
        frame = frame.writing(MaskBuffer{part, std::vector<float>(std::size_t(part.width * part.height), 1.0f)});
    co_return frame;
}

Task<bool> apply(std::int64_t width, StrokeLocation location, FillPaint paint, LayerBlendMode mode, float opacity,
                 LayerID layer, DocumentState& state, EditContext& edit)
{
    if (!state.selection)
        throw EditError::unsupported(PaintStrings::s("paint.stroke.noSelection", "Stroke needs a selection."));
    const CanvasInfo canvas = state.canvas;
    TileGrid mask = state.selection->mask;
    // An inverted selection covers the endless plane outside its tiles; only the canvas part has an edge to stroke.
    if (mask.fill()[0] > 0) {
        TileGrid frame = co_await canvasFrame(canvas);
        mask = co_await MaskOps::combine(std::move(mask), std::move(frame), SelectionMode::intersect);
    }
    const std::int64_t w = effectiveWidth(width, canvas, mask);

    TileGrid band;
    switch (location) {
    case StrokeLocation::inside: {
        TileGrid inner = co_await MaskOps::grow(mask, -w);
        band = co_await MaskOps::combine(mask, std::move(inner), SelectionMode::subtract);
        break;
    }
    case StrokeLocation::center: {
        TileGrid outer = co_await MaskOps::grow(mask, (w + 1) / 2);
        TileGrid inner = co_await MaskOps::grow(mask, -(w / 2));
        band = co_await MaskOps::combine(std::move(outer), std::move(inner), SelectionMode::subtract);
        break;
    }
    case StrokeLocation::outside: {
        TileGrid outer = co_await MaskOps::grow(mask, w);
        band = co_await MaskOps::combine(std::move(outer), mask, SelectionMode::subtract);
        break;
    }
    }
    TileGrid frame = co_await canvasFrame(canvas);
    band = co_await MaskOps::combine(std::move(band), std::move(frame), SelectionMode::intersect);
    const std::optional<PixelRect> bounds = co_await MaskOps::exactBounds(band, PixelRect(canvas.size));
    if (!bounds) co_return false;

    PaintFillSource fillSource = FillCommands::source(paint, canvas);
    std::optional<Selection> clip = Selection(std::move(band), *bounds);
    const bool painted =
        co_await PaintCompositor::composite(std::move(fillSource), mode, opacity, std::move(clip), layer, state, edit);
    co_return painted;
}

Task<void> replay(ActionStepContext& step)
{
    const RecordedStrokeSelection record = step.decode<RecordedStrokeSelection>();
    const LayerID layer = step.layer();
    FillPaint paint = FillPaint::color(record.color);
    if (record.pattern) {
        std::shared_ptr<const PatternImage> image = FillCommands::replayedPattern(*record.pattern, step, {});
        paint = FillPaint::pattern(std::move(image), record.pattern->scale);
    } else if (record.source && step.colors) {
        paint = FillPaint::color(record.source == FillColorSource::foreground ? step.colors->foreground()
                                                                             : step.colors->background());
    }
    const std::int64_t width = record.width;
    const StrokeLocation location = record.location;
    const LayerBlendMode mode = record.blendMode;
    const float opacity = record.opacity;
    auto body = [=](DocumentState& state, EditContext& edit) {
        return strokeReplayBody(width, location, paint, mode, opacity, layer, state, edit);
    };
    co_await step.update(std::move(body));
}

} // namespace StrokeSelectionCommands

} // namespace tavrin::paint
