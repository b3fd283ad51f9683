#pragma once
// The list of the layers panel: a tree view whose rows are drawn by cell
// widgets that the controller lays over them. A press is routed by the part
// of the cell it hits before the ordinary row handling: the eye and the style
// badge act at once, the thumbnails and the mask go to the panel's click
// handling, a plain double click on the name starts renaming. Right clicks
// ask the interaction for the menu, Select All is left to the window (the
// rows are never all selected), and only drags that began in this list are
// taken.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"

#include <QPointer>
#include <QTreeView>
#include <QWidget>

#include <optional>

namespace tavrin::layers {

class LayerOutlineController;

/// The empty stand-in of a row whose cell is made in a later turn.
class LayerRowPlaceholder : public QWidget {
public:
    explicit LayerRowPlaceholder(QWidget* parent = nullptr);
};

class LayerOutlineView : public QTreeView {
public:
    explicit LayerOutlineView(QWidget* parent = nullptr);

    /// Set by the controller when it configures the view.
    QPointer<LayerOutlineController> controller;
    /// The edit target a click on a thumbnail asks for; cleared after every
    /// click the view handles itself.
    std::optional<core::LayerEditTarget> pendingEditTarget;

    /// The row of the click being handled, or -1.
    int clickedRow() const { return clickedRow_; }
    /// The flat row number of an index among the expanded rows (-1 for none).
    int rowOf(const QModelIndex& index) const;
    /// The index at a flat row number.
    QModelIndex indexAtRow(int row) const;
    int visibleRowCount() const;

    void selectAll() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    /// True when the press was taken by a part of the cell.
    bool routePress(QMouseEvent* event, int clickCount);
    void handleOwn(const std::function<void()>& base);

    int clickedRow_ = -1;
};

} // namespace tavrin::layers
