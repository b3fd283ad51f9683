#include "UI/Tools/NavigationTools.h"

#include "UI/Tools/ToolOptionViews.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/DocumentState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Support/CoreErrors.h"

#include <QChar>

#include <cmath>

namespace tavrin::ui {

using namespace tavrin::core;

namespace {
LocalizedString ui(const char* key, const char* english)
{
    return LocalizedString("UI", key, english);
}
} // namespace

void CoreTools::registerTools(FeatureRegistry& registry)
{
    const std::string hand(WellKnownID::Tool::hand), zoom(WellKnownID::Tool::zoom);
    registry.registerToolGroup({ToolGroupID("core.hand"), ui("tool.hand", "Hand"), 900, U'h'});
    registry.registerTool({hand, ui("tool.hand", "Hand"), "hand.raised", ToolGroupID("core.hand"), 0,
                           [] { return std::make_unique<HandTool>(); }});
    registry.registerToolGroup({ToolGroupID("core.zoom"), ui("tool.zoom", "Zoom"), 910, U'z'});
    registry.registerTool({zoom, ui("tool.zoom", "Zoom"), "magnifyingglass", ToolGroupID("core.zoom"), 0,
                           [] { return std::make_unique<ZoomTool>(); }});
}

void CoreTools::registerFallbacks(FeatureRegistry& registry)
{
    for (const ToolGroupDescriptor& group : registry.toolGroups())
        if (group.shortcut && QChar::toLower(char32_t(*group.shortcut)) == U'b') return;
    registry.registerToolGroup(
        {ToolGroupID("core.referenceBrush"), ui("tool.referenceBrush", "Brush (Reference)"), 300, U'b'});
    registry.registerTool({"core.referenceBrush", ui("tool.referenceBrush", "Brush (Reference)"), "paintbrush.pointed",
                           ToolGroupID("core.referenceBrush"), 0,
                           [] { return std::make_unique<ReferenceBrushTool>(); }});
}

// ------------------------------------------------------------ hand

void HandTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    if (event.clickCount == 2) {
        context.viewport().fitOnScreen();
        return;
    }
    last = event.viewLocation;
}

void HandTool::pointerDragged(const PointerEvent& event, ToolContext& context)
{
    if (!last) return;
    context.viewport().pan({event.viewLocation.x - last->x, event.viewLocation.y - last->y});
    last = event.viewLocation;
}

void HandTool::pointerUp(const PointerEvent&, ToolContext&)
{
    last.reset();
}

QCursor HandTool::cursor(ToolContext&)
{
    return QCursor(last ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

std::optional<LocalizedString> HandTool::accessibilityHint() const
{
    return ui("tool.hand.hint", "Drag to move the view. Double-click to fit.");
}

// ------------------------------------------------------------ zoom

void ZoomTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    if (event.clickCount == 2) {
        context.viewport().setZoom(1, std::optional<PointF>());
        return;
    }
    context.viewport().zoomStep((event.modifiers & Modifier::option) == 0, event.viewLocation);
}

QCursor ZoomTool::cursor(ToolContext&)
{
    return Qt::CrossCursor;
}

std::optional<LocalizedString> ZoomTool::accessibilityHint() const
{
    return ui("tool.zoom.hint", "Click to zoom in, Alt-click to zoom out.");
}

// ------------------------------------------------------------ reference brush

void ReferenceBrushTool::deactivate(ToolContext& context)
{
    endStroke(context);
}

void ReferenceBrushTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    const DocumentState& model = context.document().state();
    if (!model.activeLayerID) {
        context.report(EditError::noActiveLayer());
        return;
    }
    const StrokeTarget target = model.activeEditTarget == LayerEditTarget::mask
                                    ? StrokeTarget::layerMask(*model.activeLayerID)
                                    : StrokeTarget::layerPixels(*model.activeLayerID);
    BrushStrokeStyle style;
    style.tip.diameter = diameter;
    style.tip.hardness = hardness;
    style.tip.roundness = 1;
    style.tip.angle = 0;
    style.tip.spacing = 0.1f;
    style.source = StrokeSource::color(context.colors().foreground());
    style.mode = event.device == PointerDevice::eraser ? StrokeMode::erase : StrokeMode::paint;
    style.pressureSize = event.device == PointerDevice::pen || event.device == PointerDevice::eraser;
    style.pressureOpacity = false;
    style.smoothing = 0.1f;
    std::shared_ptr<StrokeSession> session;
    try {
        session = context.beginStroke(style, target);
    } catch (const std::exception& error) {
        context.report(error);
        return;
    }
    stroke = session;
    if (stroke) stroke->add(event.sample);
}

void ReferenceBrushTool::pointerDragged(const PointerEvent& event, ToolContext& context)
{
    hover = event.location();
    if (stroke) stroke->add(event.sample);
    context.setNeedsOverlayUpdate();
}

void ReferenceBrushTool::pointerUp(const PointerEvent&, ToolContext& context)
{
    endStroke(context);
}

void ReferenceBrushTool::pointerMoved(const PointerEvent& event, ToolContext& context)
{
    hover = event.location();
    context.setNeedsOverlayUpdate();
}

void ReferenceBrushTool::pointerExited(ToolContext& context)
{
    // The circle shows where the next dab lands; with the pointer gone from
    // the canvas it must not stay behind where the pointer last was.
    if (stroke || !hover) return;
    hover.reset();
    context.setNeedsOverlayUpdate();
}

void ReferenceBrushTool::endStroke(ToolContext& context)
{
    if (!stroke) return;
    std::shared_ptr<StrokeSession> ending = std::exchange(stroke, nullptr);
    try {
        ending->end(ui("history.brushStroke", "Brush Stroke"), std::string("paintbrush.pointed"), nullptr);
    } catch (const std::exception& error) {
        context.report(error);
    }
}

float ReferenceBrushTool::steppedDiameter(float d, bool grow)
{
    const float step = d < 10 ? 1.f : (d < 100 ? 10.f : 25.f);
    const float next = grow ? d + step : d - step;
    if (std::isnan(next)) return 1;
    return std::clamp(next, 1.f, 5000.f);
}

bool ReferenceBrushTool::keyDown(const KeyEvent& event, ToolContext& context)
{
    bool grow;
    if (event.characters == "]" || event.keyCode == KeyEvent::keyCodeRightBracket)
        grow = true;
    else if (event.characters == "[" || event.keyCode == KeyEvent::keyCodeLeftBracket)
        grow = false;
    else
        return false;
    diameter = steppedDiameter(diameter, grow);
    context.setNeedsOverlayUpdate();
    return true;
}

void ReferenceBrushTool::cancel(ToolContext&)
{
    if (stroke) stroke->cancel();
    stroke.reset();
}

std::vector<OverlayItem> ReferenceBrushTool::overlay(ToolContext&)
{
    if (!hover) return {};
    const double r = double(diameter) / 2;
    QPainterPath circle;
    circle.addEllipse(QRectF(hover->x - r, hover->y - r, double(diameter), double(diameter)));
    return {OverlayItem{circle, OverlayStyle::brushCursor(), true}};
}

QCursor ReferenceBrushTool::cursor(ToolContext&)
{
    return Qt::CrossCursor;
}

// ------------------------------------------------------------ option bars

core::ViewRequest HandTool::optionsView(ToolContext& context)
{
    return ToolOptionViews::zoomButtons(context.viewport());
}

core::ViewRequest ZoomTool::optionsView(ToolContext& context)
{
    return ToolOptionViews::zoomButtons(context.viewport());
}

core::ViewRequest ReferenceBrushTool::optionsView(ToolContext&)
{
    return ToolOptionViews::referenceBrush(*this);
}

} // namespace tavrin::ui
