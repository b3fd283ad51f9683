#include "Features/Layers/Panel/LayerOutlineView.h"

#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineModel.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"
#include "Features/Layers/Panel/LayerRowCell.h"

#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace tavrin::layers {

namespace {

constexpr Qt::KeyboardModifiers outlineClickKeys =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

LayerRowPlaceholder::LayerRowPlaceholder(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

LayerOutlineView::LayerOutlineView(QWidget* parent) : QTreeView(parent) {}

int LayerOutlineView::rowOf(const QModelIndex& index) const
{
    if (!index.isValid()) return -1;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        if (!isExpanded(up)) return -1;
    int row = 0;
    for (QModelIndex i = model()->index(0, 0); i.isValid(); i = indexBelow(i), ++row)
        if (i == index) return row;
    return -1;
}

QModelIndex LayerOutlineView::indexAtRow(int row) const
{
    if (row < 0 || !model()) return {};
    QModelIndex i = model()->index(0, 0);
    for (int r = 0; i.isValid() && r < row; ++r) i = indexBelow(i);
    return i;
}

int LayerOutlineView::visibleRowCount() const
{
    int rows = 0;
    for (QModelIndex i = model() ? model()->index(0, 0) : QModelIndex(); i.isValid(); i = indexBelow(i)) ++rows;
    return rows;
}

void LayerOutlineView::selectAll()
{
    // The rows are never all selected: Select All belongs to the window.
}

bool LayerOutlineView::routePress(QMouseEvent* event, int clickCount)
{
    if (!controller) return false;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return false;
    QWidget* shown = controller->shownWidget(LayerOutlineModel::itemOf(index));
    const Qt::KeyboardModifiers keys = event->modifiers() & outlineClickKeys;
    if (auto* style = dynamic_cast<LayerStyleRowCell*>(shown)) {
        if (!style->hitsEye(style->mapFrom(viewport(), at))) return false;
        if (clickCount == 1) style->eyeClicked();
        return true;
    }
    auto* rowCell = dynamic_cast<LayerRowCell*>(shown);
    if (!rowCell || !rowCell->layerID) return false;
    const QPoint local = rowCell->mapFrom(viewport(), at);
    const core::LayerID id = *rowCell->layerID;
    if (!rowCell->styleBadge()->isHidden() && rowCell->styleBadge()->geometry().contains(local)) {
        if (clickCount == 1) rowCell->styleBadgeClicked();
        return true;
    }
    switch (rowCell->zone(local)) {
    case LayerRowCell::Zone::eye:
        if (clickCount == 1) rowCell->eyeClicked(event->modifiers());
        return true;
    case LayerRowCell::Zone::thumbnail: return controller->interaction().thumbnailClicked(id, keys);
    case LayerRowCell::Zone::mask:
        if (controller->interaction().maskClicked(id, keys, clickCount)) {
            if (!hasFocus()) setFocus(Qt::MouseFocusReason);
            return true;
        }
        return false;
    case LayerRowCell::Zone::name:
        if (clickCount == 2 && keys == Qt::NoModifier) {
            if (LayerRowCell* current = controller->cell(id)) current->beginRename();
            return true;
        }
        return false;
    case LayerRowCell::Zone::other: return false;
    }
    return false;
}

void LayerOutlineView::handleOwn(const std::function<void()>& base)
{
    base();
    pendingEditTarget.reset();
    clickedRow_ = -1;
}

void LayerOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && routePress(event, 1)) return;
    clickedRow_ = rowOf(indexAt(event->position().toPoint()));
    handleOwn([&] { QTreeView::mousePressEvent(event); });
}

void LayerOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && routePress(event, 2)) return;
    clickedRow_ = rowOf(indexAt(event->position().toPoint()));
    handleOwn([&] { QTreeView::mouseDoubleClickEvent(event); });
}

void LayerOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!controller) return;
    const int row = rowOf(indexAt(event->pos()));
    QMenu* menu = controller->interaction().contextMenu(row);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LayerOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        event->ignore();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void LayerOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only rows of this very list are taken: other documents' panels, other
    // views and other programs are refused.
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void LayerOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void LayerOutlineView::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
    pendingEditTarget.reset();
}

void LayerOutlineView::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    if (controller) controller->interaction().installKeyMonitor();
}

void LayerOutlineView::hideEvent(QHideEvent* event)
{
    QTreeView::hideEvent(event);
    if (controller) controller->interaction().removeKeyMonitor();
}

void LayerOutlineView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    if (controller) controller->layoutCells();
}

void LayerOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    if (controller) controller->layoutCells();
}

void LayerOutlineView::updateGeometries()
{
    QTreeView::updateGeometries();
    if (controller) {
        const QPointer<LayerOutlineView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->controller) self->controller->layoutCells();
        });
    }
}

} // namespace tavrin::layers
