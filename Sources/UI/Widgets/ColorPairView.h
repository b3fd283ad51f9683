#pragma once
// The foreground and background swatches at the foot of the tool palette,
// with a swap button and a reset button; the swatch over a checkerboard that
// panels use too.
//
// The pair follows the colour state itself: every change of either colour,
// from a key on any canvas, the colour dialog or a panel of any window, shows
// at once. The window calls `refresh()` when its document's profile changes.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Support/Observation.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin::core {
class ColorState;
}

namespace tavrin::ui {

/// White cells and cells of 0.8 grey, the top-left one white.
class Checkerboard : public QWidget {
    Q_OBJECT
public:
    explicit Checkerboard(double cell, QWidget* parent = nullptr);
    /// Paints the board into `rect` of a painter.
    static void paint(QPainter& painter, const QRectF& rect, double cell);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cell_;
};

/// A colour square over a checkerboard, in the colour's document profile.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(core::RGBAColor color, std::optional<core::ColorProfile> profile, double size,
                QWidget* parent = nullptr);
    ColorSwatch(core::RGBAColor color, double size, QWidget* parent = nullptr);

    void setColor(core::RGBAColor color, std::optional<core::ColorProfile> profile);
    core::RGBAColor color() const { return color_; }
    /// The colour as it is drawn.
    QColor shownColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::RGBAColor color_;
    std::optional<core::ColorProfile> profile_;
    double size_;
};

class ColorPairView : public QWidget {
    Q_OBJECT
public:
    /// `profile` gives the document's canvas profile; none (or no function) means sRGB.
    ColorPairView(core::ColorState& colors, std::function<std::optional<core::ColorProfile>()> profile,
                  QWidget* parent = nullptr);

    /// Reads the colours and the profile again.
    void refresh();

    QAbstractButton* swapButton() const { return swap_; }
    QAbstractButton* resetButton() const { return reset_; }
    ColorSwatch* foregroundSwatch() const { return foreground_; }
    ColorSwatch* backgroundSwatch() const { return background_; }

private:
    core::ColorProfile profile() const;

    core::ColorState& colors_;
    std::function<std::optional<core::ColorProfile>()> profile_;
    core::Subscription foregroundObserver_;
    core::Subscription backgroundObserver_;
    QAbstractButton* swap_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    ColorSwatch* background_ = nullptr;
    ColorSwatch* foreground_ = nullptr;
};

} // namespace tavrin::ui
