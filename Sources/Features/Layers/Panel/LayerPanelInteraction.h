#pragma once
// The one object through which the rows of the layers panel act on the
// document: clicks on thumbnails, masks and eyes with their modifier keys,
// the context and style menus, the Delete key, renaming and the rows'
// accessibility actions. It never changes the document value itself: an
// undoable edit runs one `LayerActions` operation in a task of its own; a
// view change (selection, active layer, edit target) is computed on a copy
// and handed to the session as view state, without an undo step. Solo and
// the mask view live in the document's panel memory.
//
// Modifier keys: the design's command key is Ctrl, option is Alt, control is Meta.
//
// Thread safety: main thread only.
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Model/LayerOps.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace tavrin::layers {

class LayerOutlineController;
class LayerRowCell;
class LayerStyleItem;

class LayerPanelInteraction : public QObject {
public:
    /// A named accessibility action.
    using Action = std::pair<QString, std::function<void()>>;
    using Body = std::function<core::Task<void>(LayerActions&)>;

    explicit LayerPanelInteraction(LayerOutlineController& controller);
    ~LayerPanelInteraction() override;

    /// Starts `body` with the document's actions in a task; failures other
    /// than cancellation are shown as a brief message. Nothing without a document.
    void run(Body body);
    /// Applies `change` to a copy of the document value and hands the
    /// difference to the session as view state.
    void changeView(const std::function<void(core::DocumentState&)>& change);

    /// True when the click was taken.
    bool thumbnailClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers);
    bool maskClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers, int clickCount);
    void eyeClicked(const core::LayerID& id, Qt::KeyboardModifiers modifiers);
    void rename(const core::LayerID& id, const std::string& name);
    void styleEyeClicked(const LayerStyleItem& item);
    /// The menu of a row (-1: below the rows); null when nothing is placed in it. The caller owns it.
    QMenu* contextMenu(int row);
    QMenu* styleMenu(const LayerStyleItem& item);
    void openStyleWindow(const LayerStyleItem& item);
    void moveStyle(const LayerStyleItem& item, std::int64_t to);
    /// The Delete key: deletes the selection, or beeps when that is refused.
    void deleteSelection();
    void arrangeSingle(const core::LayerID& id, LayerOps::ArrangeOp op);
    bool isSelected(const core::LayerID& id) const;

    /// Delete and Forward Delete without Ctrl, Alt or Meta on the focused list delete the selection.
    void installKeyMonitor();
    void removeKeyMonitor();
    bool hasKeyMonitor() const { return keyMonitor_ != nullptr; }

    std::vector<Action> accessibilityActions(const core::LayerID& id, LayerRowCell* cell);
    std::vector<Action> accessibilityActions(const LayerStyleItem& item);

    /// Called instead of the system beep (tests count it).
    std::function<void()> beep;

private:
    class KeyMonitor;
    LayerOutlineController& controller_;
    KeyMonitor* keyMonitor_ = nullptr;
    /// Cleared when the interaction ends: a running edit then reports nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavrin::layers
