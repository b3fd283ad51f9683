#pragma once
// The options that belong to one export format, shown as form rows: quality
// of the lossy formats, bit depth, TIFF compression, the JPEG background,
// Photoshop's layers, lossless JPEG 2000, the PDF crop marks and the icon
// sizes, with the notes on what a format keeps. It edits the bound options
// record in place and keeps no state of its own.
//
// Thread safety: main thread only.
#include "Features/FileIO/Export/ExportOptions.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;

namespace tavrin::ui {
class NumberField;
class SliderField;
} // namespace tavrin::ui

namespace tavrin::fileio {

/// A two-way binding of an options record.
struct ExportOptionsBinding {
    std::function<ImageExportOptions()> get;
    std::function<void(ImageExportOptions)> set;
};

class FormatOptionsView : public QWidget {
public:
    FormatOptionsView(ExportFormat format, ExportOptionsBinding options, QWidget* parent = nullptr);

    ExportFormat format() const { return format_; }
    /// Shows the bound record again (after a change from outside).
    void refresh();
    /// The rows' titles from top to bottom, notes as their text (for tests
    /// and accessibility checks).
    QStringList rowTitles() const;

    /// The icon sizes stored after `size` is turned on or off.
    static std::vector<std::int64_t> toggledIconSizes(const ImageExportOptions& options, ExportFormat format,
                                                      std::int64_t size, bool on);
    /// Whether Draw Crop Marks can be ticked: the margin (finite, 0 … 50) is at least 3 mm.
    static bool cropMarksPossible(double marginMM);

private:
    void change(const std::function<void(ImageExportOptions&)>& edit);
    QLabel* note(const QString& text);

    ExportFormat format_;
    ExportOptionsBinding options_;
    QFormLayout* form_ = nullptr;
    QCheckBox* preserveLayers_ = nullptr;
    QLabel* psdNote_ = nullptr;
    QCheckBox* lossless_ = nullptr;
    ui::SliderField* quality_ = nullptr;
    std::vector<std::pair<std::int64_t, QCheckBox*>> iconBoxes_;
    ui::NumberField* margin_ = nullptr;
    QCheckBox* cropMarks_ = nullptr;
    QComboBox* bitDepth_ = nullptr;
    QComboBox* compression_ = nullptr;
    QComboBox* matte_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tavrin::fileio
