#include "UI/Widgets/QuickMaskControl.h"

#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::ui {

QuickMaskControl::QuickMaskControl(QObject* parent) : QObject(parent) {}

void QuickMaskControl::setActive(bool active)
{
    if (active == isActive_) return;
    isActive_ = active;
    Q_EMIT changed();
}

void QuickMaskControl::setEnabled(bool enabled)
{
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    Q_EMIT changed();
}

void QuickMaskControl::setOnToggle(std::function<void()> action)
{
    onToggle_ = std::move(action);
    Q_EMIT changed();
}

void QuickMaskControl::setOnOpenOptions(std::function<void()> action)
{
    onOpenOptions_ = std::move(action);
    Q_EMIT changed();
}

QuickMaskButton::QuickMaskButton(QuickMaskControl& control, QWidget* parent) : QWidget(parent), control_(&control)
{
    setFixedSize(24, 24);
    setObjectName("qv.toolPalette.quickMask");
    setToolTip(internal::uiText("ui.quickMask.help", "Quick Mask Mode (Q) \u2013 double-click for options"));
    setAccessibleDescription(internal::uiText("ui.quickMask.hint"));
    // A single click waits out the double-click time, so a double click runs only the options.
    singleClick_.setSingleShot(true);
    singleClick_.setInterval(QApplication::doubleClickInterval());
    connect(&singleClick_, &QTimer::timeout, this, [this] {
        if (control_ && control_->isEnabled() && control_->onToggle()) control_->onToggle()();
    });
    connect(&control, &QuickMaskControl::changed, this, &QuickMaskButton::refresh);
    refresh();
    refreshCount_ = 0;
}

QString QuickMaskButton::label() const
{
    if (control_ && control_->isActive()) return internal::uiText("ui.quickMask.off", "Edit in Standard Mode (Q)");
    return internal::uiText("ui.quickMask.on", "Edit in Quick Mask Mode (Q)");
}

QString QuickMaskButton::symbolName() const
{
    return control_ && control_->isActive() ? "circle.dashed.inset.filled" : "circle.dashed";
}

QColor QuickMaskButton::symbolColor() const
{
    if (!control_ || !control_->isEnabled()) {
        QColor dimmed = DesignTokens::nsColor("text.secondary");
        dimmed.setAlphaF(dimmed.alphaF() * 0.4f);
        return dimmed;
    }
    return DesignTokens::nsColor(control_->isActive() ? "text.primary" : "text.secondary");
}

void QuickMaskButton::refresh()
{
    ++refreshCount_;
    setAccessibleName(label());
    // The value is spoken with the label; Qt widgets carry it as part of the name's description.
    setProperty("accessibilityValue",
                internal::uiText(control_ && control_->isActive() ? "ui.quickMask.value.on" : "ui.quickMask.value.off"));
    update();
}

void QuickMaskButton::openOptions()
{
    if (control_ && control_->isEnabled() && control_->onOpenOptions()) control_->onOpenOptions()();
}

void QuickMaskButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 24, 24);
    if (control_ && control_->isActive()) {
        QPainterPath background;
        background.addRoundedRect(frame, 5, 5);
        painter.fillPath(background, DesignTokens::nsColor("surface.toolSelected"));
    }
    internal::paintSymbol(painter, frame, symbolName().toStdString(), 13, symbolColor());
}

void QuickMaskButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    singleClick_.start();
}

void QuickMaskButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    singleClick_.stop();
    openOptions();
}

} // namespace tavrin::ui
