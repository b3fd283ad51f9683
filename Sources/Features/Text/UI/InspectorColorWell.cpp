#include "Features/Text/UI/InspectorColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace tavrin::text {

InspectorColorWell::InspectorColorWell(const QString& accessibleTitle, bool withOpacity,
                                       std::function<void(const core::RGBAColor&)> onPick, QWidget* parent)
    : QToolButton(parent), withOpacity_(withOpacity), onPick_(std::move(onPick))
{
    setAccessibleName(accessibleTitle);
    setToolTip(accessibleTitle);
    setIconSize(QSize(28, 14));
    connect(this, &QToolButton::clicked, this, [this] { openDialog(); });
    setColor(std::nullopt);
}

void InspectorColorWell::setColor(const std::optional<core::RGBAColor>& color)
{
    color_ = color;
    QPixmap swatch(iconSize());
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::Mid));
    if (color) {
        QColor shown = QColor::fromRgbF(color->r, color->g, color->b, color->a);
        painter.fillRect(swatch.rect().adjusted(0, 0, -1, -1), shown);
    } else {
        painter.drawLine(swatch.rect().bottomLeft(), swatch.rect().topRight());
    }
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setAccessibleDescription(color ? QString::fromStdString(color->hexString()) : QStringLiteral("\u2013"));
}

void InspectorColorWell::pick(const core::RGBAColor& color)
{
    setColor(color);
    if (onPick_) onPick_(color);
}

void InspectorColorWell::openDialog()
{
    auto* dialog = new QColorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, withOpacity_);
    if (color_) dialog->setCurrentColor(QColor::fromRgbF(color_->r, color_->g, color_->b, color_->a));
    connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (!c.isValid()) return;
        pick(core::RGBAColor(float(c.redF()), float(c.greenF()), float(c.blueF()),
                             withOpacity_ ? float(c.alphaF()) : 1.0f));
    });
    dialog->open();
}

} // namespace tavrin::text
