#pragma once
// The bottom row of the layers panel: a menu that adds adjustment layers
// (tone, colour and other adjustments of the registry, filled when it opens),
// then buttons that add a layer mask, a group and a layer, and at the right
// edge the button that deletes the selected layers. Buttons are enabled from
// the document model whenever the active layer, its mask, the selection or
// the layer tree change.
//
// Thread safety: main thread only.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Observation.h"

#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;

namespace tavrin::core {
class DocumentModel;
class DocumentSession;
class FeatureRegistry;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::layers {

class AdjustmentMenuButton : public QToolButton {
public:
    AdjustmentMenuButton(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                         QWidget* parent = nullptr);

    /// The registry's "tone", "color" and "other" adjustments in that order of
    /// sections, each by ascending order (then identifier); empty sections left out.
    static std::vector<std::vector<core::AdjustmentType>> sections(const core::FeatureRegistry& registry);
    /// Rebuilds the menu from the registry (on every opening).
    void menuNeedsUpdate();
    /// Adds an adjustment layer of the item's adjustment.
    void choose(const QString& id);
    /// Enables the button when the registry offers an adjustment.
    void refresh();

private:
    core::PanelContext& context_;
    std::weak_ptr<core::DocumentSession> document_;
    QMenu* menu_ = nullptr;
};

class LayersFooter : public QWidget {
public:
    LayersFooter(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                 std::shared_ptr<core::DocumentModel> model, QWidget* parent = nullptr);
    ~LayersFooter() override;

    AdjustmentMenuButton* adjustmentMenu() const { return adjustments_; }
    QToolButton* addMaskButton() const { return addMask_; }
    QToolButton* newGroupButton() const { return newGroup_; }
    QToolButton* newLayerButton() const { return newLayer_; }
    QToolButton* deleteButton() const { return delete_; }
    /// Recomputes the enabled states from the model.
    void refresh();

private:
    void watchActiveLayer();

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::DocumentModel> model_;
    AdjustmentMenuButton* adjustments_ = nullptr;
    QToolButton* addMask_ = nullptr;
    QToolButton* newGroup_ = nullptr;
    QToolButton* newLayer_ = nullptr;
    QToolButton* delete_ = nullptr;
    core::Subscription activeWatch_, selectionWatch_, treeWatch_, maskWatch_;
};

} // namespace tavrin::layers
