#include "Features/Paint/Tools/EyedropperTool.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Model/ViewportModel.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Tools/StrokeToolBase.h"
#include "Features/Paint/UI/OptionsBars.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <unordered_map>

namespace tavrin::paint {

using namespace core;

const SettingKey<EyedropperOptions> eyedropperSettingsKey{"qv.paint.eyedropper", EyedropperOptions{}};

namespace {

constexpr ModifierFlags eyedropperChord = Modifier::control | Modifier::option | Modifier::command;

std::unordered_map<const ToolContext*, TemporaryEyedropper::Entry>& temporaryEyedropperEntries()
{
    static std::unordered_map<const ToolContext*, TemporaryEyedropper::Entry> entries;
    return entries;
}

} // namespace

// ------------------------------------------------------------ hand-over

namespace TemporaryEyedropper {

void push(ToolContext& context, Tool& origin)
{
    if (entry(context)) return;
    const std::string id(WellKnownID::Tool::eyedropper);
    if (!context.registry().tool(id)) return;
    temporaryEyedropperEntries()[&context] = Entry{&context, &origin};
    context.pushTemporaryTool(id);
}

std::optional<Entry> entry(ToolContext& context)
{
    auto& entries = temporaryEyedropperEntries();
    const auto it = entries.find(&context);
    if (it == entries.end()) return std::nullopt;
    if (context.isTornDown()) {
        entries.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void remove(const ToolContext& context)
{
    temporaryEyedropperEntries().erase(&context);
}

} // namespace TemporaryEyedropper

// ------------------------------------------------------------ cursor

namespace {

QImage eyedropperTinted(const QImage& shape, const QColor& color)
{
    QImage tinted = shape;
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(tinted.rect(), color);
    return tinted;
}

} // namespace

const QCursor& EyedropperCursor::shared()
{
    static const QCursor cursor = [] {
        const QIcon icon = ui::SystemSymbols::icon("eyedropper");
        const QImage symbol = icon.isNull() ? QImage() : icon.pixmap(18, 18).toImage().convertToFormat(
                                                                                 QImage::Format_ARGB32_Premultiplied);
        if (symbol.isNull()) return QCursor(Qt::CrossCursor);
        QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            const QImage white = eyedropperTinted(symbol, Qt::white);
            // A one-point white halo keeps the cursor visible on dark images.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dy != 0) painter.drawImage(QRectF(2 + dx, 2 + dy, 18, 18), white);
            painter.drawImage(QRectF(2, 2, 18, 18), eyedropperTinted(symbol, Qt::black));
        }
        return QCursor(QPixmap::fromImage(image), 2, 20);
    }();
    return cursor;
}

// ------------------------------------------------------------ picking

struct EyedropperTool::PickQueue {
    struct Pick {
        DocumentEditing* document = nullptr;
        ColorState* colors = nullptr;
        ToolContext* context = nullptr;
        PointF at;
        SampleSource source;
        std::int64_t size = 1;
        bool showRing = true;
        bool background = false;
    };
    std::deque<Pick> waiting;
    bool running = false;
    EyedropperTool* tool = nullptr;  // cleared when the tool goes
};

namespace {

Task<void> eyedropperRunPicks(std::shared_ptr<EyedropperTool::PickQueue> queue,
                              std::function<void(const EyedropperTool::PickQueue::Pick&, RGBAColor)> showRing)
{
    // One pick after another, so the colours change in the order of the clicks.
    while (!queue->waiting.empty()) {
        const EyedropperTool::PickQueue::Pick pick = queue->waiting.front();
        queue->waiting.pop_front();
        if (!queue->tool) continue;  // the canvas is gone with its document
        std::optional<RGBAColor> sampled;
        try {
            sampled = co_await pick.document->sample(pick.at, pick.source, pick.size);
        } catch (const std::exception&) {
            sampled.reset();
        }
        if (!sampled || !(sampled->a > 0.001)) continue;
        const RGBAColor color(sampled->r, sampled->g, sampled->b, 1);
        if (pick.background)
            pick.colors->setBackground(color);
        else
            pick.colors->setForeground(color);
        if (pick.showRing && queue->tool) showRing(pick, color);
    }
    queue->running = false;
}

} // namespace

EyedropperTool::EyedropperTool() : options_(eyedropperSettingsKey), picks_(std::make_shared<PickQueue>())
{
    picks_->tool = this;
}

EyedropperTool::~EyedropperTool()
{
    picks_->tool = nullptr;
    if (lastContext_) TemporaryEyedropper::remove(*lastContext_);
}

bool EyedropperTool::isPicking() const
{
    return picks_->running || !picks_->waiting.empty();
}

void EyedropperTool::pick(PointF at, ToolContext& context)
{
    const EyedropperOptions o = options_.value();
    DocumentEditing& document = context.document();
    SampleSource source = SampleSource::composite();
    if (!o.allLayers)
        if (const auto layer = document.activeLayerID())
            if (const LayerNode* node = document.state().findNode(*layer); node && node->kind.hasColorPixels())
                source = SampleSource::ofLayer(*layer);
    picks_->waiting.push_back(PickQueue::Pick{&document, &context.colors(), &context, at, source,
                                              std::int64_t(o.sampleSize), o.showRing, pickBackground_});
    if (picks_->running) return;
    picks_->running = true;
    std::weak_ptr<PickQueue> weak = picks_;
    startOnMain(eyedropperRunPicks(picks_, [weak](const PickQueue::Pick& p, RGBAColor color) {
        const auto queue = weak.lock();
        if (!queue || !queue->tool) return;
        const RGBAColor shown = ui::DocumentColors::extendedSRGB(color, p.document->state().canvas.profile);
        queue->tool->ring_ = Ring{p.at, shown};
        p.context->setNeedsOverlayUpdate();
    }));
}

// ------------------------------------------------------------ Tool

void EyedropperTool::activate(ToolContext& context)
{
    lastContext_ = &context;
    options_.attach(context.settings());
}

void EyedropperTool::deactivate(ToolContext& context)
{
    ring_.reset();
    context.setNeedsOverlayUpdate();
}

void EyedropperTool::pointerDown(const PointerEvent& event, ToolContext& context)
{
    lastContext_ = &context;
    options_.attach(context.settings());
    pickBackground_ = (event.modifiers & Modifier::option) && !TemporaryEyedropper::entry(context);
    pick(event.location(), context);
}

void EyedropperTool::pointerDragged(const PointerEvent& event, ToolContext& context)
{
    pick(event.location(), context);
}

void EyedropperTool::pointerUp(const PointerEvent&, ToolContext& context)
{
    ring_.reset();
    context.setNeedsOverlayUpdate();
}

void EyedropperTool::pointerMoved(const PointerEvent& event, ToolContext& context)
{
    endTemporaryIfReleased(event.modifiers, context);
}

bool EyedropperTool::endTemporaryIfReleased(ModifierFlags modifiers, ToolContext& context)
{
    const auto entry = TemporaryEyedropper::entry(context);
    if (!entry || (modifiers & eyedropperChord) == Modifier::option) return false;
    TemporaryEyedropper::remove(context);
    context.popTemporaryTool();
    return true;
}

bool EyedropperTool::keyDown(const KeyEvent& event, ToolContext& context)
{
    if (!BrushKeys::step(event)) return false;
    const auto entry = TemporaryEyedropper::entry(context);
    if (!entry || !entry->origin) return false;
    return entry->origin->keyDown(event, context);
}

void EyedropperTool::flagsChanged(ModifierFlags modifiers, ToolContext& context)
{
    const auto entry = TemporaryEyedropper::entry(context);
    if (!endTemporaryIfReleased(modifiers, context)) return;
    if (entry && entry->origin) entry->origin->flagsChanged(modifiers, context);
}

std::vector<OverlayItem> EyedropperTool::overlay(ToolContext& context)
{
    if (!ring_) return {};
    const double r = 36 / std::max(context.viewport().pointsPerPixel(), 0.000001);
    QPainterPath circle;
    circle.addEllipse(QPointF(ring_->center.x, ring_->center.y), r, r);
    OverlayStyle colored;
    colored.stroke = OverlayStyle::Paint::color(ring_->color);
    colored.lineWidth = 8;
    return {OverlayItem{circle, colored, true}, OverlayItem{circle, OverlayStyle::outline(), true}};
}

QCursor EyedropperTool::cursor(ToolContext&)
{
    return EyedropperCursor::shared();
}

ViewRequest EyedropperTool::optionsView(ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::view(options_, OptionBars::eyedropperSections(), context);
}

std::vector<ToolOptionsGroup> EyedropperTool::optionsGroups(ToolContext& context)
{
    options_.attach(context.settings());
    return OptionBars::groups(options_, OptionBars::eyedropperSections(), context);
}

std::optional<LocalizedString> EyedropperTool::accessibilityHint() const
{
    return PaintStrings::r("paint.hint.eyedropper",
                           "Click to pick the foreground color, Alt-click for the background color.");
}

} // namespace tavrin::paint
