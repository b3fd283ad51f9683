#include "Features/Paint/Tools/StrokeToolBase.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Painting/BrushStrokeSession.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Tools/EyedropperTool.h"
#include "Features/Paint/UI/OptionsBars.h"

#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrin::paint {

using namespace core;
namespace F = StrokeToolFeatures;

namespace {

constexpr ModifierFlags strokeToolChord = Modifier::control | Modifier::option | Modifier::command;

double strokeToolUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ------------------------------------------------------------ digits and brackets

std::optional<int> DigitEntry::digit(std::uint16_t keyCode)
{
    // X11 key codes: the main-row digits 1 … 9, 0 are 10 … 19; the keypad
    // rows are 7 8 9 (79–81), 4 5 6 (83–85), 1 2 3 (87–89) and 0 (90).
    if (keyCode >= 10 && keyCode <= 18) return keyCode - 9;
    if (keyCode == 19) return 0;
    switch (keyCode) {
    case 79: return 7;
    case 80: return 8;
    case 81: return 9;
    case 83: return 4;
    case 84: return 5;
    case 85: return 6;
    case 87: return 1;
    case 88: return 2;
    case 89: return 3;
    case 90: return 0;
    default: return std::nullopt;
    }
}

std::optional<DigitEntry::Result> DigitEntry::value(const KeyEvent& event, double now)
{
    if (event.modifiers & strokeToolChord) return std::nullopt;
    const auto d = digit(event.keyCode);
    if (!d) return std::nullopt;
    const bool shift = (event.modifiers & Modifier::shift) != 0;
    if (!last || last->shift != shift || now - last->time > 0.6) {
        last = Pending{*d, now, shift};
        return Result{*d == 0 ? 1.0 : *d / 10.0, shift};
    }
    const int first = last->digit;
    last.reset();
    return Result{(10 * first + *d) / 100.0, shift};
}

std::optional<BrushKeys::Step> BrushKeys::step(const KeyEvent& event)
{
    if (event.modifiers & (Modifier::control | Modifier::command)) return std::nullopt;
    const std::string& c = event.characters;
    const bool typedSmaller = c == "[" || c == "{";
    const bool typedLarger = c == "]" || c == "}";
    const bool neither = !typedSmaller && !typedLarger;
    const bool smaller = typedSmaller || (neither && event.keyCode == KeyEvent::keyCodeLeftBracket);
    const bool larger = typedLarger || (neither && event.keyCode == KeyEvent::keyCodeRightBracket);
    if (smaller == larger) return std::nullopt;
    return Step{larger, (event.modifiers & Modifier::shift) != 0 || c == "{" || c == "}"};
}

// ------------------------------------------------------------ base

StrokeToolBase::StrokeToolBase(SettingKey<StrokeOptions> settingsKey)
    : uptime(strokeToolUptime), options_(std::move(settingsKey))
{
}

LocalizedString StrokeToolBase::undoTitle() const
{
    return PaintStrings::r("paint.undo.brush", "Brush Stroke");
}

F::Flags StrokeToolBase::barFeatures() const
{
    return usesHardEdge() ? features() & ~(F::hardness | F::flow | F::smoothing) : features();
}

std::optional<BrushStrokeStyle> StrokeToolBase::strokeStyle(const PointerEvent&, const StrokeTarget&,
                                                            ToolContext& context)
{
    return makeStyle(StrokeSource::color(context.colors().foreground()), StrokeMode::paint, LayerBlendMode::normal);
}

BrushStrokeStyle StrokeToolBase::makeStyle(StrokeSource source, StrokeMode mode, LayerBlendMode blendMode) const
{
    const StrokeOptions o = options_.value();
    const F::Flags f = features();
    const bool hard = usesHardEdge();
    const bool brushLike = (f & F::brushLike) != 0;
    BrushStrokeStyle s;
    s.tip.diameter = float(o.size);
    s.tip.hardness = hard ? 1.f : ((f & F::hardness) ? float(o.hardness) : 1.f);
    s.tip.roundness = brushLike ? float(std::clamp(o.tipRoundness, 0.01, 1.0)) : 1.f;
    s.tip.angle = brushLike && std::isfinite(o.tipAngle) ? float(o.tipAngle) : 0.f;
    s.tip.spacing = (f & F::spacing) ? float(std::clamp(o.spacing, 0.01, 1.0)) : 0.1f;
    s.tip.mask = brushLike && !hard ? BrushCatalog::shared().mask(o.tipSelection) : nullptr;
    s.tip.dynamics = brushLike && !hard ? o.dynamics : BrushDynamics::none();
    s.source = std::move(source);
    s.opacity = (f & F::opacity) ? float(o.opacity) : 1.f;
    s.flow = (f & F::flow) && !hard ? float(o.flow) : 1.f;
    s.blendMode = blendMode;
    s.mode = mode;
    s.pressureSize = (f & F::pressure) ? o.pressureSize : false;
    s.pressureOpacity = (f & F::pressure) ? o.pressureOpacity : false;
    s.smoothing = (f & F::smoothing) && !hard ? float(o.smoothing) : 0.f;
    s.hardEdgePencil = hard;
    return s;
}

StrokeTarget StrokeToolBase::strokeTarget(const LayerID& layer, const DocumentState& state)
{
    if (state.activeEditTarget == LayerEditTarget::mask) return StrokeTarget::layerMask(layer);
    if (const LayerNode* node = state.findNode(layer)) {
        const auto kind = node->kind.kind();
        if (kind == LayerKind::Case::adjustment || kind == LayerKind::Case::group) {
            const auto it = state.pixels.find(layer);
            if (it != state.pixels.end() && it->second.mask) return StrokeTarget::layerMask(layer);
        }
    }
    return StrokeTarget::layerPixels(layer);
}

void StrokeToolBase::activate(ToolContext& context)
{
    options_.attach(context.settings());
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::deactivate(ToolContext& context)
{
    finishStroke(context, false);
    hover_.reset();
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::pointerDown(const PointerEvent& event, ToolContext& context)
{
    options_.attach(context.settings());
    finishStroke(context, false);
    hover_ = event.location();
    if ((event.modifiers & strokeToolChord) == (Modifier::control | Modifier::option)) {
        const StrokeOptions& o = options_.value();
        tipDrag_ = TipDrag{event.viewLocation, event.location(), o.size, o.hardness};
        context.setNeedsOverlayUpdate();
        return;
    }
    if (handlePointerDownWithoutStroke(event, context)) {
        context.setNeedsOverlayUpdate();
        return;
    }
    DocumentEditing& document = context.document();
    const auto layer = document.activeLayerID();
    if (!layer) {
        context.report(EditError::noActiveLayer());
        context.setNeedsOverlayUpdate();
        return;
    }
    const StrokeTarget target = strokeTarget(*layer, document.state());
    const auto style = strokeStyle(event, target, context);
    if (!style) {
        context.setNeedsOverlayUpdate();
        return;
    }
    std::shared_ptr<StrokeSession> session;
    try {
        session = context.beginStroke(*style, target);
    } catch (const std::exception& error) {
        context.report(error);
        context.setNeedsOverlayUpdate();
        return;
    }
    stroke_ = std::move(session);
    strokePostProcess_ = postProcess(*style);
    estimatedTiles_.clear();
    lastEstimatePoint_.reset();
    noteStrokePoint(event.location(), PixelRect(document.state().canvas.size));
    strokeDidBegin(event, context);
    if (stroke_) stroke_->add(event.sample);
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::pointerDragged(const PointerEvent& event, ToolContext& context)
{
    if (!tipDrag_) {
        hover_ = event.location();
        if (stroke_) {
            noteStrokePoint(event.location(), PixelRect(context.document().state().canvas.size));
            stroke_->add(event.sample);
        }
        context.setNeedsOverlayUpdate();
        return;
    }
    double p = context.viewport().pointsPerPixel();
    if (!(p > 0.000001)) p = 0.000001;
    const TipDrag drag = *tipDrag_;
    const bool hard = usesHardEdge();
    const bool usesHardness = (features() & F::hardness) && !hard;
    options_.modify([&](StrokeOptions& o) {
        const double size = std::round(drag.size + 2 * (event.viewLocation.x - drag.view.x) / p);
        o.size = std::clamp(std::isfinite(size) ? size : drag.size, 1.0, 5000.0);
        if (usesHardness) o.hardness = std::clamp(drag.hardness - (event.viewLocation.y - drag.view.y) / 200, 0.0, 1.0);
    });
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::pointerUp(const PointerEvent& event, ToolContext& context)
{
    if (tipDrag_) {
        tipDrag_.reset();
    } else {
        hover_ = event.location();
        finishStroke(context, true);
    }
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::pointerMoved(const PointerEvent& event, ToolContext& context)
{
    hover_ = event.location();
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::finishStroke(ToolContext& context, bool background)
{
    if (!stroke_) return;
    const std::shared_ptr<StrokeSession> session = std::exchange(stroke_, nullptr);
    StrokeFinishProcess post = std::exchange(strokePostProcess_, nullptr);
    // Only the core's own strokes take a post-process of the whole layer; a
    // stroke of another engine ends plainly.
    const auto engineStroke = std::dynamic_pointer_cast<BrushStrokeSession>(session);
    try {
        if (!engineStroke) {
            session->end(undoTitle(), undoSymbol(), nullptr);
        } else if (background && (post || prefersBackgroundFinish())) {
            std::weak_ptr<const int> alive = alive_;
            ToolContext* reportTo = &context;
            engineStroke->finishInBackground(undoTitle(), undoSymbol(), std::move(post),
                                             [alive, reportTo](std::exception_ptr error) {
                                                 if (!alive.lock() || !error) return;
                                                 try {
                                                     std::rethrow_exception(error);
                                                 } catch (const std::exception& e) {
                                                     reportTo->report(e);
                                                 } catch (...) {
                                                 }
                                             });
        } else {
            // The stroke engine moves a heavy merge off the main thread by itself.
            engineStroke->endWith(undoTitle(), undoSymbol(), std::move(post));
        }
    } catch (const std::exception& error) {
        context.report(error);
    }
}

void StrokeToolBase::noteStrokePoint(PointF point, const PixelRect& canvas)
{
    const double r = options_.value().size * 0.5 + 1;
    const PointF q = lastEstimatePoint_.value_or(point);
    lastEstimatePoint_ = point;
    const double distance = std::hypot(point.x - q.x, point.y - q.y);
    const double stepLength = std::min(std::max(r, 1.0), 128.0);
    const auto n = std::int64_t(std::ceil(distance / stepLength));
    for (std::int64_t i = 0; i <= n; ++i) {
        const double t = n == 0 ? 1 : double(i) / double(n);
        const PointF c{q.x + (point.x - q.x) * t, q.y + (point.y - q.y) * t};
        const PixelRect square = PixelRect::enclosing(RectF{c.x - r, c.y - r, 2 * r, 2 * r});
        const auto inside = square.intersection(canvas);
        if (!inside) continue;
        for (const TileCoord& tile : inside->tileCoords()) estimatedTiles_.insert(tile);
    }
}

bool StrokeToolBase::keyDown(const KeyEvent& event, ToolContext& context)
{
    if (const auto result = digits_.value(event, uptime ? uptime() : strokeToolUptime())) {
        options_.attach(context.settings());
        applyDigit(*result, context);
        return true;
    }
    const auto step = BrushKeys::step(event);
    if (!step) return false;
    if (step->hardness) {
        if (!(features() & F::hardness) || usesHardEdge()) return true;
        options_.attach(context.settings());
        options_.modify([&](StrokeOptions& o) {
            o.hardness = std::clamp(std::round(o.hardness * 4) * 0.25 + (step->larger ? 0.25 : -0.25), 0.0, 1.0);
        });
    } else {
        options_.attach(context.settings());
        options_.modify([&](StrokeOptions& o) { o.size = StrokeOptions::steppedSize(o.size, step->larger); });
    }
    context.setNeedsOverlayUpdate();
    return true;
}

void StrokeToolBase::applyDigit(const DigitEntry::Result& result, ToolContext&)
{
    const F::Flags f = features();
    if (result.shift) {
        if ((f & F::flow) && !usesHardEdge()) options_.modify([&](StrokeOptions& o) { o.flow = result.fraction; });
    } else if (f & F::opacity) {
        options_.modify([&](StrokeOptions& o) { o.opacity = result.fraction; });
    } else if (f & F::exposure) {
        options_.modify([&](StrokeOptions& o) { o.exposure = std::max(result.fraction, 0.01); });
    }
}

void StrokeToolBase::flagsChanged(ModifierFlags modifiers, ToolContext& context)
{
    modifiers_ = modifiers;
    if (allowsTemporaryEyedropper() && !stroke_ && (modifiers & strokeToolChord) == Modifier::option)
        TemporaryEyedropper::push(context, *this);
    context.setNeedsOverlayUpdate();
}

void StrokeToolBase::cancel(ToolContext&)
{
    if (tipDrag_) {
        const TipDrag drag = *tipDrag_;
        options_.modify([&](StrokeOptions& o) {
            o.size = drag.size;
            o.hardness = drag.hardness;
        });
        tipDrag_.reset();
    }
    if (stroke_) stroke_->cancel();
    stroke_.reset();
    strokePostProcess_ = nullptr;
}

std::vector<OverlayItem> StrokeToolBase::overlay(ToolContext& context)
{
    std::vector<OverlayItem> items = extraOverlay(context);
    const StrokeOptions& o = options_.value();
    auto circle = [](PointF c, double r) {
        QPainterPath path;
        path.addEllipse(QPointF(c.x, c.y), r, r);
        return path;
    };
    if (tipDrag_) {
        items.push_back({circle(tipDrag_->center, o.size / 2), OverlayStyle::brushCursor(), true});
        if ((features() & F::hardness) && !usesHardEdge() && o.hardness > 0) {
            OverlayStyle inner;
            inner.stroke = OverlayStyle::Paint::contrasting();
            inner.lineWidth = 1;
            inner.dash = {3, 3};
            items.push_back({circle(tipDrag_->center, o.size / 2 * o.hardness), inner, true});
        }
    } else if (hover_ && !(modifiers_ & Modifier::capsLock) && o.size * context.viewport().pointsPerPixel() >= 4) {
        items.push_back({circle(*hover_, o.size / 2), OverlayStyle::brushCursor(), true});
    }
    return items;
}

namespace {

/// The brush picker's import button: the preset import command, run by the canvas's context.
std::function<void()> strokeImportAction(ToolContext& context)
{
    ToolContext* c = &context;
    return [c] {
        if (c && !c->isTornDown()) core::startOnMain(c->perform("paint.importPhotoshopPresets"));
    };
}

} // namespace

ViewRequest StrokeToolBase::optionsView(ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::view(options_, OptionBars::strokeSections(barFeatures(), strokeImportAction(context)), context);
}

std::vector<ToolOptionsGroup> StrokeToolBase::optionsGroups(ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::groups(options_, OptionBars::strokeSections(barFeatures(), strokeImportAction(context)),
                              context);
}

std::optional<LocalizedString> StrokeToolBase::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.brushKeys", "Left and right bracket change the size.");
}

} // namespace tavrin::paint
