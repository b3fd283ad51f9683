// The crop tool.
#include "Features/Transform/Tools/CropTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Operations/AutoStraighten.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/FreeTransformController.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"
#include "Features/Transform/UI/CropOptionsBar.h"

#include <algorithm>
#include <cmath>

namespace tavrin::transform {

namespace {

core::PixelSize cropCanvasOf(core::ToolContext& context) { return context.document().state().canvas.size; }

void cropReport(core::ToolContext* context, const std::exception_ptr& failure)
{
    if (!context || !failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        context->report(error);
    } catch (...) {
    }
}

/// Keeps a document session alive while a task awaits it.
std::shared_ptr<void> cropKeepAlive(core::DocumentEditing& document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) return session->shared_from_this();
    return nullptr;
}

bool cropIsCorner(CropBox::Handle handle)
{
    using H = CropBox::Handle;
    return handle == H::topLeft || handle == H::topRight || handle == H::bottomRight || handle == H::bottomLeft;
}

} // namespace

CropTool::CropTool()
    : session_(std::make_shared<CropSession>(core::PixelSize{1, 1})), self_(std::make_shared<CropTool*>(this))
{
}

CropTool::~CropTool()
{
    *self_ = nullptr;
    session_->onChange = nullptr;
}

void CropTool::synchronise(core::ToolContext& context)
{
    const core::PixelSize canvas = cropCanvasOf(context);
    if (canvas != session_->canvasSize()) session_->reset(canvas);
}

double CropTool::tolerance(core::ToolContext& context) const
{
    return 6 / std::max(context.viewport().pointsPerPixel(), 1e-6);
}

// ------------------------------------------------------------ activation

void CropTool::activate(core::ToolContext& context)
{
    context_ = &context;
    const core::PixelSize canvas = cropCanvasOf(context);
    if (!settingsApplied_) {
        settingsApplied_ = true;
        session_->setOverlay(TransformSettings::cropOverlayValue(context.settings().get(TransformSettings::cropOverlay)));
        session_->setDeleteCroppedPixels(context.settings().get(TransformSettings::deleteCroppedPixels));
    }
    if (canvas != session_->canvasSize()) session_->reset(canvas);
    session_->onChange = [weak = std::weak_ptr<CropTool*>(self_)] {
        const auto self = weak.lock();
        if (self && *self && (*self)->context_) (*self)->context_->setNeedsOverlayUpdate();
    };
    context.setNeedsOverlayUpdate();
}

void CropTool::deactivate(core::ToolContext&)
{
    drag_ = std::monostate{};
    snap_.reset();
    context_ = nullptr;
}

// ------------------------------------------------------------ pointer

void CropTool::pointerDown(const core::PointerEvent& event, core::ToolContext& context)
{
    if (session_->isApplying()) return;
    synchronise(context);
    const core::PointF p = event.location();
    if (session_->isStraightening()) {
        drag_ = StraightenDrag{p, p};
        return;
    }
    const CropBox box = session_->box();
    const auto hit = box.hitTest(p, tolerance(context));
    using Kind = FreeTransformBox::HitPart::Kind;
    if (event.clickCount == 2 && hit.kind == Kind::inside) {
        commit(context);
        return;
    }
    if (hit.kind == Kind::handle)
        drag_ = ResizeDrag{hit.handle, box};
    else if (hit.kind == Kind::inside && event.clickCount != 2)
        drag_ = session_->isPristine() ? Drag(DrawDrag{p}) : Drag(MoveDrag{p, box});
    else
        drag_ = RotateDrag{p, box};
    snap_ = SnapDrag::make(context, {});
}

void CropTool::pointerDragged(const core::PointerEvent& event, core::ToolContext& context)
{
    if (!isDragging()) return;
    core::PointF p = event.location();
    const bool bypass = (event.modifiers & core::Modifier::control) != 0 || session_->box().angle != 0;
    const bool shift = (event.modifiers & core::Modifier::shift) != 0;
    if (snap_) snap_->engine.zoom = context.viewport().pointsPerPixel();
    auto snapPoint = [&](core::SnapAxes axes) {
        if (!snap_) return;
        const core::SnapResult result = snap_->engine.snap(p, axes, bypass);
        p = result.applied(p);
        snap_->lines = result.lines;
    };

    if (auto* resize = std::get_if<ResizeDrag>(&drag_)) {
        std::optional<double> ratio = session_->aspect();
        if (!ratio && shift && cropIsCorner(resize->handle))
            ratio = resize->box.rect.width / std::max(resize->box.rect.height, 1e-6);
        using H = CropBox::Handle;
        const H h = resize->handle;
        snapPoint(cropIsCorner(h) ? core::SnapAxes::both()
                  : (h == H::top || h == H::bottom) ? core::SnapAxes::y()
                                                    : core::SnapAxes::x());
        session_->setBox(CropBox::resized(resize->box, h, p, ratio, 1));
    } else if (auto* move = std::get_if<MoveDrag>(&drag_)) {
        core::RectF r = move->box.rect.offsetBy(p.x - move->start.x, p.y - move->start.y);
        if (snap_) {
            const core::SnapResult result = snap_->engine.snap(r, core::SnapAxes::both(), bypass);
            r = result.applied(r);
            snap_->lines = result.lines;
        }
        session_->setBox(CropBox(r, move->box.angle));
    } else if (auto* rotate = std::get_if<RotateDrag>(&drag_)) {
        if (snap_) snap_->lines.clear();
        session_->setBox(CropBox::rotated(rotate->box, rotate->start, p, shift));
    } else if (auto* draw = std::get_if<DrawDrag>(&drag_)) {
        std::optional<double> ratio = session_->aspect();
        if (!ratio && shift) ratio = 1.0;
        snapPoint(core::SnapAxes::both());
        if (std::hypot(p.x - draw->start.x, p.y - draw->start.y) >= 2)
            session_->setBox(CropBox::drawn(draw->start, p, ratio));
    } else if (auto* straighten = std::get_if<StraightenDrag>(&drag_)) {
        if (snap_) snap_->lines.clear();
        straighten->current = p;
    }
    session_->setPristine(false);
    context.setNeedsOverlayUpdate();
}

void CropTool::pointerUp(const core::PointerEvent& event, core::ToolContext& context)
{
    if (isDragging()) {
        pointerDragged(event, context);
        if (const auto* straighten = std::get_if<StraightenDrag>(&drag_)) {
            if (const auto a = CropBox::straightenAngle(straighten->start, event.location())) {
                session_->setAngle(*a);
                session_->setStraightening(false);
            }
        }
    }
    drag_ = std::monostate{};
    snap_.reset();
    context.setNeedsOverlayUpdate();
}

void CropTool::pointerMoved(const core::PointerEvent& event, core::ToolContext& context)
{
    if (session_->isStraightening()) {
        hoverCursor_ = QCursor(Qt::CrossCursor);
        return;
    }
    const auto hit = session_->box().hitTest(event.location(), tolerance(context));
    using Kind = FreeTransformBox::HitPart::Kind;
    using H = CropBox::Handle;
    if (hit.kind == Kind::handle && (hit.handle == H::top || hit.handle == H::bottom))
        hoverCursor_ = QCursor(Qt::SizeVerCursor);
    else if (hit.kind == Kind::handle && (hit.handle == H::left || hit.handle == H::right))
        hoverCursor_ = QCursor(Qt::SizeHorCursor);
    else if (hit.kind == Kind::inside)
        hoverCursor_ = QCursor(Qt::OpenHandCursor);
    else
        hoverCursor_ = QCursor(Qt::CrossCursor);
}

QCursor CropTool::cursor(core::ToolContext&) { return hoverCursor_; }

// ------------------------------------------------------------ keys

bool CropTool::keyDown(const core::KeyEvent& event, core::ToolContext& context)
{
    if (event.modifiers & (core::Modifier::control | core::Modifier::option | core::Modifier::command)) return false;
    const auto offset = ArrowKey::offset(event);
    if (!offset) return false;
    const CropBox box = session_->box();
    session_->setBox(CropBox(box.rect.offsetBy(double(offset->first), double(offset->second)), box.angle));
    session_->setPristine(false);
    context.setNeedsOverlayUpdate();
    return true;
}

// ------------------------------------------------------------ apply and reset

void CropTool::cancel(core::ToolContext& context)
{
    if (session_->isApplying()) return;
    drag_ = std::monostate{};
    snap_.reset();
    session_->setStraightening(false);
    session_->reset(cropCanvasOf(context));
    context.setNeedsOverlayUpdate();
}

void CropTool::commit(core::ToolContext& context)
{
    if (session_->isApplying()) return;
    synchronise(context);
    const CropBox box = session_->box();
    const core::PixelSize canvas = session_->canvasSize();
    if (box.angle == 0 && box.pixelRect() == core::PixelRect(0, 0, canvas.width, canvas.height)) return;
    session_->setApplying(true);
    core::DocumentEditing& document = context.document();
    work_ = core::startOnMain(
        applyCrop(self_, &document, cropKeepAlive(document), box, session_->deleteCroppedPixels()));
}

core::Task<void> CropTool::applyCrop(std::shared_ptr<CropTool*> self, core::DocumentEditing* document,
                                     [[maybe_unused]] std::shared_ptr<void> keepAlive, CropBox box, bool deleteCropped)
{
    const std::uint64_t physical = core::SystemInfo::physicalMemory();
    core::DocumentEditing::Body body = [box, deleteCropped, physical](core::DocumentState& state,
                                                                      core::EditContext& edit) {
        return TransformOps::crop(box, deleteCropped, state, edit, physical);
    };
    std::exception_ptr failure;
    try {
        co_await document->perform(TransformStrings::r("transform.undo.crop", "Crop"), std::string("crop"),
                                   core::HistoryKind::edit, 0, nullptr, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) TransformAnnouncer::announce(TransformStrings::s("transform.crop.done", "Cropped"));
    CropTool* tool = *self;
    if (!tool) co_return;
    cropReport(tool->context_, failure);
    tool->session_->setApplying(false);
    tool->session_->reset(document->state().canvas.size);
    if (tool->context_) tool->context_->setNeedsOverlayUpdate();
}

// ------------------------------------------------------------ overlay

std::vector<core::OverlayItem> CropTool::overlay(core::ToolContext& context)
{
    synchronise(context);
    const CropBox box = session_->box();
    const core::PixelSize canvas = session_->canvasSize();
    std::vector<core::OverlayItem> items;

    const QPainterPath outline = box.outlinePath();
    const QRectF around = QRectF(0, 0, double(canvas.width), double(canvas.height))
                              .united(outline.boundingRect())
                              .adjusted(-100000, -100000, 100000, 100000);
    QPainterPath shade;
    shade.addRect(around);
    shade.addPath(outline);
    items.push_back({shade, core::OverlayStyle::cropShade(), true});
    items.push_back({outline, core::OverlayStyle::outline(), true});

    if (session_->overlay() != CropOverlay::none) {
        const int n = session_->overlay() == CropOverlay::thirds ? 3 : 8;
        const core::RectF r = box.rect.standardized();
        QPainterPath guide;
        auto line = [&](core::PointF a, core::PointF b) {
            const core::PointF da = box.toDocument(a);
            const core::PointF db = box.toDocument(b);
            guide.moveTo(da.x, da.y);
            guide.lineTo(db.x, db.y);
        };
        for (int i = 1; i < n; ++i) {
            const double x = r.minX() + double(i) / n * r.width;
            const double y = r.minY() + double(i) / n * r.height;
            line({x, r.minY()}, {x, r.maxY()});
            line({r.minX(), y}, {r.maxX(), y});
        }
        core::OverlayStyle style;
        style.stroke = core::OverlayStyle::Paint::contrasting();
        style.lineWidth = 0.5;
        items.push_back({guide, style, true});
    }

    QPainterPath handles;
    for (const auto handle : FreeTransformBox::allHandles) {
        const core::PointF v = context.viewPoint(box.handlePoint(handle));
        handles.addRect(QRectF(v.x - 4, v.y - 4, 8, 8));
    }
    items.push_back({handles, core::OverlayStyle::handle(), false});

    if (const auto* straighten = std::get_if<StraightenDrag>(&drag_)) {
        QPainterPath line;
        line.moveTo(straighten->start.x, straighten->start.y);
        line.lineTo(straighten->current.x, straighten->current.y);
        core::OverlayStyle style;
        style.stroke = core::OverlayStyle::Paint::contrasting();
        style.lineWidth = 1;
        style.dash = {4, 3};
        items.push_back({line, style, true});
    }
    if (snap_) {
        auto lines = TransformSnapping::overlay(snap_->lines, context);
        items.insert(items.end(), lines.begin(), lines.end());
    }
    return items;
}

std::optional<core::LocalizedString> CropTool::accessibilityHint() const
{
    return TransformStrings::r("transform.crop.hint",
                               "Drag the handles to set the crop. Drag outside to straighten. Return applies, Esc resets.");
}

// ------------------------------------------------------------ automatic straightening

void CropTool::autoStraighten(core::ToolContext& context)
{
    if (session_->isApplying()) return;
    synchronise(context);
    session_->setAnalyzing(true);
    core::DocumentEditing& document = context.document();
    work_ = core::startOnMain(searchHorizon(self_, &document, cropKeepAlive(document)));
}

core::Task<void> CropTool::searchHorizon(std::shared_ptr<CropTool*> self, core::DocumentEditing* document,
                                         [[maybe_unused]] std::shared_ptr<void> keepAlive)
{
    std::exception_ptr failure;
    std::optional<double> angle;
    try {
        angle = co_await AutoStraighten::angle(*document);
    } catch (...) {
        failure = std::current_exception();
    }
    CropTool* tool = *self;
    core::ToolContext* context = tool ? tool->context_ : nullptr;
    if (failure) {
        cropReport(context, failure);
    } else if (!angle) {
        if (context) context->showHUD(TransformStrings::r("transform.crop.autoStraighten.none", "No horizon found."));
    } else {
        if (tool) tool->session_->setAngle(*angle);
        TransformAnnouncer::announce(AutoStraighten::announcement(*angle));
    }
    if (context) context->setNeedsOverlayUpdate();
    if (tool) tool->session_->setAnalyzing(false);
}

// ------------------------------------------------------------ options bar

core::ViewRequest CropTool::optionsView(core::ToolContext& context)
{
    return CropOptionsBar::view(*this, context);
}

std::vector<core::ToolOptionsGroup> CropTool::optionsGroups(core::ToolContext& context)
{
    return CropOptionsBar::groups(*this, context);
}

} // namespace tavrin::transform
