#include "Features/FileIO/UI/FormatOptionsView.h"

#include "Features/FileIO/FileIOStrings.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SliderField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace tavrin::fileio {

namespace {

QString optionsText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(FileIOStrings::s(key, english));
}

/// Makes `widget` a form row labelled `label` (none: a row across the form).
void addFormRow(QFormLayout* form, const QString& label, QWidget* widget)
{
    if (label.isEmpty())
        form->addRow(widget);
    else
        form->addRow(label, widget);
}

} // namespace

FormatOptionsView::FormatOptionsView(ExportFormat format, ExportOptionsBinding options, QWidget* parent)
    : QWidget(parent), format_(format), options_(std::move(options))
{
    setObjectName("fileio.formatOptions");
    form_ = new QFormLayout(this);
    form_->setContentsMargins(0, 0, 0, 0);
    const ImageExportOptions current = options_.get();

    if (format == ExportFormat::psd) {
        preserveLayers_ = new QCheckBox(optionsText("fileio.export.preserveLayers", "Preserve Layers"), this);
        connect(preserveLayers_, &QCheckBox::toggled, this,
                [this](bool on) { change([on](ImageExportOptions& o) { o.preserveLayers = on; }); });
        addFormRow(form_, {}, preserveLayers_);
        psdNote_ = note(optionsText(
            "fileio.export.preserveLayers.note",
            "Layers, groups, masks, clipping masks, blend modes, opacity and locks are written. Not preserved: "
            "layer styles and editable text (text is written as pixels). Unchanged adjustment layers from a "
            "Photoshop file are preserved. New or changed adjustment layers are written without pixels; their "
            "effect is in the merged image. Always exported at full size."));
        addFormRow(form_, {}, psdNote_);
    }
    if (format == ExportFormat::jp2) {
        lossless_ = new QCheckBox(optionsText("fileio.export.lossless", "Lossless"), this);
        connect(lossless_, &QCheckBox::toggled, this,
                [this](bool on) { change([on](ImageExportOptions& o) { o.jp2Lossless = on; }); });
        addFormRow(form_, {}, lossless_);
    }
    if (format.supportsQuality()) {
        ui::DoubleBinding quality{[this] { return options_.get().quality * 100; },
                                  [this](double v) {
                                      change([v](ImageExportOptions& o) { o.quality = v <= 0 ? 0 : v > 100 ? 1 : v / 100; });
                                  }};
        quality_ = new ui::SliderField(optionsText("fileio.export.quality", "Quality"), quality, {0, 100}, "%", 0, this);
        addFormRow(form_, {}, quality_);
    }
    if (format == ExportFormat::gif)
        addFormRow(form_, {},
                   note(optionsText("fileio.export.gif.note",
                                    "GIF uses a palette of up to 256 colors that the system builds itself; Tavrin has "
                                    "no control over palette or dithering. Transparency is preserved.")));
    if (!format.iconSizes().empty()) {
        auto* row = new QWidget(this);
        auto* boxes = new QHBoxLayout(row);
        boxes->setContentsMargins(0, 0, 0, 0);
        boxes->setSpacing(10);
        for (std::int64_t size : format.iconSizes()) {
            auto* box = new QCheckBox(QString::number(size), row);
            box->setAccessibleName(QString::fromStdString(
                FileIOStrings::s("fileio.export.iconSize", "%lld pixels", {core::FormatArg(size)})));
            connect(box, &QCheckBox::toggled, this, [this, size](bool on) {
                const auto sizes = toggledIconSizes(options_.get(), format_, size, on);
                change([&sizes](ImageExportOptions& o) { o.iconSizes = sizes; });
            });
            boxes->addWidget(box);
            iconBoxes_.emplace_back(size, box);
        }
        boxes->addStretch(1);
        addFormRow(form_, optionsText("fileio.export.iconSizes", "Sizes"), row);
        addFormRow(form_, {},
                   note(optionsText("fileio.export.icon.note", "An icon is always square: a non-square canvas is "
                                                                "scaled to fit and centered, the rest stays transparent.")));
    }
    if (format == ExportFormat::pdf) {
        const QString marginTitle = optionsText("fileio.export.pdf.margin", "Margin for Crop Marks (mm)");
        ui::DoubleBinding margin{[this] { return options_.get().pdfMarksMarginMM; },
                                 [this](double v) { change([v](ImageExportOptions& o) { o.pdfMarksMarginMM = v; }); }};
        margin_ = new ui::NumberField(marginTitle, margin, {0, 50}, 1, 1, 0, std::nullopt, 90, false, false,
                                      std::nullopt, true, this);
        addFormRow(form_, marginTitle, margin_);
        cropMarks_ = new QCheckBox(optionsText("fileio.export.pdf.marks", "Draw Crop Marks"), this);
        connect(cropMarks_, &QCheckBox::toggled, this,
                [this](bool on) { change([on](ImageExportOptions& o) { o.pdfCropMarks = on; }); });
        addFormRow(form_, {}, cropMarks_);
        addFormRow(form_, {},
                   note(optionsText("fileio.export.pdf.note",
                                    "The page is exactly as large as the document: pixels ÷ resolution. The image "
                                    "size below only sets the resolution of the embedded image, never the "
                                    "millimeters. Crop marks need a margin of at least 3 mm; the margin stays empty "
                                    "– the document has no pixels outside the canvas.")));
    }
    if (format.bitDepths().size() >= 2) {
        bitDepth_ = new QComboBox(this);
        for (std::int64_t bits : format.bitDepths())
            bitDepth_->addItem(QString::fromStdString(FileIOStrings::s("fileio.export.bits", "%lld bits", {core::FormatArg(bits)})),
                               QVariant::fromValue<qlonglong>(bits));
        connect(bitDepth_, &QComboBox::activated, this, [this](int index) {
            const auto bits = bitDepth_->itemData(index).toLongLong();
            change([bits](ImageExportOptions& o) { o.bitDepth = bits; });
        });
        addFormRow(form_, optionsText("fileio.export.bitDepth", "Bit Depth"), bitDepth_);
    }
    if (format == ExportFormat::tiff) {
        compression_ = new QComboBox(this);
        compression_->addItem(optionsText("fileio.export.compression.none", "None"));
        compression_->addItem("LZW");
        connect(compression_, &QComboBox::activated, this, [this](int index) {
            change([index](ImageExportOptions& o) { o.tiffCompression = index == 0 ? TIFFCompression::none : TIFFCompression::lzw; });
        });
        addFormRow(form_, optionsText("fileio.export.compression", "Compression"), compression_);
    }
    if (format == ExportFormat::jpeg) {
        matte_ = new QComboBox(this);
        matte_->addItem(optionsText("fileio.export.matte.white", "White"));
        matte_->addItem(optionsText("fileio.export.matte.black", "Black"));
        connect(matte_, &QComboBox::activated, this, [this](int index) {
            change([index](ImageExportOptions& o) { o.matte = index == 0 ? ExportMatte::white : ExportMatte::black; });
        });
        addFormRow(form_, optionsText("fileio.export.matte", "Transparency Background"), matte_);
    }
    (void)current;
    refresh();
}

QLabel* FormatOptionsView::note(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void FormatOptionsView::change(const std::function<void(ImageExportOptions&)>& edit)
{
    if (refreshing_) return;
    ImageExportOptions o = options_.get();
    edit(o);
    options_.set(std::move(o));
    refresh();
}

void FormatOptionsView::refresh()
{
    refreshing_ = true;
    const ImageExportOptions o = options_.get();
    if (preserveLayers_) {
        preserveLayers_->setChecked(o.preserveLayers);
        psdNote_->setVisible(o.preserveLayers);
    }
    if (lossless_) lossless_->setChecked(o.jp2Lossless);
    if (quality_) {
        const bool shown = !(format_ == ExportFormat::jp2 && o.jp2Lossless);
        form_->setRowVisible(quality_, shown);
        quality_->valueChanged();
    }
    if (!iconBoxes_.empty()) {
        const auto checked = o.effectiveIconSizes(format_);
        for (auto& [size, box] : iconBoxes_)
            box->setChecked(std::find(checked.begin(), checked.end(), size) != checked.end());
    }
    if (margin_) margin_->valueChanged();
    if (cropMarks_) {
        cropMarks_->setChecked(o.pdfCropMarks);
        cropMarks_->setEnabled(cropMarksPossible(o.pdfMarksMarginMM));
    }
    if (bitDepth_) {
        const int index = bitDepth_->findData(QVariant::fromValue<qlonglong>(o.bitDepth));
        bitDepth_->setCurrentIndex(index);
    }
    if (compression_) compression_->setCurrentIndex(o.tiffCompression == TIFFCompression::none ? 0 : 1);
    if (matte_) matte_->setCurrentIndex(o.matte == ExportMatte::white ? 0 : 1);
    refreshing_ = false;
}

QStringList FormatOptionsView::rowTitles() const
{
    QStringList titles;
    for (int row = 0; row < form_->rowCount(); ++row) {
        QLayoutItem* labelItem = form_->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* fieldItem = form_->itemAt(row, QFormLayout::FieldRole);
        if (!fieldItem) fieldItem = form_->itemAt(row, QFormLayout::SpanningRole);
        QWidget* field = fieldItem ? fieldItem->widget() : nullptr;
        if (!field || !form_->isRowVisible(row)) continue;
        if (labelItem && labelItem->widget()) {
            titles << static_cast<QLabel*>(labelItem->widget())->text();
        } else if (auto* box = qobject_cast<QCheckBox*>(field)) {
            titles << box->text();
        } else if (auto* slider = qobject_cast<ui::SliderField*>(field)) {
            titles << slider->title();
        } else if (auto* label = qobject_cast<QLabel*>(field)) {
            if (label->isVisibleTo(const_cast<FormatOptionsView*>(this)) || !label->isHidden()) titles << label->text();
        }
    }
    return titles;
}

std::vector<std::int64_t> FormatOptionsView::toggledIconSizes(const ImageExportOptions& options, ExportFormat format,
                                                              std::int64_t size, bool on)
{
    auto checked = options.effectiveIconSizes(format);
    if (on) {
        if (std::find(checked.begin(), checked.end(), size) == checked.end()) checked.push_back(size);
    } else {
        checked.erase(std::remove(checked.begin(), checked.end(), size), checked.end());
    }
    std::vector<std::int64_t> stored;
    for (std::int64_t offered : format.iconSizes())
        if (std::find(checked.begin(), checked.end(), offered) != checked.end()) stored.push_back(offered);
    return stored;
}

bool FormatOptionsView::cropMarksPossible(double marginMM)
{
    const double margin = std::isfinite(marginMM) && marginMM > 0 ? std::min(marginMM, 50.0) : 0.0;
    return margin >= 3;
}

} // namespace tavrin::fileio
