#pragma once
// The layer dialog as a sheet of the document window: the title, the rows its
// kind uses (name always; blend mode and opacity for properties and new
// layers, groups and fill layers; the colour for a fill layer; the clipping
// box for a new layer), Cancel on Escape and OK on Return, OK disabled while
// the name is blank. OK closes the sheet and then confirms the model; a
// failure of the layer action shows in the window's HUD. Cancel changes and
// records nothing.
//
// Thread safety: main thread only.
#include "Features/Layers/Dialogs/LayerDialogModel.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::layers {

class LayerDialog : public QWidget {
public:
    /// `document` is the context's document; the dialog keeps acting on it.
    LayerDialog(LayerDialogModel::Kind kind, core::CommandContext& context, core::DocumentEditing& document,
                QWidget* parent = nullptr);
    ~LayerDialog() override;

    /// Shows the dialog of `kind` as a sheet of the context's window; nothing
    /// without a document. Returns at once.
    static void present(LayerDialogModel::Kind kind, core::CommandContext& context);

    LayerDialogModel& model() const { return *model_; }
    QLabel* titleLabel() const { return title_; }
    QLineEdit* nameField() const { return name_; }
    /// Null when the kind shows no such row.
    QComboBox* blendModeBox() const { return blendMode_; }
    ui::NumberField* opacityField() const { return opacity_; }
    QPushButton* colorWell() const { return colorWell_; }
    QCheckBox* clipBox() const { return clip_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    /// OK: nothing while the name is blank; otherwise closes the sheet and
    /// confirms the model.
    void accept();
    /// Cancel: closes the sheet, nothing else.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void closeSheet();

    std::shared_ptr<LayerDialogModel> model_;
    core::CommandContext* context_;
    bool closing_ = false;
    QLabel* title_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* blendMode_ = nullptr;
    ui::NumberField* opacity_ = nullptr;
    QPushButton* colorWell_ = nullptr;
    QCheckBox* clip_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tavrin::layers
