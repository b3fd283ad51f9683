#pragma once
// The layer style window on screen and its five commands (Layer > Layer
// Style): the list of the five slots with a switch per style, the selected
// slot's settings (a style's own editor, or the blending options: fill
// opacity and the drop shadow's knock-out), and Discard, Reset and Apply.
// Return applies; Escape, Discard and closing the panel discard. At most one
// window per document, never together with an effect dialog: both hold the
// document's entry in the register of open dialogs while they are open.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Features/Effects/Styles/LayerStyleWindowModel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::effects {

/// The fill opacity and the knock-out switch (disabled while the drop shadow is off).
class LayerStyleBlendingOptionsView final : public QWidget {
public:
    explicit LayerStyleBlendingOptionsView(std::shared_ptr<LayerStyleWindowModel> model, QWidget* parent = nullptr);
    QCheckBox* knockOutSwitch() const { return knockOut_; }

private:
    void refresh();
    std::shared_ptr<LayerStyleWindowModel> model_;
    QCheckBox* knockOut_ = nullptr;
    std::vector<core::Subscription> watches_;
};

class LayerStyleWindowView final : public QWidget {
public:
    using Editor = std::function<QWidget*(LayerStyleSlot)>;
    LayerStyleWindowView(std::shared_ptr<LayerStyleWindowModel> model, Editor editor, QWidget* parent = nullptr);

    const std::shared_ptr<LayerStyleWindowModel>& model() const { return model_; }
    QPushButton* discardButton() const { return discard_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* applyButton() const { return apply_; }
    /// The row's switch; none for the blending slot.
    QCheckBox* slotSwitch(LayerStyleSlot slot) const;
    QAbstractButton* slotButton(LayerStyleSlot slot) const;
    QWidget* settings() const { return settings_; }

private:
    void refresh();
    void rebuildSettings();

    std::shared_ptr<LayerStyleWindowModel> model_;
    Editor editor_;
    std::vector<QCheckBox*> switches_;
    std::vector<QAbstractButton*> titles_;
    std::vector<QWidget*> rows_;
    QVBoxLayout* settingsHolder_ = nullptr;
    QWidget* settings_ = nullptr;
    LayerStyleSlot shown_ = LayerStyleSlot::blending;
    QPushButton* discard_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::vector<core::Subscription> watches_;
};

namespace LayerStyleWindow {

inline constexpr std::string_view panelID = "effects.style";

/// One command opening the window at `slot`, placed in "layer/style#main".
void registerCommand(LayerStyleSlot slot, std::string id, core::LocalizedString title, std::int64_t order,
                     core::FeatureRegistry& registry);
/// A document, no blocking job, nothing open on it, an active layer that
/// exists and is not an adjustment layer.
bool canRun(core::CommandContext& context);
/// Opens the window on the active layer at `slot`; none when it cannot.
std::shared_ptr<LayerStyleWindowModel> present(LayerStyleSlot slot, core::CommandContext& context);
/// The settings of a slot bound to the model.
QWidget* editorView(LayerStyleSlot slot, const std::shared_ptr<LayerStyleWindowModel>& model,
                    std::shared_ptr<core::EditorContext> context);

} // namespace LayerStyleWindow

} // namespace tavrin::effects
