#include "Features/FileIO/UI/ExportSettingsView.h"

#include "Core/Settings/Settings.h"
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/FileIOStrings.h"
#include "UI/Widgets/SliderField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin::fileio {

namespace {

QString paneText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(FileIOStrings::s(key, english));
}

} // namespace

ExportSettingsView::ExportSettingsView(core::SettingsStore& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    setObjectName("fileio.settings");
    auto* layout = new QVBoxLayout(this);

    auto* first = new QGroupBox(this);
    auto* firstForm = new QFormLayout(first);
    format_ = new QComboBox(first);
    format_->addItem(paneText("fileio.settings.format.lastUsed", "Last Used"), -1);
    for (ExportFormat f : ExportFormat::available()) format_->addItem(QString::fromStdString(f.title()), int(ExportFormat::Case(f)));
    connect(format_, &QComboBox::activated, this, [this](int index) {
        const int raw = format_->itemData(index).toInt();
        settings_.set(FileIOSettings::exportStartFormat,
                      raw < 0 ? ExportStartFormat::lastUsed() : ExportStartFormat::fixedFormat(ExportFormat::Case(raw)));
    });
    firstForm->addRow(paneText("fileio.settings.format", "Default Format"), format_);
    layout->addWidget(first);

    auto* second = new QGroupBox(this);
    auto* secondForm = new QFormLayout(second);
    // Each binding reads the whole record and writes it back with one field changed.
    quality_ = new ui::SliderField(
        paneText("fileio.export.quality", "Quality"),
        ui::DoubleBinding{[this] { return settings_.get(FileIOSettings::exportOptions).quality * 100; },
                          [this](double v) {
                              settings_.modify(FileIOSettings::exportOptions,
                                               [v](ImageExportOptions& o) { o.quality = storedQuality(v); });
                          }},
        {0, 100}, "%", 0, second);
    secondForm->addRow(quality_);
    metadata_ = new QCheckBox(paneText("fileio.export.metadata", "Include Metadata (Camera, Date, Copyright)"), second);
    connect(metadata_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) settings_.modify(FileIOSettings::exportOptions, [on](ImageExportOptions& o) { o.includeMetadata = on; });
    });
    secondForm->addRow(metadata_);
    removeLocation_ = new QCheckBox(paneText("fileio.export.removeLocation", "Remove Location Information"), second);
    connect(removeLocation_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) settings_.modify(FileIOSettings::exportOptions, [on](ImageExportOptions& o) { o.removeLocation = on; });
    });
    secondForm->addRow(removeLocation_);
    auto* footer = new QLabel(paneText("fileio.settings.footer", "Quality and metadata options are remembered: each "
                                                                 "export makes its values the new default."),
                              second);
    footer->setWordWrap(true);
    footer->setForegroundRole(QPalette::PlaceholderText);
    secondForm->addRow(footer);
    layout->addWidget(second);

    auto* third = new QGroupBox(this);
    auto* thirdForm = new QFormLayout(third);
    quickSRGB_ = new QCheckBox(paneText("fileio.settings.quickSRGB", "Quick Export: Convert to sRGB"), third);
    connect(quickSRGB_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_) settings_.set(FileIOSettings::quickExportConvertToSRGB, on);
    });
    thirdForm->addRow(quickSRGB_);
    layout->addWidget(third);
    layout->addStretch(1);

    observer_ = settings_.addObserver([this](std::int64_t) { refresh(); });
    refresh();
}

ExportSettingsView::~ExportSettingsView() { settings_.removeObserver(observer_); }

double ExportSettingsView::storedQuality(double percent)
{
    return percent <= 0 ? 0.0 : std::min(percent, 100.0) / 100.0;
}

void ExportSettingsView::refresh()
{
    refreshing_ = true;
    const ExportStartFormat start = settings_.get(FileIOSettings::exportStartFormat);
    int index = format_->findData(start.fixed ? int(*start.fixed) : -1);
    // A fixed format this machine cannot write shows as the last used one.
    format_->setCurrentIndex(index < 0 ? 0 : index);
    const ImageExportOptions o = settings_.get(FileIOSettings::exportOptions);
    quality_->valueChanged();
    metadata_->setChecked(o.includeMetadata);
    removeLocation_->setChecked(o.removeLocation);
    quickSRGB_->setChecked(settings_.get(FileIOSettings::quickExportConvertToSRGB));
    refreshing_ = false;
}

} // namespace tavrin::fileio
