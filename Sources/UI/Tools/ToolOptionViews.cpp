#include "UI/Tools/ToolOptionViews.h"

#include "Core/Model/ViewportModel.h"
#include "UI/Tools/NavigationTools.h"
#include "UI/Widgets/Internal/UIText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tavrin::ui {

namespace {

QHBoxLayout* optionsRow(QWidget* owner)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

QPushButton* optionsSmallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QFont small = button->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    button->setFont(small);
    button->setFocusPolicy(Qt::NoFocus); // the keyboard stays with the canvas
    return button;
}

} // namespace

core::ViewRequest ToolOptionViews::zoomButtons(core::ViewportModel& viewport)
{
    return core::ViewRequest(zoomButtonsID, &viewport);
}

core::ViewRequest ToolOptionViews::referenceBrush(ReferenceBrushTool& tool)
{
    return core::ViewRequest(referenceBrushID, &tool);
}

QWidget* ToolOptionViews::make(const core::ViewRequest& request)
{
    if (request.viewID == zoomButtonsID)
        if (auto* const* viewport = std::any_cast<core::ViewportModel*>(&request.state); viewport && *viewport)
            return new ZoomButtons(**viewport);
    if (request.viewID == referenceBrushID)
        if (auto* const* tool = std::any_cast<ReferenceBrushTool*>(&request.state); tool && *tool)
            return new ReferenceBrushOptions(**tool);
    return nullptr;
}

ZoomButtons::ZoomButtons(core::ViewportModel& viewport, QWidget* parent) : QWidget(parent)
{
    QHBoxLayout* layout = optionsRow(this);
    auto* actual = optionsSmallButton(internal::uiText("ui.zoom.actual"), this);
    actual->setObjectName(QStringLiteral("ui.zoom.actual"));
    auto* fit = optionsSmallButton(internal::uiText("ui.zoom.fit"), this);
    fit->setObjectName(QStringLiteral("ui.zoom.fit"));
    core::ViewportModel* shown = &viewport;
    connect(actual, &QPushButton::clicked, this, [shown] { shown->setZoom(1.0); });
    connect(fit, &QPushButton::clicked, this, [shown] { shown->fitOnScreen(); });
    layout->addWidget(actual);
    layout->addWidget(fit);
}

ReferenceBrushOptions::ReferenceBrushOptions(ReferenceBrushTool& tool, QWidget* parent) : QWidget(parent), tool_(tool)
{
    QHBoxLayout* layout = optionsRow(this);
    const QString title = internal::uiText("ui.brush.size");
    layout->addWidget(new QLabel(title, this));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(1, 500);
    slider_->setFixedWidth(160);
    slider_->setAccessibleName(title);
    slider_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(slider_);
    value_ = new QLabel(this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF());
    value_->setFont(digits);
    value_->setFixedWidth(60);
    value_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { setSize(value); });
    setSize(tool_.diameter);
}

QString ReferenceBrushOptions::valueText() const
{
    return QString::number(static_cast<long long>(std::trunc(size_))) + QStringLiteral(" px");
}

void ReferenceBrushOptions::setSize(double size)
{
    size_ = size;
    value_->setText(valueText());
    if (slider_->value() != int(std::lround(size))) {
        const QSignalBlocker quiet(slider_);
        slider_->setValue(int(std::lround(size)));
    }
    tool_.diameter = float(size);
}

void ReferenceBrushOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys may have changed the size while the row was hidden.
    size_ = tool_.diameter;
    value_->setText(valueText());
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(std::clamp(size_, 1.0, 500.0))));
}

} // namespace tavrin::ui
