#include "Features/Effects/Editors/EffectControls.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tavrin::effects {

// ---------------------------------------------------------------- colour well

EffectColorWell::EffectColorWell(const QString& title, ui::DocumentColors::ColorBinding color,
                                 core::ColorProfile profile, QWidget* parent)
    : QWidget(parent), title_(title), color_(std::move(color)), profile_(std::move(profile)),
      well_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(title, this);
    layout->addWidget(label);
    well_->setFixedSize(44, 22);
    well_->setAccessibleName(title);
    well_->setToolTip(title);
    layout->addWidget(well_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(well_, &QToolButton::clicked, this, &EffectColorWell::openDialog);
    refresh();
}

void EffectColorWell::pick(const core::SpaceColor& color)
{
    ui::DocumentColors::pickerBinding(color_, profile_, true).set(color);
    refresh();
}

void EffectColorWell::pick(const QColor& color)
{
    if (!color.isValid()) return;
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const auto space = core::SpaceColor::make(core::ColorSpace::named(core::ColorSpace::Name::extendedSRGB),
                                              {rgb.redF(), rgb.greenF(), rgb.blueF()}, rgb.alphaF());
    if (space) pick(*space);
}

void EffectColorWell::openDialog()
{
    if (!dialog_) {
        dialog_ = new QColorDialog(this);
        dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
        dialog_->setOption(QColorDialog::NoButtons, true);
        dialog_->setWindowTitle(title_);
        connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
            if (!showing_) pick(picked);
        });
    }
    showing_ = true;
    dialog_->setCurrentColor(ui::DocumentColors::qColor(color_.get(), profile_));
    showing_ = false;
    dialog_->show();
    dialog_->raise();
}

void EffectColorWell::refresh()
{
    const QColor shown = ui::DocumentColors::qColor(color_.get(), profile_);
    well_->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid palette(mid); }")
                             .arg(shown.name(QColor::HexRgb)));
    if (dialog_ && dialog_->isVisible()) {
        showing_ = true;
        dialog_->setCurrentColor(shown);
        showing_ = false;
    }
}

// ---------------------------------------------------------------- picker

EffectPicker::EffectPicker(const QString& title, QStringList items, std::function<std::optional<int>()> selected,
                           std::function<void(int)> choose, QWidget* parent)
    : QWidget(parent), title_(title), menu_(new QComboBox(this)), selected_(std::move(selected)),
      choose_(std::move(choose))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(title, this);
    label->setBuddy(menu_);
    layout->addWidget(label);
    menu_->addItems(items);
    menu_->setAccessibleName(title);
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(menu_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(menu_, &QComboBox::activated, this, [this](int index) { this->choose(index); });
    refresh();
}

QString EffectPicker::currentText() const { return menu_->currentIndex() < 0 ? QString() : menu_->currentText(); }

void EffectPicker::choose(int index)
{
    if (choose_) choose_(index);
    refresh();
}

void EffectPicker::refresh()
{
    const std::optional<int> index = selected_ ? selected_() : std::nullopt;
    const QSignalBlocker block(menu_);
    menu_->setCurrentIndex(index.value_or(-1));
}

} // namespace tavrin::effects
