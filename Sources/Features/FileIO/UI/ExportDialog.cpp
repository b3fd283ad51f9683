#include "Features/FileIO/UI/ExportDialog.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/UI/FilePanels.h"
#include "Features/FileIO/UI/FormatOptionsView.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SymbolImage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::fileio {

namespace {

QString dialogText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(FileIOStrings::s(key, english));
}

/// A labelled row of a form, kept in one widget so it can be hidden whole.
QWidget* labelledRow(const QString& label, QWidget* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, row);
    title->setMinimumWidth(110);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

// Runs the save panel, then the export, on the main thread.
core::Task<void> chooseThenExport(std::weak_ptr<ExportController> weak, ExportDialog::ChooseDestination choose,
                                  ExportFormat format, std::string name)
{
    const std::optional<std::filesystem::path> url = co_await choose(format, name);
    if (!url) co_return;
    if (auto controller = weak.lock()) controller->exportTo(*url);
}

} // namespace

// ------------------------------------------------------------ close observer

WindowCloseObserver::WindowCloseObserver(QWidget* watched, std::function<void()> onClose)
    : QObject(watched), watched_(watched), onClose_(std::move(onClose))
{
    watched_->installEventFilter(this);
    follow();
}

void WindowCloseObserver::follow()
{
    QWidget* window = watched_->window();
    if (window == watched_) window = nullptr;
    if (window == window_.data()) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
}

bool WindowCloseObserver::eventFilter(QObject* object, QEvent* event)
{
    if (object == watched_) {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
    } else if (object == window_.data() && event->type() == QEvent::Close) {
        if (onClose_) onClose_();
    }
    return false;
}

// ------------------------------------------------------------ dialog

ExportDialog::ExportDialog(std::shared_ptr<ExportController> controller, std::function<void()> close,
                           ChooseDestination chooseDestination, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), close_(std::move(close)),
      chooseDestination_(std::move(chooseDestination))
{
    setObjectName("fileio.exportDialog");
    if (!chooseDestination_) chooseDestination_ = &FilePanels::chooseExportDestination;
    setMinimumWidth(420);
    auto* outer = new QVBoxLayout(this);
    form_ = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form_);

    // Format section.
    auto* formatBox = new QGroupBox(form_);
    formatSection_ = new QFormLayout(formatBox);
    formatPicker_ = new QComboBox(formatBox);
    for (ExportFormat f : ExportFormat::available())
        formatPicker_->addItem(QString::fromStdString(f.title()), int(ExportFormat::Case(f)));
    connect(formatPicker_, &QComboBox::activated, this, [this](int index) {
        controller_->setFormat(ExportFormat::Case(formatPicker_->itemData(index).toInt()));
    });
    formatSection_->addRow(dialogText("fileio.export.format", "Format"), formatPicker_);
    formLayout->addWidget(formatBox);

    // Image size section.
    auto* sizeBox = new QGroupBox(dialogText("fileio.export.size", "Image Size"), form_);
    auto* sizeLayout = new QVBoxLayout(sizeBox);
    pageSize_ = new QLabel(sizeBox);
    pageSize_->setObjectName("fileio.export.pageSize");
    pageSizeTitle_ = new QLabel(dialogText("fileio.export.pdf.pageSize", "Page Size"), sizeBox);
    auto* pageRow = new QWidget(sizeBox);
    auto* pageLayout = new QHBoxLayout(pageRow);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(pageSizeTitle_);
    pageLayout->addWidget(pageSize_);
    pageLayout->addStretch(1);
    sizeLayout->addWidget(pageRow);
    sizeRows_ = new QWidget(sizeBox);
    auto* rows = new QVBoxLayout(sizeRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* unitButtons = new QWidget(sizeRows_);
    auto* unitLayout = new QHBoxLayout(unitButtons);
    unitLayout->setContentsMargins(0, 0, 0, 0);
    unitLayout->setSpacing(0);
    unit_ = new QButtonGroup(this);
    const QString unitTitles[] = {dialogText("fileio.export.unit.percent", "Percent"),
                                  dialogText("fileio.export.unit.pixels", "Pixels")};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QPushButton(unitTitles[i], unitButtons);
        button->setCheckable(true);
        button->setAutoDefault(false);
        unit_->addButton(button, i);
        unitLayout->addWidget(button);
    }
    connect(unit_, &QButtonGroup::idClicked, this, [this](int id) {
        ImageExportOptions o = controller_->options();
        o.sizeUnit = id == 0 ? ExportSizeUnit::percent : ExportSizeUnit::pixels;
        controller_->setOptions(o);
    });
    rows->addWidget(labelledRow(dialogText("fileio.export.unit", "Unit"), unitButtons, sizeRows_));
    const QString scaleTitle = dialogText("fileio.export.scale", "Scale (%)");
    scale_ = new ui::NumberField(scaleTitle,
                                 ui::DoubleBinding{[this] { return controller_->percent(); },
                                                   [this](double v) { controller_->setPercent(v); }},
                                 {0.01, 100000}, 1, 2, 0, std::nullopt, 90, false, false, std::nullopt, true);
    scaleRow_ = labelledRow(scaleTitle, scale_, sizeRows_);
    rows->addWidget(scaleRow_);
    const QString widthTitle = dialogText("fileio.export.width", "Width (px)");
    width_ = new ui::NumberField(widthTitle,
                                 ui::IntBinding{[this] { return controller_->resultSize().width; },
                                                [this](std::int64_t v) { controller_->setPixelWidth(v); }},
                                 {1, 65535}, 1, std::nullopt, 90, false, false, std::nullopt, true);
    widthRow_ = labelledRow(widthTitle, width_, sizeRows_);
    rows->addWidget(widthRow_);
    const QString heightTitle = dialogText("fileio.export.height", "Height (px)");
    height_ = new ui::NumberField(heightTitle,
                                  ui::IntBinding{[this] { return controller_->resultSize().height; },
                                                 [this](std::int64_t v) { controller_->setPixelHeight(v); }},
                                  {1, 65535}, 1, std::nullopt, 90, false, false, std::nullopt, true);
    heightRow_ = labelledRow(heightTitle, height_, sizeRows_);
    rows->addWidget(heightRow_);
    result_ = new QLabel(sizeRows_);
    result_->setObjectName("fileio.export.result");
    rows->addWidget(labelledRow(dialogText("fileio.export.result", "Result"), result_, sizeRows_));
    interpolation_ = new QComboBox(sizeRows_);
    for (core::Interpolation mode : {core::Interpolation::nearest, core::Interpolation::bilinear,
                                     core::Interpolation::bicubic, core::Interpolation::lanczos})
        interpolation_->addItem(QString::fromStdString(fileIOTitle(mode).resolved()), int(mode));
    connect(interpolation_, &QComboBox::activated, this, [this](int index) {
        ImageExportOptions o = controller_->options();
        o.interpolation = core::Interpolation(interpolation_->itemData(index).toInt());
        controller_->setOptions(o);
    });
    rows->addWidget(labelledRow(dialogText("fileio.export.interpolation", "Resampling"), interpolation_, sizeRows_));
    sizeLayout->addWidget(sizeRows_);
    formLayout->addWidget(sizeBox);

    // Colour section.
    auto* colorBox = new QGroupBox(form_);
    auto* colorLayout = new QFormLayout(colorBox);
    color_ = new QComboBox(colorBox);
    for (ExportColorHandling c : {ExportColorHandling::document, ExportColorHandling::sRGB, ExportColorHandling::displayP3})
        color_->addItem(QString::fromStdString(title(c).resolved()), int(c));
    connect(color_, &QComboBox::activated, this, [this](int index) {
        ImageExportOptions o = controller_->options();
        o.color = ExportColorHandling(color_->itemData(index).toInt());
        controller_->setOptions(o);
    });
    colorLayout->addRow(dialogText("fileio.export.color", "Color Profile"), color_);
    profile_ = new QLabel(colorBox);
    profile_->setForegroundRole(QPalette::PlaceholderText);
    colorLayout->addRow(profile_);
    metadata_ = new QCheckBox(dialogText("fileio.export.metadata", "Include Metadata (Camera, Date, Copyright)"), colorBox);
    connect(metadata_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        ImageExportOptions o = controller_->options();
        o.includeMetadata = on;
        controller_->setOptions(o);
    });
    colorLayout->addRow(metadata_);
    removeLocation_ = new QCheckBox(dialogText("fileio.export.removeLocation", "Remove Location Information"), colorBox);
    connect(removeLocation_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        ImageExportOptions o = controller_->options();
        o.removeLocation = on;
        controller_->setOptions(o);
    });
    colorLayout->addRow(removeLocation_);
    formLayout->addWidget(colorBox);

    // Status section.
    progressSection_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressSection_);
    status_ = new QLabel(progressSection_);
    progress_ = new QProgressBar(progressSection_);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(dialogText("fileio.progress.label", "Export Progress"));
    progressLayout->addWidget(status_);
    progressLayout->addWidget(progress_);
    outer->addWidget(progressSection_);
    failureSection_ = new QWidget(this);
    auto* failureLayout = new QHBoxLayout(failureSection_);
    auto* icon = new QLabel(failureSection_);
    icon->setPixmap(ui::symbolImage("exclamationmark.triangle.fill").pixmap(16, 16));
    failure_ = new QLabel(failureSection_);
    failure_->setWordWrap(true);
    failureLayout->addWidget(icon);
    failureLayout->addWidget(failure_, 1);
    outer->addWidget(failureSection_);

    // Buttons, outside the form: they stay enabled during an export.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    cancelButton_ = new QPushButton(dialogText("fileio.button.close", "Cancel"), this);
    cancelButton_->setAutoDefault(false);
    exportButton_ = new QPushButton(dialogText("fileio.button.export", "Export…"), this);
    exportButton_->setDefault(true);
    cancelExportButton_ = new QPushButton(dialogText("fileio.button.cancelExport", "Cancel Export"), this);
    cancelExportButton_->setAutoDefault(false);
    bar->addWidget(cancelButton_);
    bar->addWidget(exportButton_);
    bar->addWidget(cancelExportButton_);
    outer->addLayout(bar);
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (close_) close_();
    });
    connect(exportButton_, &QPushButton::clicked, this, [this] { exportToChosenDestination(); });
    connect(cancelExportButton_, &QPushButton::clicked, this, [this] { cancelExport(); });
    // Escape cancels the export while one runs, else closes the dialog;
    // taken before the panel's own Escape handling.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (controller_->phase().kind == ExportController::Phase::Kind::exporting)
            cancelExport();
        else if (close_)
            close_();
    });
    new WindowCloseObserver(this, [this] { windowClosing(); });
    subscription_ = controller_->observe([this] { refresh(); });
    refresh();
}

void ExportDialog::refresh()
{
    refreshing_ = true;
    const ExportController& c = *controller_;
    const ExportFormat format = c.format();
    const ImageExportOptions& o = c.options();
    const core::CanvasInfo canvas = c.canvas();
    const bool exporting = c.phase().kind == ExportController::Phase::Kind::exporting;

    formatPicker_->setCurrentIndex(formatPicker_->findData(int(ExportFormat::Case(format))));
    if (!formatOptions_ || formatOptions_->format() != format) {
        if (formatOptions_) {
            formatSection_->removeRow(formatOptions_);
            formatOptions_ = nullptr;
        }
        std::weak_ptr<ExportController> weak = controller_;
        formatOptions_ = new FormatOptionsView(
            format, ExportOptionsBinding{[weak] { return weak.lock() ? weak.lock()->options() : ImageExportOptions(); },
                                         [weak](ImageExportOptions v) {
                                             if (auto c = weak.lock()) c->setOptions(std::move(v));
                                         }});
        formatSection_->addRow(formatOptions_);
    } else {
        formatOptions_->refresh();
    }

    const bool pdf = format == ExportFormat::pdf;
    pageSizeTitle_->parentWidget()->setVisible(pdf);
    if (pdf) pageSize_->setText(pageSizeText(canvas));
    sizeRows_->setEnabled(!c.writesLayers() && format.usesExportSize());
    const bool percent = o.sizeUnit == ExportSizeUnit::percent;
    unit_->button(percent ? 0 : 1)->setChecked(true);
    scaleRow_->setVisible(percent);
    widthRow_->setVisible(!percent);
    heightRow_->setVisible(!percent);
    scale_->valueChanged();
    width_->valueChanged();
    height_->valueChanged();
    const core::PixelSize size = c.resultSize();
    result_->setText(QStringLiteral("%1 × %2 px").arg(size.width).arg(size.height));
    QPalette palette = result_->palette();
    palette.setColor(QPalette::WindowText, c.isSizeValid() ? this->palette().color(QPalette::WindowText) : QColor(Qt::red));
    result_->setPalette(palette);
    interpolation_->setCurrentIndex(interpolation_->findData(int(o.interpolation)));
    interpolation_->setEnabled(size != canvas.size);

    color_->setCurrentIndex(color_->findData(int(o.color)));
    profile_->setText(QString::fromStdString(FileIOStrings::s("fileio.export.color.current", "Document profile: %@",
                                                              {core::FormatArg(canvas.profile.displayName())})));
    metadata_->setChecked(o.includeMetadata);
    removeLocation_->setChecked(o.removeLocation);
    removeLocation_->setEnabled(o.includeMetadata);

    form_->setEnabled(!exporting);
    progressSection_->setVisible(exporting);
    if (exporting) {
        progress_->setValue(int(std::lround(std::clamp(c.fraction(), 0.0, 1.0) * 1000)));
        status_->setText(QString::fromStdString(
            c.statusMessage().value_or(FileIOStrings::s("fileio.progress.render", "Compositing…"))));
    }
    const bool failed = c.phase().kind == ExportController::Phase::Kind::failed;
    failureSection_->setVisible(failed);
    if (failed) failure_->setText(QString::fromStdString(c.phase().text));
    cancelButton_->setVisible(!exporting);
    exportButton_->setVisible(!exporting);
    cancelExportButton_->setVisible(exporting);
    exportButton_->setEnabled(c.isSizeValid());
    refreshing_ = false;
}

void ExportDialog::exportToChosenDestination()
{
    if (!controller_->isSizeValid()) return;
    if (controller_->phase().kind == ExportController::Phase::Kind::exporting) return;
    core::startOnMain(chooseThenExport(controller_, chooseDestination_, controller_->format(),
                                       controller_->suggestedFileName()));
}

void ExportDialog::cancelExport()
{
    if (controller_->job()) controller_->job()->cancel();
    if (controller_->task()) controller_->task()->cancel();
}

void ExportDialog::windowClosing()
{
    if (controller_->phase().kind == ExportController::Phase::Kind::exporting) cancelExport();
}

QString ExportDialog::millimetres(double value)
{
    if (!std::isfinite(value)) value = 0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString ExportDialog::pageSizeText(const core::CanvasInfo& canvas)
{
    const double r = std::isfinite(canvas.dpi) && canvas.dpi > 0 ? canvas.dpi : 72;
    const double w = double(canvas.size.width) / r * 25.4, h = double(canvas.size.height) / r * 25.4;
    return QString::fromStdString(FileIOStrings::s("fileio.export.mm", "%1$@ × %2$@ mm at %3$@ ppi",
                                                   {core::FormatArg(millimetres(w).toStdString()),
                                                    core::FormatArg(millimetres(h).toStdString()),
                                                    core::FormatArg(millimetres(r).toStdString())}));
}

} // namespace tavrin::fileio
