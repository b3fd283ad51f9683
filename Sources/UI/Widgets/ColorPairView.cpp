#include "UI/Widgets/ColorPairView.h"

#include "Core/Model/ColorState.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/Internal/Symbols.h"
#include "UI/Widgets/Internal/UIText.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavrin::ui {

namespace {

/// A borderless button showing one symbol.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(std::string symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol))
    {
        setFixedSize(24, 24);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        internal::paintSymbol(painter, QRectF(0, 0, 24, 24), symbol_, 9, DesignTokens::nsColor("text.secondary"));
    }

private:
    std::string symbol_;
};

} // namespace

// ---------------------------------------------------------------- checkerboard

Checkerboard::Checkerboard(double cell, QWidget* parent) : QWidget(parent), cell_(cell)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void Checkerboard::paint(QPainter& painter, const QRectF& rect, double cell)
{
    painter.fillRect(rect, Qt::white);
    if (cell <= 0) return;
    const int columns = static_cast<int>(std::ceil(rect.width() / cell));
    const int rows = static_cast<int>(std::ceil(rect.height() / cell));
    const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            if ((i + j) % 2 == 1)
                painter.fillRect(QRectF(rect.x() + j * cell, rect.y() + i * cell, cell, cell), grey);
    painter.restore();
}

void Checkerboard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), cell_);
}

// ---------------------------------------------------------------- swatch

ColorSwatch::ColorSwatch(core::RGBAColor color, std::optional<core::ColorProfile> profile, double size,
                         QWidget* parent)
    : QAbstractButton(parent), color_(color), profile_(std::move(profile)), size_(size)
{
    setFixedSize(24, 24);
}

ColorSwatch::ColorSwatch(core::RGBAColor color, double size, QWidget* parent)
    : ColorSwatch(color, std::nullopt, size, parent)
{
}

void ColorSwatch::setColor(core::RGBAColor color, std::optional<core::ColorProfile> profile)
{
    color_ = color;
    profile_ = std::move(profile);
    update();
}

QColor ColorSwatch::shownColor() const
{
    if (profile_) return DocumentColors::qColor(color_, *profile_);
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return QColor::fromRgbF(unit(color_.r), unit(color_.g), unit(color_.b), unit(color_.a));
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 2, 2);
    painter.save();
    painter.setClipPath(rounded);
    Checkerboard::paint(painter, square, 4);
    painter.restore();
    painter.fillPath(rounded, shownColor());
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.5f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(rounded);
}

// ---------------------------------------------------------------- pair

ColorPairView::ColorPairView(core::ColorState& colors, std::function<std::optional<core::ColorProfile>()> profile,
                             QWidget* parent)
    : QWidget(parent), colors_(colors), profile_(std::move(profile))
{
    setFixedSize(44, 50);
    // Drawn in this order, the later on top.
    swap_ = new SymbolButton("arrow.triangle.swap", this);
    swap_->move(20, 0);
    swap_->setToolTip(internal::uiText("ui.color.swapHelp", "Swap colors (X)"));
    swap_->setAccessibleName(internal::uiText("ui.color.swap"));
    connect(swap_, &QAbstractButton::clicked, this, [this] {
        colors_.swap();
        refresh();
    });
    reset_ = new SymbolButton("circle.lefthalf.filled", this);
    reset_->move(0, 26);
    reset_->setToolTip(internal::uiText("ui.color.resetHelp", "Default colors (D)"));
    reset_->setAccessibleName(internal::uiText("ui.color.reset"));
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        colors_.setForeground(core::RGBAColor::black);
        colors_.setBackground(core::RGBAColor::white);
        refresh();
    });
    background_ = new ColorSwatch(colors.background(), 20, this);
    background_->move(16, 18);
    background_->setAccessibleName(internal::uiText("ui.color.background"));
    connect(background_, &QAbstractButton::clicked, this,
            [this] { ColorPanelBridge::shared().edit(colors_, false); });
    foreground_ = new ColorSwatch(colors.foreground(), 20, this);
    foreground_->move(4, 8);
    foreground_->setAccessibleName(internal::uiText("ui.color.foreground"));
    connect(foreground_, &QAbstractButton::clicked, this, [this] { ColorPanelBridge::shared().edit(colors_, true); });
    // The subscriptions end with the view, so a late change never reaches it.
    foregroundObserver_ = colors_.foregroundProperty().observe([this] { refresh(); });
    backgroundObserver_ = colors_.backgroundProperty().observe([this] { refresh(); });
    refresh();
}

core::ColorProfile ColorPairView::profile() const
{
    if (!profile_) return core::ColorProfile::sRGB();
    return profile_().value_or(core::ColorProfile::sRGB());
}

void ColorPairView::refresh()
{
    const core::ColorProfile shownIn = profile();
    foreground_->setColor(colors_.foreground(), shownIn);
    background_->setColor(colors_.background(), shownIn);
    foreground_->setAccessibleDescription(QString::fromStdString(colors_.foreground().hexString()));
    background_->setAccessibleDescription(QString::fromStdString(colors_.background().hexString()));
}

} // namespace tavrin::ui
