#pragma once
// The brush picker: the pop-over of a brush tool's tip button in which the
// user sets size, hardness, spacing, angle and roundness, sees a sample
// stroke, chooses the built-in round tip or a library brush, searches the
// brush library and renames and deletes its groups and brushes.
//
// Library actions always act on the catalogue's stored group with the shown
// group's id, never on the copy a search narrows, so brushes hidden by the
// search stay in the library.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/Model/PaintOptions.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::paint {

class LogSizeField;
class PercentField;
class PresetGridView;
class PresetSectionHeader;

class BrushPicker : public QWidget {
public:
    BrushPicker(ToolOptionsStore<StrokeOptions>& store, bool showsHardness, std::function<void()> onImport,
                BrushCatalog& catalog = BrushCatalog::shared(), QWidget* parent = nullptr);

    /// The groups shown for a search: all of them for an empty search; else
    /// a group whose lower-cased name holds the lower-cased text whole, or a
    /// copy holding only the matching tips, shown expanded.
    static std::vector<core::BrushGroup> filtered(const std::vector<core::BrushGroup>& groups, const QString& search);

    // What the controls do, for the controls and for tests.
    void chooseTip(const core::BrushGroup& shown, const core::BrushTipResource& tip);
    void chooseRoundTip();
    void setSearch(const QString& text);
    void toggleGroup(const core::Uuid& group);
    /// Opens the rename field of a group or tip with its stored name.
    void beginRename(const core::Uuid& id, const QString& name);
    void setRenameText(const QString& text) { renameText_ = text; }
    void commitRename();
    void deleteGroup(const core::Uuid& group);
    void deleteTip(const core::Uuid& group, const core::Uuid& tip);
    void showNotes(const core::BrushTipResource& tip);

    const std::vector<core::BrushGroup>& shownGroups() const { return shown_; }
    std::optional<core::Uuid> renaming() const { return renaming_; }
    std::optional<QString> errorText() const { return errorText_; }
    QWidget* hardnessRow() const;
    PercentField* spacingRow() const { return spacing_; }
    PercentField* roundnessRow() const { return roundness_; }
    ui::NumberField* angleField() const { return angle_; }
    QLabel* samplePreview() const { return sample_; }
    QLabel* emptyMessage() const { return empty_; }
    QLabel* errorLine() const { return error_; }
    QPushButton* roundTipRow() const { return roundTip_; }
    QLabel* roundTipCheck() const { return roundCheck_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* importButton() const { return import_; }
    QWidget* notesPopover() const { return notes_; }
    const std::vector<PresetSectionHeader*>& headers() const { return headers_; }
    /// The grid of each shown group, null for a collapsed one.
    const std::vector<PresetGridView*>& grids() const { return grids_; }

private:
    void refreshOptions();
    void rebuildList();
    void refreshSample();
    void setError(std::optional<QString> text);
    template <class Action>
    void libraryAction(Action&& action);

    ToolOptionsStore<StrokeOptions>& store_;
    bool showsHardness_;
    std::function<void()> onImport_;
    BrushCatalog& catalog_;

    QString searchText_;
    std::optional<core::Uuid> renaming_;
    QString renameText_;
    std::optional<QString> errorText_;
    std::vector<core::BrushGroup> shown_;

    LogSizeField* size_ = nullptr;
    PercentField* hardness_ = nullptr;
    PercentField* spacing_ = nullptr;
    ui::NumberField* angle_ = nullptr;
    PercentField* roundness_ = nullptr;
    QLabel* sample_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* import_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QPushButton* roundTip_ = nullptr;
    QLabel* roundCheck_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* error_ = nullptr;
    QPointer<QWidget> notes_;
    std::vector<PresetSectionHeader*> headers_;
    std::vector<PresetGridView*> grids_;
    core::Subscription storeSubscription_;
    core::Subscription groupsSubscription_;
};

} // namespace tavrin::paint
