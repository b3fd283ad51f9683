// The Image Size and Canvas Size sheets.
#include "Features/Transform/Dialogs/SizeDialogs.h"

#include "Core/Extensibility/EffectTypes.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/TransformStrings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace tavrin::transform {

namespace {

using Status = TransformLimits::MemoryEstimate::Status;
using S = TransformStrings;

QString qs(const std::string& text) { return QString::fromStdString(text); }

std::string errorText(const std::exception_ptr& error)
{
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const core::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
}

QDoubleSpinBox* sizeField(QWidget* parent)
{
    auto* field = new QDoubleSpinBox(parent);
    field->setDecimals(2);
    field->setKeyboardTracking(true);
    field->setFixedWidth(110);
    return field;
}

void setFieldQuietly(QDoubleSpinBox* field, const FieldRange& range, double value, SizeUnit unit)
{
    const QSignalBlocker blocker(field);
    field->setRange(range.lower, range.upper);
    field->setSuffix(QStringLiteral(" ") + QString::fromLatin1(suffix(unit).data(), int(suffix(unit).size())));
    field->setValue(value);
}

QComboBox* unitPicker(QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->addItem(qs(S::s("transform.unit.pixels", "Pixels")));
    picker->addItem(qs(S::s("transform.unit.percent", "Percent")));
    return picker;
}

void showMemoryLine(QLabel* line, std::optional<double> bytes, Status status,
                    const std::optional<TransformLimits::MemoryEstimate>& memory)
{
    line->setVisible(bytes && memory);
    if (!bytes || !memory) return;
    line->setText(qs(TransformLimits::memoryText(*bytes, status, *memory)));
    const char* colour = "palette(placeholder-text)";
    if (memoryLineTone(status) == MemoryLineTone::orange) colour = "#e08000";
    if (memoryLineTone(status) == MemoryLineTone::red) colour = "#d00000";
    line->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
}

void showResultLine(QLabel* line, std::optional<core::PixelSize> target, const std::exception_ptr& error)
{
    if (target && !error) {
        line->setStyleSheet({});
        line->setText(qs(S::s("transform.imageSize.result", "New size: %lld × %lld px",
                              {core::FormatArg(target->width), core::FormatArg(target->height)})));
    } else {
        line->setStyleSheet(QStringLiteral("color: #d00000;"));
        line->setText(qs(errorText(error)));
    }
}

/// The frame every size sheet shares: title, current size, then the rows.
QVBoxLayout* sheetFrame(QWidget* sheet, int width, const std::string& title, core::PixelSize original)
{
    sheet->setFixedWidth(width);
    auto* stack = new QVBoxLayout(sheet);
    stack->setSpacing(12);
    stack->setContentsMargins(20, 20, 20, 20);
    auto* heading = new QLabel(qs(title), sheet);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    stack->addWidget(heading);
    auto* current = new QLabel(qs(S::s("transform.imageSize.current", "Current size: %lld × %lld px",
                                       {core::FormatArg(original.width), core::FormatArg(original.height)})),
                               sheet);
    current->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(current);
    return stack;
}

QPushButton* addButtons(QWidget* sheet, QVBoxLayout* stack, std::function<void()> ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(qs(S::s("transform.cancel", "Cancel")), sheet);
    auto* okButton = new QPushButton(qs(S::s("transform.ok", "OK")), sheet);
    // Return presses OK, never Cancel, whichever button had focus last.
    cancel->setAutoDefault(false);
    okButton->setAutoDefault(false);
    okButton->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(okButton);
    stack->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { closeSheet(sheet); });
    QObject::connect(okButton, &QPushButton::clicked, sheet, [sheet, ok = std::move(ok)] {
        ok();
        closeSheet(sheet);
    });
    // Focus goes to the first field once the sheet is on screen.
    QTimer::singleShot(0, sheet, [sheet] { focusFirstField(sheet); });
    return okButton;
}

} // namespace

void closeSheet(QWidget* widget)
{
    if (!widget) return;
    if (auto* dialog = qobject_cast<QDialog*>(widget->window()))
        dialog->reject();
    else if (widget->window()->isWindow())
        widget->window()->close();
}

bool focusFirstField(QWidget* root)
{
    std::vector<QWidget*> fields;
    std::vector<QRectF> rects;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        auto* spin = qobject_cast<QAbstractSpinBox*>(w);
        if (!edit && !spin) continue;
        if (edit && (edit->isReadOnly() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))) continue;
        if (spin && spin->isReadOnly()) continue;
        if (!w->isVisibleTo(root) || !w->isEnabled()) continue;
        fields.push_back(w);
        rects.emplace_back(QRectF(w->mapTo(root->window(), QPoint(0, 0)), QSizeF(w->size())));
    }
    const std::optional<std::size_t> best = firstFieldIndex(rects);
    if (!best) return false;
    fields[*best]->setFocus(Qt::OtherFocusReason);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(fields[*best])) spin->selectAll();
    return true;
}

// ------------------------------------------------------------ image size

ImageSizeDialog::ImageSizeDialog(std::shared_ptr<ImageSizeModel> model, Apply onApply, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onApply_(std::move(onApply))
{
    setObjectName(QStringLiteral("transform.imageSize"));
    QVBoxLayout* stack = sheetFrame(this, 400, S::s("transform.imageSize.title", "Image Size"), model_->original());
    auto* form = new QFormLayout;
    auto* unit = unitPicker(this);
    form->addRow(qs(S::s("transform.unit", "Unit")), unit);
    width_ = sizeField(this);
    width_->setObjectName(QStringLiteral("width"));
    height_ = sizeField(this);
    height_->setObjectName(QStringLiteral("height"));
    form->addRow(qs(S::s("transform.imageSize.width", "Width")), width_);
    form->addRow(qs(S::s("transform.imageSize.height", "Height")), height_);
    auto* linked = new QCheckBox(qs(S::s("transform.imageSize.proportional", "Constrain Proportions")), this);
    linked->setChecked(model_->proportional);
    form->addRow(QString(), linked);
    auto* resolution = sizeField(this);
    resolution->setRange(1, 1000000);
    resolution->setValue(model_->resolution());
    form->addRow(qs(S::s("transform.imageSize.resolution", "Resolution (ppi)")), resolution);
    auto* resample = new QComboBox(this);
    resample->setObjectName(QStringLiteral("resample"));
    const std::array<core::Interpolation, 4> methods{core::Interpolation::nearest, core::Interpolation::bilinear,
                                                     core::Interpolation::bicubic, core::Interpolation::lanczos};
    for (const core::Interpolation method : methods) {
        resample->addItem(qs(S::interpolationTitle(method).resolved()));
        if (method == model_->interpolation) resample->setCurrentIndex(resample->count() - 1);
    }
    form->addRow(qs(S::s("transform.imageSize.resample", "Resample")), resample);
    stack->addLayout(form);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    stack->addWidget(result_);
    memoryLine_ = new QLabel(this);
    memoryLine_->setWordWrap(true);
    stack->addWidget(memoryLine_);
    ok_ = addButtons(this, stack, [this] {
        if (const std::optional<core::PixelSize> target = model_->targetSize())
            if (onApply_) onApply_(*target, model_->resolution(), model_->interpolation);
    });

    connect(unit, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setUnit(index == 1 ? SizeUnit::percent : SizeUnit::pixels);
        refresh();
    });
    connect(width_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (refreshing_) return;
        model_->setWidth(v);
        refresh();
    });
    connect(height_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (refreshing_) return;
        model_->setHeight(v);
        refresh();
    });
    connect(linked, &QCheckBox::toggled, this, [this](bool on) { model_->proportional = on; });
    connect(resolution, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        model_->setResolution(v);
        refresh();
    });
    connect(resample, &QComboBox::currentIndexChanged, this, [this, methods](int index) {
        if (index >= 0 && index < int(methods.size())) model_->interpolation = methods[std::size_t(index)];
    });
    refresh();
}

void ImageSizeDialog::refresh()
{
    refreshing_ = true;
    setFieldQuietly(width_, model_->widthRange(), model_->width(), model_->unit());
    setFieldQuietly(height_, model_->heightRange(), model_->height(), model_->unit());
    refreshing_ = false;
    showResultLine(result_, model_->targetSize(), model_->validationError());
    showMemoryLine(memoryLine_, model_->estimatedBytes(), model_->memoryStatus(), model_->memory());
    ok_->setEnabled(model_->isValid());
}

// ------------------------------------------------------------ canvas size

CanvasSizeDialog::CanvasSizeDialog(std::shared_ptr<CanvasSizeModel> model, Apply onApply, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onApply_(std::move(onApply))
{
    setObjectName(QStringLiteral("transform.canvasSize"));
    QVBoxLayout* stack =
        sheetFrame(this, 420, S::s("transform.canvasSize.title", "Canvas Size"), model_->original());
    auto* form = new QFormLayout;
    auto* unit = unitPicker(this);
    form->addRow(qs(S::s("transform.unit", "Unit")), unit);
    width_ = sizeField(this);
    width_->setObjectName(QStringLiteral("width"));
    height_ = sizeField(this);
    height_->setObjectName(QStringLiteral("height"));
    form->addRow(qs(S::s("transform.imageSize.width", "Width")), width_);
    form->addRow(qs(S::s("transform.imageSize.height", "Height")), height_);
    auto* relative = new QCheckBox(qs(S::s("transform.canvasSize.relative", "Relative")), this);
    form->addRow(QString(), relative);

    auto* anchors = new QWidget(this);
    auto* grid = new QGridLayout(anchors);
    grid->setSpacing(2);
    grid->setContentsMargins(0, 0, 0, 0);
    static const std::array<std::pair<const char*, const char*>, 9> anchorTitles{
        {{"transform.anchor.topLeft", "Top Left"},
         {"transform.anchor.top", "Top"},
         {"transform.anchor.topRight", "Top Right"},
         {"transform.anchor.left", "Left"},
         {"transform.anchor.center", "Center"},
         {"transform.anchor.right", "Right"},
         {"transform.anchor.bottomLeft", "Bottom Left"},
         {"transform.anchor.bottom", "Bottom"},
         {"transform.anchor.bottomRight", "Bottom Right"}}};
    auto anchorButtons = std::make_shared<std::vector<QToolButton*>>();
    for (int i = 0; i < 9; ++i) {
        auto* cell = new QToolButton(anchors);
        cell->setCheckable(true);
        cell->setAutoExclusive(true);
        cell->setFixedSize(24, 24);
        cell->setChecked(i == model_->anchorIndex);
        cell->setText(cell->isChecked() ? QStringLiteral("●") : QStringLiteral("○"));
        cell->setAccessibleName(qs(S::s(anchorTitles[std::size_t(i)].first, anchorTitles[std::size_t(i)].second)));
        grid->addWidget(cell, i / 3, i % 3);
        anchorButtons->push_back(cell);
        connect(cell, &QToolButton::clicked, this, [this, i, anchorButtons] {
            model_->anchorIndex = i;
            for (std::size_t k = 0; k < anchorButtons->size(); ++k)
                (*anchorButtons)[k]->setText(int(k) == i ? QStringLiteral("●") : QStringLiteral("○"));
        });
    }
    form->addRow(qs(S::s("transform.canvasSize.anchor", "Anchor")), anchors);

    auto* fill = new QComboBox(this);
    fill->setObjectName(QStringLiteral("fill"));
    static const std::array<std::pair<const char*, const char*>, 7> fillTitles{
        {{"transform.canvasSize.fill.transparent", "Transparent"},
         {"transform.canvasSize.fill.foreground", "Foreground"},
         {"transform.canvasSize.fill.background", "Background"},
         {"transform.canvasSize.fill.white", "White"},
         {"transform.canvasSize.fill.black", "Black"},
         {"transform.canvasSize.fill.gray", "Gray"},
         {"transform.canvasSize.fill.custom", "Other…"}}};
    for (const auto& [key, title] : fillTitles) fill->addItem(qs(S::s(key, title)));
    form->addRow(qs(S::s("transform.canvasSize.fill", "Canvas Extension Color")), fill);
    stack->addLayout(form);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("result"));
    stack->addWidget(result_);
    memoryLine_ = new QLabel(this);
    memoryLine_->setWordWrap(true);
    stack->addWidget(memoryLine_);
    ok_ = addButtons(this, stack, [this] {
        if (const std::optional<core::PixelSize> target = model_->targetSize())
            if (onApply_)
                onApply_(*target, CanvasSizeModel::anchorPoint(model_->anchorIndex), model_->fill,
                         model_->customColor);
    });

    connect(unit, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_->setUnit(index == 1 ? SizeUnit::percent : SizeUnit::pixels);
        refresh();
    });
    connect(relative, &QCheckBox::toggled, this, [this](bool on) {
        model_->setRelative(on);
        refresh();
    });
    connect(width_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (refreshing_) return;
        model_->width = v;
        refresh();
    });
    connect(height_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (refreshing_) return;
        model_->height = v;
        refresh();
    });
    connect(fill, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(CanvasSizeModel::allFillChoices.size()))
            model_->fill = CanvasSizeModel::allFillChoices[std::size_t(index)];
        if (model_->fill == CanvasSizeModel::FillChoice::custom) chooseCustomColor();
        refresh();
    });
    refresh();
}

void CanvasSizeDialog::chooseCustomColor()
{
    if (colorPicker_) {
        colorPicker_->raise();
        return;
    }
    const core::RGBAColor current = model_->customColor;
    colorPicker_ = new QColorDialog(QColor::fromRgbF(current.r, current.g, current.b), this);
    colorPicker_->setObjectName(QStringLiteral("transform.canvasSize.colorPicker"));
    colorPicker_->setAttribute(Qt::WA_DeleteOnClose);
    colorPicker_->setWindowModality(Qt::WindowModal);
    // The extension is painted opaquely: whatever alpha is picked, the colour keeps alpha 1.
    connect(colorPicker_, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        model_->customColor = core::RGBAColor(float(picked.redF()), float(picked.greenF()), float(picked.blueF()), 1);
        refresh();
    });
    colorPicker_->open();
}

void CanvasSizeDialog::refresh()
{
    refreshing_ = true;
    setFieldQuietly(width_, model_->widthRange(), model_->width, model_->unit());
    setFieldQuietly(height_, model_->heightRange(), model_->height, model_->unit());
    refreshing_ = false;
    showResultLine(result_, model_->targetSize(), model_->validationError());
    showMemoryLine(memoryLine_, model_->estimatedBytes(), model_->memoryStatus(), model_->memory());
    ok_->setEnabled(model_->isValid());
}

} // namespace tavrin::transform
