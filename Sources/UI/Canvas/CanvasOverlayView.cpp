#include "UI/Canvas/CanvasOverlayView.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <variant>

namespace tavrin::ui {

namespace {

constexpr int kAntsTickMillis = 40;  // 16 ticks per 0.64 s period of 8 points

QColor paintColor(const core::RGBAColor& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// The pixels a layer can touch: its path's bounds grown by half the widest
// line it is drawn with and a pixel of antialiasing.
QRect paintedBounds(const ShapeLayer& layer)
{
    if (layer.hidden || layer.path.isEmpty()) return {};
    const double grow = std::max(layer.lineWidth, 0.0) / 2 + 2;
    return layer.path.controlPointRect().adjusted(-grow, -grow, grow, grow).toAlignedRect();
}

QRect paintedBounds(const std::vector<ShapeLayer>& layers)
{
    QRect all;
    for (const ShapeLayer& l : layers) all |= paintedBounds(l);
    return all;
}

} // namespace

CanvasOverlayView::CanvasOverlayView(QWidget* parent) : QWidget(parent)
{
    // Clicks reach the canvas view underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    for (ShapeLayer* l : {&gridLayer, &guideLayer, &draggedGuideLayer}) l->lineWidth = 1;
    draggedGuideLayer.dash = {3, 3};
    const QColor accent = palette().color(QPalette::Highlight);
    QColor accentFill = accent;
    accentFill.setAlphaF(0.12f);
    dropPreviewLayer.fill = accentFill;
    dropPreviewLayer.stroke = accent;
    dropPreviewLayer.lineWidth = 2;
    dropPreviewLayer.dash = {6, 4};
    antsBlack.stroke = QColor(Qt::black);
    antsWhite.stroke = QColor(Qt::white);
    antsBlack.dash = antsWhite.dash = {4, 4};
    antsWhite.dashPhase = 4;

    hudBackground_ = new QFrame(this);
    hudBackground_->setStyleSheet("background-color: rgba(30, 30, 30, 220); border-radius: 6px;");
    hudBackground_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hud_ = new QLabel(hudBackground_);
    QFont f = hud_->font();
    f.setPixelSize(13);
    hud_->setFont(f);
    hud_->setAlignment(Qt::AlignCenter);
    hud_->setStyleSheet("color: white; background: transparent;");
    hudBackground_->hide();
    hudTimer_.setSingleShot(true);
    hudTimer_.setInterval(2500);
    connect(&hudTimer_, &QTimer::timeout, hudBackground_, &QWidget::hide);
    antsTimer_.setInterval(kAntsTickMillis);
    connect(&antsTimer_, &QTimer::timeout, this, [this] {
        const double step = 8.0 * kAntsTickMillis / 640.0;
        antsBlack.dashPhase += step;
        antsWhite.dashPhase += step;
        update();
    });
}

void CanvasOverlayView::setItems(const std::vector<std::pair<QPainterPath, core::OverlayStyle>>& items)
{
    // Only where the items were and where they are now needs painting again:
    // the brush's outline follows every pointer move, and repainting the whole
    // canvas beneath it each time would hold up the stroke's own frames.
    const QRect before = paintedBounds(itemLayers_);
    const std::size_t n = items.size();
    while (itemLayers_.size() < 2 * n) itemLayers_.emplace_back();
    for (std::size_t i = 0; i < itemLayers_.size(); ++i) itemLayers_[i].hidden = i >= 2 * n;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [path, style] = items[i];
        ShapeLayer& outer = itemLayers_[2 * i];
        ShapeLayer& inner = itemLayers_[2 * i + 1];
        for (ShapeLayer* l : {&outer, &inner}) {
            l->path = path;
            l->lineWidth = style.lineWidth;
            l->dash = QVector<qreal>(style.dash.begin(), style.dash.end());
            l->fillRule = style.evenOddFill ? Qt::OddEvenFill : Qt::WindingFill;
            l->stroke.reset();
            l->fill.reset();
        }
        if (style.stroke) {
            const auto& v = style.stroke->value;
            if (const auto* c = std::get_if<core::RGBAColor>(&v)) {
                inner.stroke = paintColor(*c);
            } else if (const auto* s = std::get_if<core::OverlayStyle::Paint::Shade>(&v)) {
                inner.stroke = QColor::fromRgbF(0, 0, 0, s->opacity);
            } else {
                outer.stroke = QColor::fromRgbF(0, 0, 0, 0.8f);
                outer.lineWidth = style.lineWidth + 2;
                inner.stroke = QColor(Qt::white);
            }
        }
        if (style.fill) {
            const auto& v = style.fill->value;
            if (const auto* c = std::get_if<core::RGBAColor>(&v))
                inner.fill = paintColor(*c);
            else if (const auto* s = std::get_if<core::OverlayStyle::Paint::Shade>(&v))
                inner.fill = QColor::fromRgbF(0, 0, 0, s->opacity);
            else
                inner.fill = QColor::fromRgbF(1, 1, 1, 0.5f);
        }
    }
    const QRect changed = before | paintedBounds(itemLayers_);
    if (!changed.isEmpty()) update(changed);
}

void CanvasOverlayView::setSelectionPath(const std::optional<QPainterPath>& path, bool animated)
{
    antsBlack.path = antsWhite.path = path.value_or(QPainterPath());
    antsTimer_.stop();
    if (animated && path) antsTimer_.start();
    update();
}

void CanvasOverlayView::showHUD(const QString& message)
{
    hud_->setText(message);
    hud_->adjustSize();
    placeHUD();
    hudBackground_->show();
    hudBackground_->raise();
    hudTimer_.start();
    setAccessibleDescription(message);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

bool CanvasOverlayView::hudVisible() const { return !hudBackground_->isHidden(); }
QString CanvasOverlayView::hudText() const { return hud_->text(); }

void CanvasOverlayView::placeHUD()
{
    const QSize s = hud_->sizeHint();
    hudBackground_->setGeometry((width() - (s.width() + 24)) / 2, 16, s.width() + 24, s.height() + 12);
    hud_->setGeometry(12, 6, s.width(), s.height());
}

void CanvasOverlayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHUD();
}

void CanvasOverlayView::paintLayer(QPainter& painter, const ShapeLayer& layer)
{
    if (layer.hidden || layer.path.isEmpty()) return;
    QPainterPath path = layer.path;
    path.setFillRule(layer.fillRule);
    if (layer.fill) painter.fillPath(path, *layer.fill);
    if (layer.stroke) {
        QPen pen(*layer.stroke, layer.lineWidth);
        if (!layer.dash.isEmpty() && layer.lineWidth > 0) {
            // Qt measures dashes in line widths; the layers give points.
            QVector<qreal> pattern;
            for (qreal d : layer.dash) pattern.push_back(d / layer.lineWidth);
            pen.setDashPattern(pattern);
            pen.setDashOffset(layer.dashPhase / layer.lineWidth);
        }
        painter.strokePath(path, pen);
    }
}

void CanvasOverlayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShapeLayer* l : {&gridLayer, &guideLayer, &draggedGuideLayer, &dropPreviewLayer})
        paintLayer(painter, *l);
    for (const ShapeLayer& l : itemLayers_) paintLayer(painter, l);
    paintLayer(painter, antsBlack);
    paintLayer(painter, antsWhite);
}

} // namespace tavrin::ui
