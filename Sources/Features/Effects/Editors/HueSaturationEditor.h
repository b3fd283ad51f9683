#pragma once
// The Hue/Saturation editor's hue range bar: the hues of the circle in its
// upper half and, in its lower half, how strongly the range acts on each hue
// (opacity 0.12 where it does not act, 1 where it acts fully).
//
// Thread safety: main thread only.
#include "Features/Effects/Adjustments/HueSaturationAdjustment.h"

#include <QWidget>

namespace tavrin::effects {

class HueRangeBar final : public QWidget {
    Q_OBJECT
public:
    HueRangeBar(HueSaturationRange range, HueSaturationRangeKind kind, QWidget* parent = nullptr);

    void setRange(const HueSaturationRange& range, HueSaturationRangeKind kind);
    const HueSaturationRange& range() const { return range_; }
    /// The range's weight at `angle` degrees: 0 outside it or when its
    /// borders are out of order, 1 between Range Start and Range End, linear
    /// in the falloffs.
    static double weight(const HueSaturationRange& range, double angle);
    /// The lower band's opacity at that angle: 0.12 + 0.88 × weight.
    static double lowerOpacity(const HueSaturationRange& range, double angle);
    /// The number of one-point columns a width is drawn in: at least 1.
    static int columns(double width);
    /// "Range … to …, falloff from … to …" in whole degrees, as stored.
    static QString accessibleValue(const HueSaturationRange& range);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HueSaturationRange range_;
    HueSaturationRangeKind kind_;
};

} // namespace tavrin::effects
