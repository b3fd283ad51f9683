#include "Features/Selection/UI/ColorRangeDialog.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Parallel.h"
#include "Features/Selection/Editing/ColorSelectionEngine.h"
#include "Features/Selection/Model/SelectionOptions.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/UI/ColorRangePreviewImage.h"
#include "UI/Widgets/SymbolImage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

namespace {

constexpr int colorRangeQuietMilliseconds = 60;
constexpr double colorRangeBoxSide = 260;

QString rangeText(std::string_view key, std::string_view english) { return selectionText(key, english); }

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

/// A row of a label at its full size and a control beside it.
QWidget* rangeLabelledRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* caption = new QLabel(label, row);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption->setBuddy(control);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

std::string_view pickerSymbol(ColorRangePicker picker)
{
    switch (picker) {
    case ColorRangePicker::replace: return "eyedropper";
    case ColorRangePicker::add: return "eyedropper.full";
    case ColorRangePicker::subtract: return "eyedropper.halffull";
    }
    return "eyedropper";
}

QString previewStyleTitle(ColorRangePreviewStyle style)
{
    return style == ColorRangePreviewStyle::redMask
               ? rangeText("selection.colorRange.preview.redMask", "Red Mask")
               : rangeText("selection.colorRange.preview.grayscale", "Grayscale");
}

} // namespace

// ====================================================================== picture box

ColorRangePreviewBox::ColorRangePreviewBox(QSize size, std::function<void(QPointF)> released, QWidget* parent)
    : QWidget(parent), released_(std::move(released))
{
    setFixedSize(size);
    setCursor(Qt::CrossCursor);
}

void ColorRangePreviewBox::setImage(std::optional<QImage> image)
{
    image_ = std::move(image);
    update();
}

void ColorRangePreviewBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect box(0, 0, width(), height());
    if (image_ && !image_->isNull()) {
        // Every sample pixel stays a sharp block: no smoothing when stretched.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(box, *image_);
    } else {
        QColor faint = palette().color(QPalette::WindowText);
        faint.setAlphaF(0.1f);
        painter.fillRect(box, faint);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
}

void ColorRangePreviewBox::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ColorRangePreviewBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    event->accept();
    if (released_) released_(event->position());
}

// ====================================================================== sheet

QSize ColorRangeDialog::previewSize(std::int64_t width, std::int64_t height)
{
    const double w = width <= 1 ? 1.0 : double(width);
    const double h = height <= 1 ? 1.0 : double(height);
    const double f = std::min({colorRangeBoxSide / w, colorRangeBoxSide / h, 1.0});
    auto side = [](double v) { return std::max(1, int(std::round(v))); };
    return QSize(side(w * f), side(h * f));
}

ColorRangeDialog::ColorRangeDialog(ColorRangeInput input, ColorRangeParameters initial,
                                   std::shared_ptr<ColorRangeReply> reply, QWidget* parent)
    : SelectionSheet(14, 0, parent), input_(std::make_shared<const ColorRangeInput>(std::move(input))),
      reply_(std::move(reply)), parameters_(std::move(initial))
{
    setObjectName(QStringLiteral("selectionColorRangeSheet"));
    previewSize_ = previewSize(input_->sample.width, input_->sample.height);
    addTitle(rangeText("selection.colorRange.title", "Color Range"), false);

    auto* columns = new QHBoxLayout();
    columns->setSpacing(20);
    columns->addWidget(makeControls(), 0, Qt::AlignTop);
    columns->addWidget(makePreview(), 0, Qt::AlignTop);
    columns->addStretch(1);
    rows()->addLayout(columns);

    reset_ = new QPushButton(rangeText("selection.colorRange.reset", "Reset Samples"), this);
    reset_->setAutoDefault(false);
    connect(reset_, &QPushButton::clicked, this, [this] {
        ColorRangeParameters next = parameters_;
        next.samples.clear();
        next.exclusions.clear();
        setParameters(std::move(next));
    });
    addButtonRow(reset_);

    quiet_ = new QTimer(this);
    quiet_->setSingleShot(true);
    quiet_->setTimerType(Qt::PreciseTimer);
    quiet_->setInterval(colorRangeQuietMilliseconds);
    connect(quiet_, &QTimer::timeout, this, [this] { startMatch(); });

    refresh();
    restartPreview();
}

ColorRangeDialog::~ColorRangeDialog()
{
    if (running_) running_->cancel();
}

QWidget* ColorRangeDialog::makeControls()
{
    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Eyedroppers: one segment per picker.
    const QString pickersLabel = rangeText("selection.colorRange.pickers", "Eyedroppers");
    auto* segments = new QWidget(column);
    segments->setAccessibleName(pickersLabel);
    segments->setFixedWidth(130);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(true);
    for (const ColorRangePicker picker : allColorRangePickers) {
        auto* button = new QToolButton(segments);
        button->setCheckable(true);
        button->setIcon(ui::symbolImage(pickerSymbol(picker)));
        const QString name = QString::fromStdString(title(picker).resolved());
        button->setAccessibleName(name);
        button->setToolTip(name);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        segmentRow->addWidget(button);
        pickers_[std::size_t(picker)] = button;
        connect(button, &QToolButton::toggled, this, [this, picker](bool on) {
            if (on) picker_ = picker;
        });
    }
    pickers_[std::size_t(picker_)]->setChecked(true);
    stack->addWidget(rangeLabelledRow(pickersLabel, segments, column));

    summary_ = captionLabel(QString(), column);
    stack->addWidget(summary_);

    const QString toleranceLabel = rangeText("selection.colorRange.tolerance", "Tolerance");
    toleranceField_ = new QLineEdit(QString::number(parameters_.options.tolerance), column);
    toleranceField_->setObjectName(QStringLiteral("selectionColorRangeTolerance"));
    toleranceField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    toleranceField_->setAccessibleName(toleranceLabel);
    stack->addLayout(makeModifyFieldRow(toleranceLabel, toleranceField_, column));
    connect(toleranceField_, &QLineEdit::textChanged, this, [this] { commitTolerance(); });

    toleranceSlider_ = new QSlider(Qt::Horizontal, column);
    toleranceSlider_->setRange(0, 255);
    toleranceSlider_->setSingleStep(1);
    toleranceSlider_->setFixedWidth(220);
    toleranceSlider_->setAccessibleName(toleranceLabel);
    stack->addWidget(toleranceSlider_);
    connect(toleranceSlider_, &QSlider::valueChanged, this, [this](int value) {
        ColorRangeParameters next = parameters_;
        next.options.tolerance = value;
        // The slider rewrites the field with its value.
        const QSignalBlocker quiet(toleranceField_);
        toleranceField_->setText(QString::number(value));
        setParameters(std::move(next));
    });

    invert_ = new QCheckBox(rangeText("selection.colorRange.invert", "Invert"), column);
    invert_->setAccessibleDescription(
        rangeText("selection.colorRange.invertHint", "Selects everything except the sampled colors."));
    stack->addWidget(invert_);
    connect(invert_, &QCheckBox::toggled, this, [this](bool on) {
        ColorRangeParameters next = parameters_;
        next.options.invert = on;
        setParameters(std::move(next));
    });

    localized_ = new QCheckBox(rangeText("selection.colorRange.localized", "Localized Color Clusters"), column);
    stack->addWidget(localized_);
    connect(localized_, &QCheckBox::toggled, this, [this](bool on) {
        ColorRangeParameters next = parameters_;
        next.options.localized = on;
        setParameters(std::move(next));
    });

    rangeSlider_ = new QSlider(Qt::Horizontal, column);
    rangeSlider_->setRange(1, 100);
    rangeSlider_->setSingleStep(1);
    rangeSlider_->setFixedWidth(150);
    rangeRow_ = rangeLabelledRow(rangeText("selection.colorRange.range", "Range"), rangeSlider_, column);
    stack->addWidget(rangeRow_);
    connect(rangeSlider_, &QSlider::valueChanged, this, [this](int value) {
        ColorRangeParameters next = parameters_;
        next.options.range = value;
        setParameters(std::move(next));
    });

    previewMenu_ = new QComboBox(column);
    previewMenu_->setAccessibleName(rangeText("selection.colorRange.previewLabel", "Preview"));
    previewMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const ColorRangePreviewStyle style : allColorRangePreviewStyles)
        previewMenu_->addItem(previewStyleTitle(style), int(style));
    stack->addWidget(rangeLabelledRow(rangeText("selection.colorRange.previewLabel", "Preview"), previewMenu_, column));
    connect(previewMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        ColorRangeParameters next = parameters_;
        next.options.preview = ColorRangePreviewStyle(previewMenu_->itemData(index).toInt());
        setParameters(std::move(next));
    });

    modeMenu_ = new QComboBox(column);
    modeMenu_->setAccessibleName(rangeText("selection.colorRange.modeLabel", "Selection"));
    modeMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const SelectionModeOption mode : allSelectionModeOptions)
        modeMenu_->addItem(QString::fromStdString(title(mode).resolved()), int(mode));
    stack->addWidget(rangeLabelledRow(rangeText("selection.colorRange.modeLabel", "Selection"), modeMenu_, column));
    connect(modeMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        ColorRangeParameters next = parameters_;
        next.options.mode = SelectionModeOption(modeMenu_->itemData(index).toInt());
        setParameters(std::move(next));
    });
    return column;
}

QWidget* ColorRangeDialog::makePreview()
{
    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QString hint = rangeText("selection.colorRange.previewHint", "Click in the preview to sample a color.");
    previewBox_ = new ColorRangePreviewBox(previewSize_, [this](QPointF at) { sample(at); }, column);
    previewBox_->setObjectName(QStringLiteral("selectionColorRangePreview"));
    previewBox_->setAccessibleName(rangeText("selection.colorRange.preview", "Preview"));
    previewBox_->setAccessibleDescription(hint);
    stack->addWidget(previewBox_);
    QLabel* below = captionLabel(hint, column);
    below->setWordWrap(true);
    below->setFixedWidth(previewSize_.width());
    stack->addWidget(below);
    return column;
}

QAbstractButton* ColorRangeDialog::pickerButton(ColorRangePicker picker) const
{
    return pickers_[std::size_t(picker)];
}

void ColorRangeDialog::setPicker(ColorRangePicker picker)
{
    // The eyedropper is no parameter: no new preview.
    pickers_[std::size_t(picker)]->setChecked(true);
    picker_ = picker;
}

void ColorRangeDialog::sample(QPointF location)
{
    const SampleImage& image = input_->sample;
    const double pw = previewSize_.width();
    const double ph = previewSize_.height();
    if (pw <= 0 || ph <= 0 || image.width < 1 || image.height < 1) return;
    const double fx = std::floor(location.x() / pw * double(image.width));
    const double fy = std::floor(location.y() / ph * double(image.height));
    if (!(fx >= 0 && fx < double(image.width) && fy >= 0 && fy < double(image.height))) return;
    const auto x = std::int64_t(fx);
    const auto y = std::int64_t(fy);
    const std::size_t index = std::size_t(x + image.width * y);
    if (index >= image.pixels.size()) return;
    ColorSample picked;
    picked.id = QUuid::createUuid();
    picked.color = image.pixels[index];
    const double scale = image.scale > 0 ? image.scale : 1.0;
    picked.point = core::PointF{(double(x) + 0.5) / scale, (double(y) + 0.5) / scale};
    ColorRangeParameters next = parameters_;
    switch (picker_) {
    case ColorRangePicker::replace:
        next.samples = {picked};
        next.exclusions.clear();
        break;
    case ColorRangePicker::add: next.samples.push_back(picked); break;
    case ColorRangePicker::subtract: next.exclusions.push_back(picked); break;
    }
    setParameters(std::move(next));
}

void ColorRangeDialog::commitTolerance()
{
    const QString text = toleranceField_->text().trimmed();
    if (text.isEmpty()) return;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) return;
    ColorRangeParameters next = parameters_;
    next.options.tolerance = std::clamp<qlonglong>(value, 0, 255);
    setParameters(std::move(next));
}

QString ColorRangeDialog::sampleSummary() const
{
    return QString::fromStdString(SelectionStrings::s(
        "selection.colorRange.samples", "%lld sampled, %lld subtracted",
        {core::FormatArg(std::int64_t(parameters_.samples.size())),
         core::FormatArg(std::int64_t(parameters_.exclusions.size()))}));
}

void ColorRangeDialog::setParameters(ColorRangeParameters parameters)
{
    if (parameters == parameters_) return;
    parameters_ = std::move(parameters);
    refresh();
    restartPreview();
}

void ColorRangeDialog::refresh()
{
    const ColorRangeOptions& options = parameters_.options;
    {
        const QSignalBlocker a(toleranceSlider_), b(invert_), c(localized_), d(rangeSlider_), e(previewMenu_),
            f(modeMenu_);
        toleranceSlider_->setValue(int(std::clamp<std::int64_t>(options.tolerance, 0, 255)));
        invert_->setChecked(options.invert);
        localized_->setChecked(options.localized);
        rangeSlider_->setValue(int(std::clamp(std::round(std::isfinite(options.range) ? options.range : 100.0), 1.0,
                                              100.0)));
        previewMenu_->setCurrentIndex(previewMenu_->findData(int(options.preview)));
        modeMenu_->setCurrentIndex(modeMenu_->findData(int(options.mode)));
    }
    toleranceSlider_->setAccessibleDescription(QString::number(options.tolerance));
    rangeSlider_->setAccessibleDescription(QString::number(std::int64_t(options.range)) + QStringLiteral(" %"));
    // Off, the range keeps its value; it is only not used.
    rangeRow_->setEnabled(options.localized);
    previewBox_->setAccessibleDescription(previewStyleTitle(options.preview));
    summary_->setText(sampleSummary());
    reset_->setEnabled(!parameters_.samples.empty() || !parameters_.exclusions.empty());
    okButton()->setEnabled(!parameters_.samples.empty());
}

void ColorRangeDialog::restartPreview()
{
    if (running_) running_->cancel();
    running_.reset();
    ++generation_;
    quiet_->start();
}

void ColorRangeDialog::startMatch()
{
    ++matchesStarted_;
    running_ = std::make_unique<core::TaskHandle>(
        core::startOnMain(previewTask(this, generation_, parameters_, input_)));
}

void ColorRangeDialog::showPreview(std::uint64_t generation, std::optional<QImage> image)
{
    if (generation != generation_) return;
    shownGeneration_ = generation;
    previewBox_->setImage(std::move(image));
}

core::Task<void> ColorRangeDialog::previewTask(QPointer<ColorRangeDialog> dialog, std::uint64_t generation,
                                               ColorRangeParameters parameters,
                                               std::shared_ptr<const ColorRangeInput> input)
{
    ColorMask match;
    bool cancelled = false;
    try {
        auto work = [parameters, input] {
            return ColorSelectionEngine::previewMatch(parameters, input->sample, input->canvas);
        };
        match = co_await core::runOffMain(std::move(work));
    } catch (const core::CancellationError&) {
        cancelled = true;
    } catch (const std::exception&) {
        // A failing match shows the empty picture.
        match.clear();
    }
    if (cancelled || core::isCancelled() || !dialog) co_return;
    const std::int64_t w = input->sample.width;
    const std::int64_t h = input->sample.height;
    std::optional<QImage> image = parameters.options.preview == ColorRangePreviewStyle::redMask
                                      ? ColorRangePreviewImage::redMask(input->display.get(), match, w, h)
                                      : ColorRangePreviewImage::grayscale(match, w, h);
    dialog->showPreview(generation, std::move(image));
}

void ColorRangeDialog::sendResult() { reply_->send(parameters_); }

void ColorRangeDialog::sendNone() { reply_->send(std::nullopt); }

// ====================================================================== ask

namespace ColorRangeSheets {

core::Task<std::optional<ColorRangeParameters>> ask(ColorRangeInput input, ColorRangeParameters initial,
                                                    core::CommandContext& context)
{
    auto reply = std::make_shared<ColorRangeReply>();
    ColorRangeReply::Awaiter answer = reply->answer();
    auto shared = std::make_shared<const ColorRangeInput>(std::move(input));
    std::function<QWidget*()> build = [reply, shared, initial]() -> QWidget* {
        return new ColorRangeDialog(*shared, initial, reply);
    };
    reply.reset();
    context.presentSheet(selectionSheetRequest(std::move(build)));
    std::optional<ColorRangeParameters> result = co_await answer;
    co_return result;
}

} // namespace ColorRangeSheets

} // namespace tavrin::selection
