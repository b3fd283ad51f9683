#pragma once
// A layout that flows a row of buttons onto as many lines as the available
// width needs: items keep their ideal size (`sizeHint`), fill a line from the
// left with `spacing` between them, and a line that has no room for the next
// item closes; lines are `rowSpacing` apart and items are centred vertically
// within their line. An item wider than the width gets a line of its own;
// nothing is split or shrunk. Hidden widgets take no place, as in every Qt
// layout. The frame inspector lays out its button rows with it.
//
// Thread safety: main thread only, like every widget.
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

namespace tavrin::layers {

class ButtonFlow : public QLayout {
    Q_OBJECT
public:
    /// The indices of the items of each line.
    using Lines = std::vector<std::vector<std::size_t>>;

    struct Arrangement {
        std::vector<QSize> sizes;
        Lines lines;
    };

    explicit ButtonFlow(double spacing = 8, double rowSpacing = 8, QWidget* parent = nullptr);
    ~ButtonFlow() override;

    /// The horizontal gap between neighbouring items of a line.
    double itemSpacing() const { return spacing_; }
    /// The vertical gap between lines.
    double rowSpacing() const { return rowSpacing_; }
    void setItemSpacing(double spacing);
    void setRowSpacing(double spacing);

    /// Breaks items of these widths into lines greedily: an item joins a line
    /// when the line's width with it stays within `width` + 0.5. Without a
    /// width, or with one that is not finite or not above 0, every item gets a
    /// line of its own.
    static Lines lines(const std::vector<double>& widths, double spacing, std::optional<double> width);

    /// Each laid-out item's ideal size.
    std::vector<QSize> ideal() const;
    /// The ideal sizes and their lines for the width.
    Arrangement arrangement(std::optional<double> width) const;
    /// The size the lines need at that width (without the margins): the
    /// widest line and the lines' heights with their gaps. May be wider than
    /// `width` when a single item is.
    QSizeF sizeThatFits(std::optional<double> width) const;
    /// Places every item in `bounds`, lines from its top-left corner.
    void placeSubviews(const QRect& bounds);

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    /// The items that take a place (not hidden).
    std::vector<QLayoutItem*> placedItems() const;

    QList<QLayoutItem*> items_;
    double spacing_;
    double rowSpacing_;
};

} // namespace tavrin::layers
