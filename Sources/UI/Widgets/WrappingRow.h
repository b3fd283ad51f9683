#pragma once
// A row of widgets that wraps onto further lines when the width runs out, so a
// narrow side bar shows every tab of a panel group instead of widening its
// panels beyond what is visible.

#include <QLayout>
#include <QList>

namespace tavrin::ui {

class WrappingRow final : public QLayout {
public:
    explicit WrappingRow(QWidget* parent = nullptr, int spacing = 2);
    ~WrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Places the items within `rect` (only measures when `apply` is false) and
    /// returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
};

} // namespace tavrin::ui
