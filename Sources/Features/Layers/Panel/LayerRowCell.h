#pragma once
// The cell of one layer row: from the left the eye, the clipping indicator,
// the layer thumbnail, the mask thumbnail and the name; from the right the
// lock, AI, warning, frame-link and label-colour badges and the style badge.
// Bound to one layer model at a time, it follows only what the row shows (so
// opacity and blend-mode changes never refresh it), asks for thumbnails,
// marks the part edits go to, renames in place and describes the row to
// assistive technology. The cell lets presses through to the list, which
// routes them by `zone`.
//
// Thread safety: main thread only.
#include "Features/Layers/Model/FrameOps.h"
#include "Features/Layers/Model/LayerMetadata.h"

#include "Core/Model/Layers.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tavrin::core {
class LayerViewModel;
}

namespace tavrin::layers {

class LayerOutlineController;
class ThumbnailView;

class LayerRowCell : public QWidget {
public:
    enum class Zone : std::uint8_t { eye, thumbnail, mask, name, other };
    static constexpr const char* identifier = "layers.row";

    explicit LayerRowCell(QWidget* parent = nullptr);
    ~LayerRowCell() override;

    std::optional<core::LayerID> layerID;
    std::weak_ptr<core::LayerViewModel> viewModel;
    QPointer<LayerOutlineController> controller;
    std::optional<FrameOps::RowState> frameState;
    LayerLabelColor labelColor = LayerLabelColor::none;
    int styleCount = 0;
    /// Refreshes caused by changes of the model.
    int refreshCount = 0;

    QToolButton* eyeButton() const { return eyeButton_; }
    QLabel* clipIndicator() const { return clipIndicator_; }
    ThumbnailView* thumbnail() const { return thumbnail_; }
    ThumbnailView* maskThumbnail() const { return maskThumbnail_; }
    QLineEdit* nameField() const { return nameField_; }
    QToolButton* styleBadge() const { return styleBadge_; }
    QLabel* lockBadge() const { return lockBadge_; }
    QLabel* labelBadge() const { return labelBadge_; }
    QLabel* warningBadge() const { return warningBadge_; }
    QLabel* frameLinkBadge() const { return frameLinkBadge_; }
    /// The eye's symbol name: "eye" or "eye.slash".
    const std::string& eyeSymbol() const { return eyeSymbol_; }
    bool isRenaming() const { return isRenaming_; }

    void bind(const std::shared_ptr<core::LayerViewModel>& model, LayerOutlineController* controller);
    void apply(const core::LayerViewModel& model);
    void applyLabelColor(LayerLabelColor color);
    void applyStyleBadge(int count, bool expanded);
    void updateTargetHighlight();
    /// The part of the row under a point of the cell.
    Zone zone(QPoint at) const;
    void beginRename();
    void endRename(bool commit);
    /// The eye was clicked with these keys held.
    void eyeClicked(Qt::KeyboardModifiers modifiers);
    void styleBadgeClicked();
    /// The spoken label of the row; empty without model or controller.
    QString accessibilityLabel() const;

    static QColor labelTint(LayerLabelColor color);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    /// Puts the layer's name into the field, shortened with "…" at its end when it does not fit.
    void showName();
    void track(const std::shared_ptr<core::LayerViewModel>& model);
    void modelChanged(std::uint64_t token);

    QToolButton* eyeButton_;
    QLabel* clipIndicator_;
    ThumbnailView* thumbnail_;
    ThumbnailView* maskThumbnail_;
    QLineEdit* nameField_;
    QLabel* warningBadge_;
    QLabel* aiBadge_;
    QLabel* lockBadge_;
    QLabel* frameLinkBadge_;
    QLabel* labelBadge_;
    QToolButton* styleBadge_;
    std::string eyeSymbol_;
    QString name_;
    std::uint64_t bindToken_ = 0;
    bool isRenaming_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class LayerStyleItem;

class LayerStyleRowCell : public QWidget {
public:
    static constexpr const char* identifier = "layers.styleRow";

    explicit LayerStyleRowCell(QWidget* parent = nullptr);

    std::shared_ptr<LayerStyleItem> item;
    QPointer<LayerOutlineController> controller;

    QToolButton* eyeButton() const { return eyeButton_; }
    QLabel* symbolView() const { return symbolView_; }
    QLabel* nameField() const { return nameField_; }
    const std::string& eyeSymbol() const { return eyeSymbol_; }

    void bind(const std::shared_ptr<LayerStyleItem>& item, LayerOutlineController* controller);
    void eyeClicked();
    /// The eye's zone: true when a point of the cell hits it.
    bool hitsEye(QPoint at) const;
    QString accessibilityLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QToolButton* eyeButton_;
    QLabel* symbolView_;
    QLabel* nameField_;
    std::string eyeSymbol_;
};

/// Installs the accessibility of the row cells (custom actions included); idempotent.
void installLayerCellAccessibility();

} // namespace tavrin::layers
