#include "Features/Paint/Tools/GradientTool.h"
#include "Features/Paint/UI/OptionsBars.h"

#include "Core/Editing/EditContext.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Paint/Engine/PaintCompositor.h"
#include "Features/Paint/Model/PresetCatalogs.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Tools/BucketTool.h"
#include "Features/Paint/Tools/EyedropperTool.h"
#include "Features/Paint/Tools/PaintActions.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavrin::paint {

using namespace core;

namespace {

Task<void> gradientEdit(GradientSpec spec, LayerBlendMode mode, float opacity, DocumentState& state,
                        EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    const PixelRect canvasRect(state.canvas.size);
    PaintFillSource source = PaintFillSource::image(spec.image(canvasRect, state.canvas.size.height));
    std::optional<Selection> clip = state.selection;
    const bool painted = co_await PaintCompositor::composite(std::move(source), mode, opacity, std::move(clip),
                                                             *state.activeLayerID, state, edit);
    if (!painted) throw NothingToDo();
}

} // namespace

GradientTool::GradientTool() : uptime(fillToolUptime), options_(PaintSettings::gradient) {}

PointF GradientTool::constrained(PointF start, PointF point, bool shift)
{
    if (!shift) return point;
    const double dx = point.x - start.x, dy = point.y - start.y;
    const double r = std::hypot(dx, dy);
    if (!(r > 0)) return point;
    const double step = std::numbers::pi / 4;
    const double a = std::round(std::atan2(dy, dx) / step) * step;  // halves round away from zero
    return {start.x + r * std::cos(a), start.y + r * std::sin(a)};
}

double GradientTool::handleRadius(double pointsPerPixel) { return 3 / std::max(pointsPerPixel, 0.000001); }

GradientSpec GradientTool::spec(PointF from, PointF to, const GradientOptions& options, const ColorState& colors)
{
    GradientSpec s;
    s.start = from;
    s.end = to;
    s.kind = options.kind;
    s.reverse = options.reverse;
    s.dither = options.dither;
    // A library gradient (`customID`) that the catalogue still holds paints
    // its ramp; one that has left the library falls back to the preset.
    if (options.customID) {
        GradientCatalog& catalog = GradientCatalog::shared();
        if (const std::optional<GradientDefinition> definition = catalog.gradient(*options.customID))
            s.ramp = catalog.ramp(*definition, colors);
    }
    switch (options.preset) {
    case GradientPreset::foregroundToBackground:
        s.from = colors.foreground();
        s.to = colors.background();
        break;
    case GradientPreset::foregroundToTransparent: {
        s.from = colors.foreground();
        RGBAColor clear = colors.foreground();
        clear.a = 0;
        s.to = clear;
        break;
    }
    case GradientPreset::blackToWhite:
        s.from = RGBAColor::black;
        s.to = RGBAColor::white;
        break;
    }
    return s;
}

TaskHandle GradientTool::apply(PointF from, PointF to, ToolContext& context)
{
    options_.attach(context.settings());
    const GradientOptions options = options_.value();
    const GradientSpec gradient = spec(from, to, options, context.colors());
    const LayerBlendMode mode = options.mode;
    const float opacity = float(options.opacity);
    PaintActions::Edit edit = [gradient, mode, opacity](DocumentState& state, EditContext& context) {
        return gradientEdit(gradient, mode, opacity, state, context);
    };
    return PaintActions::run(context, PaintStrings::r("paint.undo.gradient", "Gradient"), "square.lefthalf.filled",
                             std::move(edit));
}

void GradientTool::activate(ToolContext& context) { options_.attach(context.settings()); }

void GradientTool::deactivate(ToolContext& context)
{
    start_.reset();
    end_.reset();
    context.setNeedsOverlayUpdate();
}

void GradientTool::cancel(ToolContext& context) { deactivate(context); }

void GradientTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    options_.attach(context.settings());
    start_ = event.location();
    end_ = event.location();
    context.setNeedsOverlayUpdate();
}

void GradientTool::pointerDragged(const PointerEvent& event, ToolContext& context)
{
    if (!start_) return;
    end_ = constrained(*start_, event.location(), (event.modifiers & Modifier::shift) != 0);
    context.setNeedsOverlayUpdate();
}

void GradientTool::pointerUp(const PointerEvent& event, ToolContext& context)
{
    if (start_) {
        const PointF finish = constrained(*start_, event.location(), (event.modifiers & Modifier::shift) != 0);
        if (std::hypot(finish.x - start_->x, finish.y - start_->y) >= 1) pending_ = apply(*start_, finish, context);
    }
    start_.reset();
    end_.reset();
    context.setNeedsOverlayUpdate();
}

bool GradientTool::keyDown(const KeyEvent& event, ToolContext& context)
{
    const auto opacity = typedFillOpacity(digits_, event, uptime ? uptime() : fillToolUptime());
    if (!opacity) return false;
    options_.attach(context.settings());
    options_.modify([&](GradientOptions& o) { o.opacity = *opacity; });
    return true;
}

void GradientTool::flagsChanged(ModifierFlags modifiers, ToolContext& context)
{
    if (!start_ && isEyedropperChord(modifiers)) TemporaryEyedropper::push(context, *this);
}

std::vector<OverlayItem> GradientTool::overlay(ToolContext& context)
{
    if (!start_ || !end_) return {};
    QPainterPath line;
    line.moveTo(start_->x, start_->y);
    line.lineTo(end_->x, end_->y);
    const double r = handleRadius(context.viewport().pointsPerPixel());
    QPainterPath handles;
    handles.addEllipse(QRectF(start_->x - r, start_->y - r, 2 * r, 2 * r));
    handles.addEllipse(QRectF(end_->x - r, end_->y - r, 2 * r, 2 * r));
    return {OverlayItem{line, OverlayStyle::outline(), true}, OverlayItem{handles, OverlayStyle::handle(), true}};
}

QCursor GradientTool::cursor(ToolContext&) { return QCursor(Qt::CrossCursor); }

std::optional<LocalizedString> GradientTool::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.gradient", "Drag to draw a gradient. Shift constrains the angle.");
}

core::ViewRequest GradientTool::optionsView(core::ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::view(options_, OptionBars::gradientSections(), context);
}

std::vector<core::ToolOptionsGroup> GradientTool::optionsGroups(core::ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::groups(options_, OptionBars::gradientSections(), context);
}

} // namespace tavrin::paint
