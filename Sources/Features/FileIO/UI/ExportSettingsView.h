#pragma once
// The Export pane of the settings window: the format the Export As dialog
// starts with, the remembered quality and metadata choices and quick
// export's sRGB choice. Every control reads and writes the settings store
// directly; the pane shows the store again after any change of it.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace tavrin::core {
class SettingsStore;
}
namespace tavrin::ui {
class SliderField;
}

namespace tavrin::fileio {

class ExportSettingsView : public QWidget {
public:
    explicit ExportSettingsView(core::SettingsStore& settings, QWidget* parent = nullptr);
    ~ExportSettingsView() override;

    QComboBox* formatPicker() const { return format_; }
    ui::SliderField* quality() const { return quality_; }
    QCheckBox* metadata() const { return metadata_; }
    QCheckBox* removeLocation() const { return removeLocation_; }
    QCheckBox* quickSRGB() const { return quickSRGB_; }

    /// Stores a typed quality v (in percent): 0 for v ≤ 0, else min(v, 100) ÷ 100.
    static double storedQuality(double percent);

private:
    void refresh();

    core::SettingsStore& settings_;
    std::uint64_t observer_ = 0;
    QComboBox* format_ = nullptr;
    ui::SliderField* quality_ = nullptr;
    QCheckBox* metadata_ = nullptr;
    QCheckBox* removeLocation_ = nullptr;
    QCheckBox* quickSRGB_ = nullptr;
    bool refreshing_ = false;
};

} // namespace tavrin::fileio
