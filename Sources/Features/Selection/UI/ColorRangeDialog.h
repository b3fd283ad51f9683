#pragma once
// The Colour Range sheet: three eyedroppers on a small picture of the
// document, the tolerance as a field and a slider, Invert, Localized Color
// Clusters with their range, the preview style and the selection mode, and a
// live preview of what the parameters select. It works on its own copy of the
// parameters and hands them back on OK; it never reads or changes the document.
//
// The preview: every change of the parameters stops the running match and
// starts a quiet period of 60 ms; only then is the match computed (on a
// worker), and its picture is shown only while its parameters are still the
// current ones and the sheet is still there. A burst of changes thus costs
// one match.
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionServices.h"
#endif
#include "Features/Selection/UI/SelectionSheet.h"

#include <QImage>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTimer;

namespace tavrin::core {
class CommandContext;
class TaskHandle;
}

namespace tavrin::selection {

/// The picture box of the sheet: the preview drawn without smoothing (a flat
/// faint fill while there is none) inside a 1-pixel border; a press and
/// release reports the release point in the box's own coordinates.
class ColorRangePreviewBox : public QWidget {
public:
    ColorRangePreviewBox(QSize size, std::function<void(QPointF)> released, QWidget* parent);
    void setImage(std::optional<QImage> image);
    const std::optional<QImage>& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(QPointF)> released_;
    std::optional<QImage> image_;
    bool pressed_ = false;
};

class ColorRangeDialog : public SelectionSheet {
public:
    ColorRangeDialog(ColorRangeInput input, ColorRangeParameters initial, std::shared_ptr<ColorRangeReply> reply,
                     QWidget* parent = nullptr);
    ~ColorRangeDialog() override;

    /// The picture box for a sample `width` × `height`: at most 260 on the
    /// longer side, never enlarged, each side rounded and at least 1.
    static QSize previewSize(std::int64_t width, std::int64_t height);

    const ColorRangeParameters& parameters() const { return parameters_; }
    ColorRangePicker picker() const { return picker_; }
    void setPicker(ColorRangePicker picker);
    /// One eyedropper click at `location` in the picture box (its top-left
    /// is 0, 0); a point outside the sample is ignored.
    void sample(QPointF location);
    /// Applies the tolerance field's text: a whole number (blanks around it
    /// allowed) sets the tolerance limited to 0…255; anything else changes
    /// nothing. The text stays as typed.
    void commitTolerance();
    /// "2 sampled, 1 subtracted".
    QString sampleSummary() const;
    /// How many matches the preview has started so far.
    int matchesStarted() const { return matchesStarted_; }
    /// Whether the preview shows the picture of the current parameters.
    bool previewIsCurrent() const { return shownGeneration_ == generation_; }

    ColorRangePreviewBox* previewBox() const { return previewBox_; }
    QLineEdit* toleranceField() const { return toleranceField_; }
    QSlider* toleranceSlider() const { return toleranceSlider_; }
    QCheckBox* invertBox() const { return invert_; }
    QCheckBox* localizedBox() const { return localized_; }
    QSlider* rangeSlider() const { return rangeSlider_; }
    QWidget* rangeRow() const { return rangeRow_; }
    QComboBox* previewMenu() const { return previewMenu_; }
    QComboBox* modeMenu() const { return modeMenu_; }
    QAbstractButton* pickerButton(ColorRangePicker picker) const;
    QPushButton* resetButton() const { return reset_; }
    QLabel* summaryLabel() const { return summary_; }

protected:
    void sendResult() override;
    void sendNone() override;

private:
    QWidget* makeControls();
    QWidget* makePreview();
    /// The one way the parameters change: shows them and restarts the preview.
    void setParameters(ColorRangeParameters parameters);
    void refresh();
    void restartPreview();
    void startMatch();
    void showPreview(std::uint64_t generation, std::optional<QImage> image);
    static core::Task<void> previewTask(QPointer<ColorRangeDialog> dialog, std::uint64_t generation,
                                        ColorRangeParameters parameters, std::shared_ptr<const ColorRangeInput> input);

    std::shared_ptr<const ColorRangeInput> input_;
    std::shared_ptr<ColorRangeReply> reply_;
    ColorRangeParameters parameters_;
    ColorRangePicker picker_ = ColorRangePicker::replace;
    QSize previewSize_;
    std::uint64_t generation_ = 0;
    std::uint64_t shownGeneration_ = 0;
    int matchesStarted_ = 0;
    std::unique_ptr<core::TaskHandle> running_;
    QTimer* quiet_ = nullptr;

    ColorRangePreviewBox* previewBox_ = nullptr;
    QLineEdit* toleranceField_ = nullptr;
    QSlider* toleranceSlider_ = nullptr;
    QCheckBox* invert_ = nullptr;
    QCheckBox* localized_ = nullptr;
    QSlider* rangeSlider_ = nullptr;
    QWidget* rangeRow_ = nullptr;
    QComboBox* previewMenu_ = nullptr;
    QComboBox* modeMenu_ = nullptr;
    QAbstractButton* pickers_[3] = {nullptr, nullptr, nullptr};
    QPushButton* reset_ = nullptr;
    QLabel* summary_ = nullptr;
};

namespace ColorRangeSheets {
/// Shows the sheet and waits: the parameters after OK, none otherwise.
core::Task<std::optional<ColorRangeParameters>> ask(ColorRangeInput input, ColorRangeParameters initial,
                                                    core::CommandContext& context);
} // namespace ColorRangeSheets

} // namespace tavrin::selection
