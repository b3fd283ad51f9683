#pragma once
// The presets panel: one view shown in four side-bar panels, for the brush
// groups, gradient sets, swatch sets and pattern groups the user imported.
// Groups fold and unfold (stored in the library), every item has a tooltip,
// a group or set is deleted after a question, a failure shows as a red line
// until the next success, and the import button runs the preset import.
// A gradient or pattern chosen here goes to its tool's stored options and
// activates the tool; a swatch becomes the foreground colour.
//
// Every panel shares the four catalogues of the program; the first one shown
// loads all four.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"
#include "Core/Support/Geometry.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/Model/PresetCatalogs.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tavrin::core {
class FeatureRegistry;
class PanelContext;
} // namespace tavrin::core

namespace tavrin::paint {

class PresetGridView;
class PresetSectionHeader;

class PresetsPanelView : public QWidget {
public:
    enum class Tab : std::uint8_t { brushes, gradients, swatches, patterns };
    static const std::vector<Tab>& allTabs();
    static std::string_view rawValue(Tab tab);
    static std::optional<Tab> tab(std::string_view raw);

    /// One deletion waiting for the user's answer.
    struct PendingDelete {
        core::Uuid id;
        QString name;
        std::function<void()> action;
    };

    /// The catalogues default to the program's shared ones.
    struct Catalogs {
        BrushCatalog* brushes = nullptr;
        GradientCatalog* gradients = nullptr;
        SwatchCatalog* swatches = nullptr;
        PatternCatalog* patterns = nullptr;
    };

    PresetsPanelView(Tab tab, core::PanelContext& context, QWidget* parent = nullptr);
    PresetsPanelView(Tab tab, core::PanelContext& context, Catalogs catalogs, QWidget* parent = nullptr);

    /// Registers the four panels of the group "paint.presets".
    static void registerPanels(core::FeatureRegistry& registry);

    // Texts of items.
    /// The brush tooltip with the note texts in parentheses.
    static QString help(const core::BrushTipResource& tip);
    static QString gradientDescription(const GradientDefinition& gradient);
    static QString swatchHelp(const SwatchSet::Entry& entry);
    static QString patternHelp(const core::PatternResource& pattern);

    // Actions, for the controls and for tests.
    void useGradient(const GradientDefinition& gradient);
    void usePattern(const PatternSelection& selection);
    void useSwatch(const SwatchSet::Entry& entry);
    /// Stores a brush or pattern group's folded state.
    void setBrushGroupExpanded(const core::BrushGroup& group, bool expanded);
    void setPatternGroupExpanded(const core::PatternGroup& group, bool expanded);
    /// Asks for the deletion of a group or set of this tab.
    void requestDelete(PendingDelete pending);
    void requestDeleteOf(const core::Uuid& groupOrSet);
    /// The user's answer to the open question.
    void answerDelete(bool confirmed);
    /// Reloads every catalogue not loaded yet (brushes, gradients, swatches, patterns).
    void loadCatalogues();

    Tab tab() const { return tab_; }
    std::optional<QString> errorText() const { return errorText_; }
    QLabel* errorLine() const { return error_; }
    QToolButton* importButton() const { return import_; }
    QLabel* emptyHint() const { return empty_; }
    QMessageBox* deleteQuestion() const { return question_; }
    const std::optional<PendingDelete>& confirmDelete() const { return confirmDelete_; }
    const std::vector<PresetSectionHeader*>& headers() const { return headers_; }
    const std::vector<PresetGridView*>& grids() const { return grids_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void buildBrushes();
    void buildGradients();
    void buildSwatches();
    void buildPatterns();
    void addHeader(PresetSectionHeader* header);
    void addGrid(PresetGridView* grid);
    void setError(std::optional<QString> text);
    core::ColorProfile documentProfile();

    Tab tab_;
    core::PanelContext& context_;
    BrushCatalog& brushes_;
    GradientCatalog& gradients_;
    SwatchCatalog& swatches_;
    PatternCatalog& patterns_;
    std::optional<QString> errorText_;
    std::optional<PendingDelete> confirmDelete_;

    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QToolButton* import_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* empty_ = nullptr;
    QPointer<QMessageBox> question_;
    std::vector<PresetSectionHeader*> headers_;
    std::vector<PresetGridView*> grids_;
    std::vector<core::Subscription> subscriptions_;
};

} // namespace tavrin::paint
