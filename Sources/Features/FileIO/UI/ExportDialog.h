#pragma once
// The Export As dialog: the format with its options, the image size, the
// colour handling and metadata, progress and failures, over an
// ExportController that holds everything it shows. `WindowCloseObserver`
// tells a dialog that its window is about to close, following the dialog
// into whatever window it is placed in.
//
// Thread safety: main thread only.
#include "Features/FileIO/Export/ExportController.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::fileio {

class FormatOptionsView;

/// Calls `onClose` when the window of the watched widget is about to close;
/// switches to a new window when the widget moves, forgetting the old one.
class WindowCloseObserver : public QObject {
public:
    WindowCloseObserver(QWidget* watched, std::function<void()> onClose);
    QWidget* observedWindow() const { return window_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void follow();

    QWidget* watched_;
    std::function<void()> onClose_;
    QPointer<QWidget> window_;
};

class ExportDialog : public QWidget {
public:
    using ChooseDestination =
        std::function<core::Task<std::optional<std::filesystem::path>>(ExportFormat format, std::string suggestedName)>;

    /// `chooseDestination` defaults to the save panel.
    ExportDialog(std::shared_ptr<ExportController> controller, std::function<void()> close,
                 ChooseDestination chooseDestination = {}, QWidget* parent = nullptr);

    const std::shared_ptr<ExportController>& controller() const { return controller_; }
    /// The export button's action: asks for a destination, then exports.
    void exportToChosenDestination();
    /// "209.97 × 297.01 mm at 300 ppi" for the page of `canvas`.
    static QString pageSizeText(const core::CanvasInfo& canvas);
    /// A number with at most two fraction digits in the current locale.
    static QString millimetres(double value);

    QComboBox* formatPicker() const { return formatPicker_; }
    QLabel* resultLabel() const { return result_; }
    QLabel* pageSizeLabel() const { return pageSize_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* cancelExportButton() const { return cancelExportButton_; }
    QWidget* form() const { return form_; }
    FormatOptionsView* formatOptions() const { return formatOptions_; }
    ui::NumberField* widthField() const { return width_; }
    ui::NumberField* heightField() const { return height_; }
    ui::NumberField* scaleField() const { return scale_; }
    QComboBox* interpolationPicker() const { return interpolation_; }
    QLabel* statusLabel() const { return status_; }

private:
    void refresh();
    void cancelExport();
    void windowClosing();

    std::shared_ptr<ExportController> controller_;
    std::function<void()> close_;
    ChooseDestination chooseDestination_;
    core::Subscription subscription_;
    QWidget* form_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QFormLayout* formatSection_ = nullptr;
    FormatOptionsView* formatOptions_ = nullptr;
    QLabel* pageSizeTitle_ = nullptr;
    QLabel* pageSize_ = nullptr;
    QWidget* sizeRows_ = nullptr;
    QButtonGroup* unit_ = nullptr;
    QWidget* scaleRow_ = nullptr;
    QWidget* widthRow_ = nullptr;
    QWidget* heightRow_ = nullptr;
    ui::NumberField* scale_ = nullptr;
    ui::NumberField* width_ = nullptr;
    ui::NumberField* height_ = nullptr;
    QLabel* result_ = nullptr;
    QComboBox* interpolation_ = nullptr;
    QComboBox* color_ = nullptr;
    QLabel* profile_ = nullptr;
    QCheckBox* metadata_ = nullptr;
    QCheckBox* removeLocation_ = nullptr;
    QWidget* progressSection_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* failureSection_ = nullptr;
    QLabel* failure_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* cancelExportButton_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tavrin::fileio
