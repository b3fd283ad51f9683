#include "Features/Paint/Tools/CloneTools.h"

#include "Core/Model/ViewportModel.h"
#include "Features/Paint/Engine/HealingProcessor.h"
#include "Features/Paint/Engine/SpotHealingProcessor.h"
#include "Features/Paint/PaintStrings.h"

#include <QPainterPath>

#include <algorithm>

namespace tavrin::paint {

using namespace core;

bool HealingBrushTool::prewarmStarted = false;
bool SpotHealingBrushTool::prewarmStarted = false;

// ------------------------------------------------------------ clone base

bool CloneToolBase::handlePointerDownWithoutStroke(const PointerEvent& event, ToolContext&)
{
    if (!(event.modifiers & Modifier::option)) return false;
    sourcePoint_ = event.location();
    offset_.reset();
    return true;
}

std::optional<BrushStrokeStyle> CloneToolBase::strokeStyle(const PointerEvent& event, const StrokeTarget& target,
                                                           ToolContext& context)
{
    if (!sourcePoint_) {
        context.showHUD(PaintStrings::r("paint.clone.noSource", "Alt-click to set a source."));
        return std::nullopt;
    }
    const bool accepted = target.kind == StrokeTarget::Kind::layerPixels
                          || (target.kind == StrokeTarget::Kind::layerMask && supportsMaskTarget());
    if (!accepted) {
        context.showHUD(PaintStrings::r("paint.healing.noMask", "The Healing Brush doesn’t work on layer masks."));
        return std::nullopt;
    }
    const PointF at = event.location();
    const bool aligned = options_.value().aligned;
    const PointF strokeOffset =
        aligned && offset_ ? *offset_ : PointF{sourcePoint_->x - at.x, sourcePoint_->y - at.y};
    pendingOffset_ = strokeOffset;
    const SampleSource from = samplesAllLayers() ? SampleSource::composite() : SampleSource::ofLayer(target.layer);
    return makeStyle(StrokeSource::clone(from, strokeOffset), StrokeMode::paint, blendMode());
}

void CloneToolBase::strokeDidBegin(const PointerEvent&, ToolContext&)
{
    if (!pendingOffset_) return;
    const PointF taken = *std::exchange(pendingOffset_, std::nullopt);
    if (options_.value().aligned) offset_ = taken;
    lastStrokeOffset_ = taken;
}

std::vector<OverlayItem> CloneToolBase::extraOverlay(ToolContext& context)
{
    if (!sourcePoint_) return {};
    PointF c = *sourcePoint_;
    if (hover_) {
        if (isStroking() && lastStrokeOffset_)
            c = {hover_->x + lastStrokeOffset_->x, hover_->y + lastStrokeOffset_->y};
        else if (options_.value().aligned && offset_)
            c = {hover_->x + offset_->x, hover_->y + offset_->y};
    }
    const double h = 8 / std::max(context.viewport().pointsPerPixel(), 0.000001);
    QPainterPath path;
    path.moveTo(c.x - h, c.y);
    path.lineTo(c.x + h, c.y);
    path.moveTo(c.x, c.y - h);
    path.lineTo(c.x, c.y + h);
    return {OverlayItem{path, OverlayStyle::outline(), true}};
}

std::optional<LocalizedString> CloneToolBase::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.cloneKeys", "Alt-click sets the source. Left and right bracket change the size.");
}

// ------------------------------------------------------------ clone stamp

LayerBlendMode CloneStampTool::blendMode() const
{
    const BrushPaintMode& mode = options_.value().mode;
    return mode.kind == BrushPaintMode::Case::blend ? mode.blendMode : LayerBlendMode::normal;
}

bool CloneStampTool::prefersBackgroundFinish() const
{
    return options_.value().sampleAllLayers && estimatedTiles().size() > 7;
}

LocalizedString CloneStampTool::undoTitle() const { return PaintStrings::r("paint.undo.cloneStamp", "Clone Stamp"); }

// ------------------------------------------------------------ healing brush

StrokeFinishProcess HealingBrushTool::postProcess(const BrushStrokeStyle& style)
{
    return HealingProcessor::postProcess(style.tip.diameter);
}

void HealingBrushTool::activate(ToolContext& context)
{
    StrokeToolBase::activate(context);
    if (prewarmStarted) return;
    prewarmStarted = true;
    startOnMain(HealingProcessor::prewarm());
}

LocalizedString HealingBrushTool::undoTitle() const
{
    return PaintStrings::r("paint.undo.healingBrush", "Healing Brush");
}

// ------------------------------------------------------------ spot healing brush

std::optional<BrushStrokeStyle> SpotHealingBrushTool::strokeStyle(const PointerEvent&, const StrokeTarget& target,
                                                                  ToolContext& context)
{
    if (target.kind != StrokeTarget::Kind::layerPixels) {
        context.showHUD(
            PaintStrings::r("paint.spot.noMask", "The Spot Healing Brush doesn’t work on layer masks."));
        return std::nullopt;
    }
    return makeStyle(StrokeSource::color(RGBAColor(0.45, 0.45, 0.45, 1)), StrokeMode::paint, LayerBlendMode::normal);
}

StrokeFinishProcess SpotHealingBrushTool::postProcess(const BrushStrokeStyle& style)
{
    const SpotHealMode mode =
        options_.value().spotMode == SpotHealMode::contentAware ? SpotHealMode::contentAware : SpotHealMode::proximity;
    return SpotHealingProcessor::postProcess(style.tip.diameter, mode);
}

void SpotHealingBrushTool::activate(ToolContext& context)
{
    StrokeToolBase::activate(context);
    if (prewarmStarted) return;
    prewarmStarted = true;
    startOnMain(SpotHealingProcessor::prewarm());
}

LocalizedString SpotHealingBrushTool::undoTitle() const
{
    return PaintStrings::r("paint.undo.spotHealingBrush", "Spot Healing Brush");
}

std::optional<LocalizedString> SpotHealingBrushTool::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.spotKeys",
                           "Paint over the flaw; no source is needed. Left and right bracket change the size.");
}

} // namespace tavrin::paint

#include "Core/IO/FeatureRegistry.h"
#include "Features/Paint/Tools/ToneTools.h"

namespace tavrin::paint {

void registerRetouchTools(core::FeatureRegistry& registry)
{
    using core::ToolGroupID;
    registry.registerToolGroup(
        {ToolGroupID("paint.cloneStamp"), PaintStrings::r("paint.group.cloneStamp", "Clone Stamp"), 330, U's'});
    registry.registerToolGroup(
        {ToolGroupID("paint.healingBrush"), PaintStrings::r("paint.group.healingBrush", "Healing Brush"), 340, U'j'});
    registry.registerToolGroup(
        {ToolGroupID("paint.dodge"), PaintStrings::r("paint.group.dodge", "Dodge/Burn/Sponge"), 350, U'o'});

    registry.registerTool({"paint.cloneStamp", PaintStrings::r("paint.tool.cloneStamp", "Clone Stamp"),
                           "square.on.square.dashed", ToolGroupID("paint.cloneStamp"), 0,
                           [] { return std::make_unique<CloneStampTool>(PaintSettings::cloneStamp); }});
    registry.registerTool({"paint.healingBrush", PaintStrings::r("paint.tool.healingBrush", "Healing Brush"), "bandage",
                           ToolGroupID("paint.healingBrush"), 0,
                           [] { return std::make_unique<HealingBrushTool>(PaintSettings::healingBrush); }});
    registry.registerTool({"paint.spotHealingBrush",
                           PaintStrings::r("paint.tool.spotHealingBrush", "Spot Healing Brush"), "bandage.fill",
                           ToolGroupID("paint.healingBrush"), 10,
                           [] { return std::make_unique<SpotHealingBrushTool>(PaintSettings::spotHealingBrush); }});
    registry.registerTool({"paint.dodge", PaintStrings::r("paint.tool.dodge", "Dodge Tool"), "sun.max",
                           ToolGroupID("paint.dodge"), 0, [] { return std::make_unique<DodgeTool>(PaintSettings::dodge); }});
    registry.registerTool({"paint.burn", PaintStrings::r("paint.tool.burn", "Burn Tool"), "moon",
                           ToolGroupID("paint.dodge"), 10, [] { return std::make_unique<BurnTool>(PaintSettings::burn); }});
    registry.registerTool({"paint.sponge", PaintStrings::r("paint.tool.sponge", "Sponge Tool"), "paintpalette",
                           ToolGroupID("paint.dodge"), 20,
                           [] { return std::make_unique<SpongeTool>(PaintSettings::sponge); }});
}

} // namespace tavrin::paint
