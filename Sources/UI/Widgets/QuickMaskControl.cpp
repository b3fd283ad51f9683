#include "UI/Widgets/QuickMaskControl.h"

#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrin::ui {

namespace {

// What assistive technology reads of the button: one element with the button
// role, the label, the mode as its value, the hint, and besides pressing an
// action that opens the options (what a double click does).
class QuickMaskAccessible final : public QAccessibleWidget {
public:
    explicit QuickMaskAccessible(QuickMaskButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        auto* b = button();
        switch (kind) {
        case QAccessible::Name: return b->label();
        case QAccessible::Value: return b->accessibilityValue();
        case QAccessible::Description: return internal::uiText("ui.quickMask.hint");
        case QAccessible::Help: return b->toolTip();
        default: return QAccessibleWidget::text(kind);
        }
    }

    QStringList actionNames() const override
    {
        return {pressAction(), QuickMaskButton::optionsActionName()};
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->press();
        else if (name == QuickMaskButton::optionsActionName())
            button()->openOptions();
    }

    int childCount() const override { return 0; }

private:
    QuickMaskButton* button() const { return static_cast<QuickMaskButton*>(widget()); }
};

QAccessibleInterface* quickMaskFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String(QuickMaskButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<QuickMaskButton*>(object);
    return button ? new QuickMaskAccessible(button) : nullptr;
}

} // namespace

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
    static const bool accessible = [] {
        QAccessible::installFactory(quickMaskFactory);
        return true;
    }();
    (void)accessible;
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
    setProperty("accessibilityValue", accessibilityValue());
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, accessibilityValue());
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

QString QuickMaskButton::accessibilityValue() const
{
    return internal::uiText(control_ && control_->isActive() ? "ui.quickMask.value.on" : "ui.quickMask.value.off");
}

QString QuickMaskButton::optionsActionName()
{
    return internal::uiText("ui.quickMask.options");
}

void QuickMaskButton::press()
{
    // Read at the moment of the press, like a click.
    if (control_ && control_->isEnabled() && control_->onToggle()) control_->onToggle()();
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
