#pragma once
// The Image Size and Canvas Size sheets: widgets over their models, with the
// result line, the memory line and the Cancel and OK buttons. OK runs the
// apply action, then closes the sheet; Cancel and Escape close it.
//
// Thread safety: main thread only.
#include "Features/Transform/Dialogs/SizeDialogModels.h"

#include <QColorDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace tavrin::transform {

class ImageSizeDialog : public QWidget {
public:
    using Apply = std::function<void(core::PixelSize, double dpi, core::Interpolation)>;
    ImageSizeDialog(std::shared_ptr<ImageSizeModel> model, Apply onApply, QWidget* parent = nullptr);

    QDoubleSpinBox* widthField() const { return width_; }
    QLabel* resultLine() const { return result_; }
    QLabel* memoryLine() const { return memoryLine_; }
    QPushButton* okButton() const { return ok_; }

private:
    void refresh();

    std::shared_ptr<ImageSizeModel> model_;
    Apply onApply_;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* memoryLine_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool refreshing_ = false;
};

class CanvasSizeDialog : public QWidget {
public:
    using Apply = std::function<void(core::PixelSize, core::UnitPoint, CanvasSizeModel::FillChoice, core::RGBAColor)>;
    CanvasSizeDialog(std::shared_ptr<CanvasSizeModel> model, Apply onApply, QWidget* parent = nullptr);

    QDoubleSpinBox* widthField() const { return width_; }
    QLabel* resultLine() const { return result_; }
    QPushButton* okButton() const { return ok_; }
    /// The colour picker of the "Other…" choice while it is open.
    QColorDialog* colorPicker() const { return colorPicker_; }

private:
    void refresh();
    /// Opens the colour picker for the custom extension colour (window-modal, never blocking).
    void chooseCustomColor();

    std::shared_ptr<CanvasSizeModel> model_;
    Apply onApply_;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QLabel* result_ = nullptr;
    QLabel* memoryLine_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPointer<QColorDialog> colorPicker_;
    bool refreshing_ = false;
};

/// Puts keyboard focus into the highest, then leftmost, visible editable
/// number or text field of `root`; false when there is none.
bool focusFirstField(QWidget* root);

/// Closes the sheet that hosts `widget`: the dialog it lies in is rejected.
void closeSheet(QWidget* widget);

} // namespace tavrin::transform
