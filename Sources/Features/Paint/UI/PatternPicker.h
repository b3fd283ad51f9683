#pragma once
// The pattern picker, which the fill and stroke sheets and the bucket's
// pop-over embed: a searchable list of the pattern library's groups with
// thumbnails; a click chooses a pattern for the embedder, context menus
// rename and delete groups and patterns. The scale row the embedders show
// under it, and the bucket's pop-over (foreground colour or a pattern at a
// scale).
//
// Library actions act on the catalogue's stored group with the shown group's
// id, never on the copy a search narrows.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/PatternSelection.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavrin::ui {
class NumberField;
}

namespace tavrin::paint {

template <class T>
class ToolOptionsStore;
class PresetGridView;
class PresetSectionHeader;

class PatternPicker : public QWidget {
public:
    using Get = std::function<std::optional<PatternSelection>()>;
    using Set = std::function<void(std::optional<PatternSelection>)>;

    PatternPicker(Get selection, Set setSelection, const QString& search = {},
                  PatternCatalog& catalog = PatternCatalog::shared(), QWidget* parent = nullptr);

    /// The labelled "Scale" row over a factor shown in percent (1 … 1000);
    /// a typed v stores v ÷ 100 within 0.01 … 10.
    static QWidget* scaleRow(std::function<double()> get, std::function<void(double)> set);
    /// The factor a typed percentage stores.
    static double scaleFromPercent(double percent);
    /// The groups shown for a search (display names of patterns are matched).
    static std::vector<core::PatternGroup> filtered(const std::vector<core::PatternGroup>& groups,
                                                    const QString& search);
    /// "Bricks · 128 × 64 px".
    static QString tooltip(const core::PatternResource& pattern);

    /// The embedder's choice changed: show it.
    void refreshSelection();

    // What the controls do, for the controls and for tests.
    void choose(const core::Uuid& group, const core::Uuid& pattern);
    void setSearch(const QString& text);
    void toggleGroup(const core::Uuid& group);
    void beginRename(const core::Uuid& id, const QString& name);
    void setRenameText(const QString& text) { renameText_ = text; }
    void commitRename();
    void deleteGroup(const core::Uuid& group);
    void deletePattern(const core::Uuid& group, const core::Uuid& pattern);

    const std::vector<core::PatternGroup>& shownGroups() const { return shown_; }
    std::optional<core::Uuid> renaming() const { return renaming_; }
    std::optional<QString> errorText() const { return errorText_; }
    QLabel* emptyMessage() const { return empty_; }
    QLabel* noMatchMessage() const { return noMatch_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* errorLine() const { return error_; }
    const std::vector<PresetSectionHeader*>& headers() const { return headers_; }
    const std::vector<PresetGridView*>& grids() const { return grids_; }

private:
    void rebuild();
    void setError(std::optional<QString> text);
    template <class Action>
    void libraryAction(Action&& action);

    Get get_;
    Set set_;
    PatternCatalog& catalog_;
    QString searchText_;
    std::optional<core::Uuid> renaming_;
    QString renameText_;
    std::optional<QString> errorText_;
    std::vector<core::PatternGroup> shown_;

    QVBoxLayout* stack_ = nullptr;
    QWidget* searchRow_ = nullptr;
    QLineEdit* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QLabel* error_ = nullptr;
    std::vector<PresetSectionHeader*> headers_;
    std::vector<PresetGridView*> grids_;
    core::Subscription groupsSubscription_;
};

/// The bucket's fill source: the foreground colour or a library pattern at a scale.
class BucketPatternPopover : public QWidget {
public:
    explicit BucketPatternPopover(ToolOptionsStore<BucketOptions>& store,
                                  PatternCatalog& catalog = PatternCatalog::shared(), QWidget* parent = nullptr);

    QPushButton* foregroundRow() const { return foreground_; }
    /// Whether the first row shows its check mark (no pattern chosen).
    bool foregroundChosen() const;
    PatternPicker* picker() const { return picker_; }
    /// Null while no pattern is chosen.
    QWidget* scaleRow() const { return scaleRow_; }

private:
    void refresh();

    ToolOptionsStore<BucketOptions>& store_;
    QPushButton* foreground_ = nullptr;
    QLabel* mark_ = nullptr;
    PatternPicker* picker_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    QWidget* scaleRow_ = nullptr;
    core::Subscription subscription_;
};

} // namespace tavrin::paint
