#include "UI/Widgets/HistogramView.h"

#include "UI/Widgets/Internal/UIText.h"

#include <QPainter>

#include <algorithm>

namespace tavrin::ui {

HistogramView::HistogramView(std::optional<core::Histogram> histogram, bool showRGB, QWidget* parent)
    : QWidget(parent), histogram_(std::move(histogram)), showRGB_(showRGB)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAccessibleName(internal::uiText("ui.histogram"));
}

void HistogramView::setHistogram(std::optional<core::Histogram> histogram)
{
    histogram_ = std::move(histogram);
    update();
}

void HistogramView::setShowRGB(bool showRGB)
{
    showRGB_ = showRGB;
    update();
}

std::vector<QPointF> HistogramView::channelPoints(std::span<const std::uint64_t> bins, double w, double h)
{
    std::uint64_t peak = 1;
    if (bins.size() > 1) peak = *std::max_element(bins.begin(), bins.end() - 1);
    const double divisor = peak == 0 ? 1.0 : static_cast<double>(peak);
    std::vector<QPointF> points;
    points.reserve(bins.size() + 2);
    points.emplace_back(0, h);
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const double share = std::min(static_cast<double>(bins[i]) / divisor, 1.0);
        points.emplace_back(w * static_cast<double>(i) / 255.0, h * (1.0 - share));
    }
    points.emplace_back(w, h);
    return points;
}

QPainterPath HistogramView::channelPath(std::span<const std::uint64_t> bins, double w, double h)
{
    const std::vector<QPointF> points = channelPoints(bins, w, h);
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    path.setFillRule(Qt::WindingFill);
    return path;
}

void HistogramView::paintEvent(QPaintEvent*)
{
    if (!histogram_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double h = height();
    auto fill = [&](const core::Histogram::Counts& bins, QColor color, double opacity) {
        color.setAlphaF(static_cast<float>(opacity));
        painter.setBrush(color);
        painter.drawPath(channelPath(bins, w, h));
    };
    if (showRGB_) {
        fill(histogram_->red, Qt::red, 0.5);
        fill(histogram_->green, Qt::green, 0.5);
        fill(histogram_->blue, Qt::blue, 0.5);
    } else {
        // The primary text colour follows the appearance: dark on light, light on dark.
        fill(histogram_->luminance, palette().color(QPalette::WindowText), 0.7);
    }
}

} // namespace tavrin::ui
