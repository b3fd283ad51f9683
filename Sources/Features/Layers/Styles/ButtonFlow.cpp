#include "Features/Layers/Styles/ButtonFlow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin::layers {

ButtonFlow::ButtonFlow(double spacing, double rowSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing)
{
}

ButtonFlow::~ButtonFlow()
{
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ButtonFlow::setItemSpacing(double spacing)
{
    spacing_ = spacing;
    invalidate();
}

void ButtonFlow::setRowSpacing(double spacing)
{
    rowSpacing_ = spacing;
    invalidate();
}

ButtonFlow::Lines ButtonFlow::lines(const std::vector<double>& widths, double spacing, std::optional<double> width)
{
    Lines result;
    if (widths.empty()) return result;
    if (!width || !std::isfinite(*width) || !(*width > 0)) {
        for (std::size_t i = 0; i < widths.size(); ++i) result.push_back({i});
        return result;
    }
    std::vector<std::size_t> line;
    double used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (line.empty()) {
            line.push_back(i);
            used = widths[i];
        } else if (used + spacing + widths[i] <= *width + 0.5) {
            line.push_back(i);
            used += spacing + widths[i];
        } else {
            result.push_back(std::move(line));
            line = {i};
            used = widths[i];
        }
    }
    result.push_back(std::move(line));
    return result;
}

std::vector<QLayoutItem*> ButtonFlow::placedItems() const
{
    std::vector<QLayoutItem*> placed;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) placed.push_back(item);
    return placed;
}

std::vector<QSize> ButtonFlow::ideal() const
{
    std::vector<QSize> sizes;
    for (QLayoutItem* item : placedItems()) sizes.push_back(item->sizeHint());
    return sizes;
}

ButtonFlow::Arrangement ButtonFlow::arrangement(std::optional<double> width) const
{
    Arrangement result{ideal(), {}};
    std::vector<double> widths;
    widths.reserve(result.sizes.size());
    for (const QSize& size : result.sizes) widths.push_back(size.width());
    result.lines = lines(widths, spacing_, width);
    return result;
}

QSizeF ButtonFlow::sizeThatFits(std::optional<double> width) const
{
    const Arrangement a = arrangement(width);
    if (a.lines.empty()) return {0, 0};
    double widest = 0, height = 0;
    for (const auto& line : a.lines) {
        double lineWidth = 0, lineHeight = 0;
        for (std::size_t index : line) {
            lineWidth += a.sizes[index].width();
            lineHeight = std::max(lineHeight, double(a.sizes[index].height()));
        }
        lineWidth += spacing_ * double(line.size() - 1);
        widest = std::max(widest, lineWidth);
        height += lineHeight;
    }
    height += rowSpacing_ * double(a.lines.size() - 1);
    return {widest, height};
}

void ButtonFlow::placeSubviews(const QRect& bounds)
{
    const std::vector<QLayoutItem*> placed = placedItems();
    const Arrangement a = arrangement(double(bounds.width()));
    double y = bounds.top();
    for (const auto& line : a.lines) {
        int lineHeight = 0;
        for (std::size_t index : line) lineHeight = std::max(lineHeight, a.sizes[index].height());
        double x = bounds.left();
        for (std::size_t index : line) {
            const QSize size = a.sizes[index];
            const double top = y + (lineHeight - size.height()) / 2.0;
            placed[index]->setGeometry(QRect(QPoint(int(std::lround(x)), int(std::lround(top))), size));
            x += size.width() + spacing_;
        }
        y += lineHeight + rowSpacing_;
    }
}

void ButtonFlow::addItem(QLayoutItem* item) { items_.append(item); }

int ButtonFlow::count() const { return int(items_.size()); }

QLayoutItem* ButtonFlow::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ButtonFlow::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize ButtonFlow::sizeHint() const
{
    // Preferably every item on one line; a narrower width is answered by
    // heightForWidth with more lines.
    const QSizeF size = sizeThatFits(std::numeric_limits<double>::max());
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(size.width())) + m.left() + m.right(),
                 int(std::ceil(size.height())) + m.top() + m.bottom());
}

QSize ButtonFlow::minimumSize() const
{
    int widest = 0;
    for (const QSize& size : ideal()) widest = std::max(widest, size.width());
    const QMargins m = contentsMargins();
    return QSize(widest + m.left() + m.right(), m.top() + m.bottom());
}

Qt::Orientations ButtonFlow::expandingDirections() const { return {}; }

bool ButtonFlow::hasHeightForWidth() const { return true; }

int ButtonFlow::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const QSizeF size = sizeThatFits(double(width - m.left() - m.right()));
    return int(std::ceil(size.height())) + m.top() + m.bottom();
}

void ButtonFlow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    placeSubviews(rect.marginsRemoved(contentsMargins()));
}

} // namespace tavrin::layers
