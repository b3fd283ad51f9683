#include "Features/Paint/Tools/ToneTools.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Features/Paint/PaintStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

using namespace core;

bool ToneToolBase::prewarmStarted = false;

double ToneToolBase::previewWeight(PointF location, const StrokeTarget& target, ToolContext& context)
{
    if (kind() == ToneBrushProcessor::Kind::sponge || target.kind != StrokeTarget::Kind::layerPixels) return 1;
    const DocumentState& state = context.document().state();
    const auto it = state.pixels.find(target.layer);
    if (it == state.pixels.end() || !it->second.color) return 1;
    if (!std::isfinite(location.x) || !std::isfinite(location.y)) return 1;
    const Float4 p = it->second.color->pixel(std::int64_t(std::floor(location.x)), std::int64_t(std::floor(location.y)));
    const float a = p[3];
    if (!(a > 0.00001f)) return 1;
    const double l = 0.3 * p[0] / a + 0.59 * p[1] / a + 0.11 * p[2] / a;
    const double d = l - ToneBrushProcessor::center(options_.value().toneRange);
    const double w = std::exp(-8 * d * d);
    return std::isfinite(w) ? std::clamp(w, 0.0, 1.0) : 1.0;
}

std::optional<BrushStrokeStyle> ToneToolBase::strokeStyle(const PointerEvent& event, const StrokeTarget& target,
                                                          ToolContext& context)
{
    if (target.kind != StrokeTarget::Kind::layerPixels) {
        context.showHUD(PaintStrings::r("paint.tone.noMask", "Dodge, Burn and Sponge don’t work on layer masks."));
        return std::nullopt;
    }
    BrushStrokeStyle style = makeStyle(StrokeSource::color(previewColor()), StrokeMode::paint, previewBlend());
    const double exposure = options_.value().exposure;
    const double clamped = std::isfinite(exposure) ? std::clamp(exposure, 0.0, 1.0) : 0.0;
    style.opacity = float(clamped * previewWeight(event.location(), target, context));
    return style;
}

StrokeFinishProcess ToneToolBase::postProcess(const BrushStrokeStyle&)
{
    const StrokeOptions& o = options_.value();
    return ToneBrushProcessor::postProcess(kind(), o.toneRange, o.protectTones, o.spongeMode == SpongeMode::saturate);
}

void ToneToolBase::activate(ToolContext& context)
{
    StrokeToolBase::activate(context);
    if (prewarmStarted) return;
    prewarmStarted = true;
    startOnMain(ToneBrushProcessor::prewarm());
}

std::optional<LocalizedString> ToneToolBase::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.toneKeys",
                           "Left and right bracket change the size. Number keys set the exposure.");
}

LocalizedString DodgeTool::undoTitle() const { return PaintStrings::r("paint.undo.dodge", "Dodge"); }

LocalizedString BurnTool::undoTitle() const { return PaintStrings::r("paint.undo.burn", "Burn"); }

RGBAColor SpongeTool::previewColor() const
{
    return options_.value().spongeMode == SpongeMode::saturate ? RGBAColor(1, 0, 0, 1) : RGBAColor(0.5, 0.5, 0.5, 1);
}

LocalizedString SpongeTool::undoTitle() const { return PaintStrings::r("paint.undo.sponge", "Sponge"); }

} // namespace tavrin::paint
