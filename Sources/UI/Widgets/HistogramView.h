#pragma once
// Draws a histogram as filled areas: the luminance alone, or red, green and
// blue laid over one another. No frame, axes or labels; it fills whatever
// size it is given and is transparent where nothing is drawn.
//
// Thread safety: main thread only.
#include "Core/Storage/PixelExport.h"

#include <QPainterPath>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::ui {

class HistogramView : public QWidget {
    Q_OBJECT
public:
    HistogramView(std::optional<core::Histogram> histogram, bool showRGB, QWidget* parent = nullptr);

    void setHistogram(std::optional<core::Histogram> histogram);
    void setShowRGB(bool showRGB);

    /// The outline of one channel in a w × h area, y down: scaled so the
    /// highest bin but the last reaches the top; the last bin never sets the scale.
    static QPainterPath channelPath(std::span<const std::uint64_t> bins, double w, double h);
    /// The points of that outline: (0, h), one per bin, then (w, h).
    static std::vector<QPointF> channelPoints(std::span<const std::uint64_t> bins, double w, double h);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<core::Histogram> histogram_;
    bool showRGB_ = false;
};

} // namespace tavrin::ui
