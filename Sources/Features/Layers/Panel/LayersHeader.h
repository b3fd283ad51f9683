#pragma once
// The header of the layers panel: the blend-mode picker over a row of the
// opacity control and the lock bar. Every control shows the active layer
// only; a click applies to the target layers (the selected layers, or the
// active layer when none is selected). Without an active layer the whole
// header is disabled.
//
// The blend-mode picker holds one item, the current mode, while it is
// closed, and is filled with the offered modes only when it opens; a change
// between a group and another kind of layer brings it back to one item.
//
// Thread safety: main thread only.
#include "Core/Model/Layers.h"
#include "Core/Support/Observation.h"

#include <QComboBox>
#include <QLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace tavrin::core {
class DocumentModel;
class DocumentSession;
class LayerViewModel;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::layers {

class OpacityControl;

class BlendModePicker : public QComboBox {
public:
    BlendModePicker(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                    QWidget* parent = nullptr);

    void setLayer(std::shared_ptr<core::LayerViewModel> layer);
    /// Brings the pop-up in line with the layer.
    void refresh();
    /// Fills the closed pop-up with every offered mode (on opening).
    void menuNeedsUpdate();
    /// Reports the mode of the item at `index` as picked.
    void selected(int index);

    bool isFull() const { return isFull_; }
    bool isGroupMenu() const { return isGroup_; }
    core::LayerBlendMode current() const { return current_; }
    /// The modes the pop-up holds, separators left out.
    std::vector<core::LayerBlendMode> modes() const;

    void showPopup() override;

private:
    void showSingle(core::LayerBlendMode mode);
    void select(core::LayerBlendMode mode);

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::LayerViewModel> layer_;
    bool isGroup_ = false;
    core::LayerBlendMode current_ = core::LayerBlendMode::normal;
    bool isFull_ = false;
    core::Subscription modeWatch_;
    core::Subscription kindWatch_;
};

class LockBar : public QWidget {
public:
    struct Item {
        core::LayerLocks lock;
        const char* symbol;
        const char* titleKey;
        const char* title;
    };
    static const std::array<Item, 4>& items();

    LockBar(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document, QWidget* parent = nullptr);

    void setLayer(std::shared_ptr<core::LayerViewModel> layer);
    QToolButton* toggle(std::size_t index) const { return toggles_[index]; }
    /// Presses the toggle of `index` (the click toggles the lock on the targets).
    void press(std::size_t index);

private:
    void refresh();

    core::PanelContext& context_;
    std::shared_ptr<core::DocumentSession> document_;
    std::shared_ptr<core::LayerViewModel> layer_;
    std::array<QToolButton*, 4> toggles_{};
    core::Subscription locksWatch_;
};

/// Two widgets on one row when the width allows both with `spacing` between
/// them (the second at the right edge), else the second below the first,
/// `rowSpacing` lower and left-aligned.
class OpacityLockLayout : public QLayout {
public:
    OpacityLockLayout(int spacing, int rowSpacing, QWidget* parent = nullptr);
    ~OpacityLockLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

    /// The size for a proposed width (negative: none proposed).
    QSize sizeFor(int proposedWidth) const;

private:
    int spacing_;
    int rowSpacing_;
    std::vector<QLayoutItem*> items_;
};

class LayersHeader : public QWidget {
public:
    LayersHeader(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                 std::shared_ptr<core::DocumentModel> model, QWidget* parent = nullptr);
    ~LayersHeader() override;

    BlendModePicker& picker() const { return *picker_; }
    OpacityControl& opacity() const { return *opacity_; }
    LockBar& lockBar() const { return *lockBar_; }
    const std::shared_ptr<core::LayerViewModel>& layer() const { return layer_; }

private:
    void rebind();

    std::shared_ptr<core::DocumentModel> model_;
    std::shared_ptr<core::LayerViewModel> layer_;
    bool bound_ = false;
    BlendModePicker* picker_ = nullptr;
    OpacityControl* opacity_ = nullptr;
    LockBar* lockBar_ = nullptr;
    core::Subscription activeWatch_;
    core::Subscription treeWatch_;
};

} // namespace tavrin::layers
