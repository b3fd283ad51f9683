#include "Features/Paint/UI/PresetsPanel.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Model/ColorState.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Model/FillToolOptions.h"
#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/PresetGrid.h"
#include "UI/Widgets/DocumentColors.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::paint {

namespace {

QString presetsText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

QString presetsKey(const core::Uuid& id) { return QString::fromStdString(core::uuidString(id)); }

struct PresetsPanelEntry {
    PresetsPanelView::Tab tab;
    const char* raw;
    const char* panelID;
    const char* titleKey;
    const char* title;
    const char* symbol;
    std::int64_t order;
};

constexpr PresetsPanelEntry presetsPanelTable[] = {
    {PresetsPanelView::Tab::brushes, "brushes", "paint.presets.brushes", "paint.presets.tab.brushes", "Brushes",
     "paintbrush.pointed.fill", 150},
    {PresetsPanelView::Tab::gradients, "gradients", "paint.presets.gradients", "paint.presets.tab.gradients",
     "Gradients", "square.lefthalf.filled", 151},
    {PresetsPanelView::Tab::swatches, "swatches", "paint.presets.swatches", "paint.presets.tab.swatches", "Swatches",
     "swatchpalette.fill", 152},
    {PresetsPanelView::Tab::patterns, "patterns", "paint.presets.patterns", "paint.presets.tab.patterns", "Patterns",
     "square.grid.3x3.fill", 153},
};

} // namespace

const std::vector<PresetsPanelView::Tab>& PresetsPanelView::allTabs()
{
    static const std::vector<Tab> tabs{Tab::brushes, Tab::gradients, Tab::swatches, Tab::patterns};
    return tabs;
}

std::string_view PresetsPanelView::rawValue(Tab tab)
{
    for (const PresetsPanelEntry& e : presetsPanelTable)
        if (e.tab == tab) return e.raw;
    return {};
}

std::optional<PresetsPanelView::Tab> PresetsPanelView::tab(std::string_view raw)
{
    for (const PresetsPanelEntry& e : presetsPanelTable)
        if (raw == e.raw) return e.tab;
    return std::nullopt;
}

void PresetsPanelView::registerPanels(core::FeatureRegistry& registry)
{
    for (const PresetsPanelEntry& e : presetsPanelTable) {
        core::PanelDescriptor panel;
        panel.id = e.panelID;
        panel.title = PaintStrings::r(e.titleKey, e.title);
        panel.symbol = e.symbol;
        panel.group = core::PanelGroupID("paint.presets");
        panel.order = e.order;
        panel.minHeight = 180;
        panel.startsCollapsed = false;
        const Tab tab = e.tab;
        panel.make = [tab](core::PanelContext& context) {
            core::PanelContext* c = &context;
            return core::ViewRequest("core.sheet",
                                     std::function<QWidget*()>([tab, c] { return new PresetsPanelView(tab, *c); }));
        };
        registry.registerPanel(std::move(panel));
    }
}

PresetsPanelView::PresetsPanelView(Tab tab, core::PanelContext& context, QWidget* parent)
    : PresetsPanelView(tab, context, Catalogs{}, parent)
{
}

PresetsPanelView::PresetsPanelView(Tab tab, core::PanelContext& context, Catalogs catalogs, QWidget* parent)
    : QWidget(parent), tab_(tab), context_(context),
      brushes_(catalogs.brushes ? *catalogs.brushes : BrushCatalog::shared()),
      gradients_(catalogs.gradients ? *catalogs.gradients : GradientCatalog::shared()),
      swatches_(catalogs.swatches ? *catalogs.swatches : SwatchCatalog::shared()),
      patterns_(catalogs.patterns ? *catalogs.patterns : PatternCatalog::shared())
{
    setFont(ui::OptionControls::smallFont());
    setMinimumWidth(0);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(8);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumHeight(120);
    auto* host = new QWidget;
    list_ = new QVBoxLayout(host);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    scroll_->setWidget(host);
    stack->addWidget(scroll_, 1);

    auto* importRow = new QHBoxLayout;
    import_ = new QToolButton;
    import_->setAutoRaise(true);
    import_->setIcon(PresetText::symbol("square.and.arrow.down", 14));
    const QString importText = presetsText("paint.cmd.importPresets", "Import Photoshop Presets…");
    import_->setToolTip(importText);
    import_->setAccessibleName(importText);
    connect(import_, &QToolButton::clicked, this, [this] {
        // The command reloads every catalogue itself; its failure or a
        // cancelled file choice leaves the panel as it is.
        core::startOnMain(context_.perform("paint.importPhotoshopPresets"));
    });
    importRow->addWidget(import_);
    importRow->addStretch(1);
    stack->addLayout(importRow);

    error_ = PresetText::errorLine(2);
    stack->addWidget(error_);

    const auto again = [this] { rebuild(); };
    switch (tab_) {
    case Tab::brushes:
        subscriptions_.push_back(brushes_.groups().observe(again));
        break;
    case Tab::gradients: {
        subscriptions_.push_back(gradients_.sets().observe(again));
        // New colours give every gradient a new ramp: draw the strips again.
        const auto repaint = [this] {
            for (PresetGridView* grid : grids_)
                if (grid) grid->viewport()->update();
        };
        subscriptions_.push_back(context_.colors().foregroundProperty().observe(repaint));
        subscriptions_.push_back(context_.colors().backgroundProperty().observe(repaint));
        break;
    }
    case Tab::swatches:
        subscriptions_.push_back(swatches_.sets().observe(again));
        break;
    case Tab::patterns:
        subscriptions_.push_back(patterns_.groups().observe(again));
        break;
    }
    rebuild();
}

void PresetsPanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadCatalogues();
}

void PresetsPanelView::loadCatalogues()
{
    if (!brushes_.isLoaded().peek()) brushes_.reload();
    if (!gradients_.isLoaded().peek()) gradients_.reload();
    if (!swatches_.isLoaded().peek()) swatches_.reload();
    if (!patterns_.isLoaded().peek()) patterns_.reload();
}

core::ColorProfile PresetsPanelView::documentProfile()
{
    if (core::DocumentEditing* document = context_.document()) return document->state().canvas.profile;
    return core::ColorProfile::sRGB();
}

// ------------------------------------------------------------ texts

QString PresetsPanelView::help(const core::BrushTipResource& tip)
{
    QString text = QString::fromStdString(BrushPresentation::tooltip(tip));
    const std::vector<std::string> notes = BrushPresentation::approximationDetails(tip);
    if (notes.empty()) return text;
    QStringList parts;
    for (const std::string& n : notes) parts << QString::fromStdString(n);
    return text + QStringLiteral(" (") + parts.join(QLatin1Char(' ')) + QStringLiteral(")");
}

QString PresetsPanelView::gradientDescription(const GradientDefinition& gradient)
{
    std::string text = PaintStrings::s("paint.presets.gradientHelp", "%@ · %lld colour stops",
                                       {gradient.name, std::int64_t(gradient.colorStops.size())});
    if (gradient.usesForegroundColor || gradient.usesBackgroundColor)
        text += " · " + PaintStrings::s("paint.presets.gradientFollowsColors", "follows the current colours");
    return QString::fromStdString(text);
}

QString PresetsPanelView::swatchHelp(const SwatchSet::Entry& entry)
{
    const std::string hex = entry.color.hexString();
    std::string text = (entry.name.empty() ? hex : entry.name) + " · " + hex + " · " + entry.space;
    if (entry.isApproximate)
        text += " · " + PaintStrings::s("paint.presets.swatchApprox", "converted without an output profile — approximate");
    return QString::fromStdString(text);
}

QString PresetsPanelView::patternHelp(const core::PatternResource& pattern)
{
    return QString::fromStdString(PaintStrings::s("paint.pattern.tooltip", "%@ · %lld × %lld px",
                                                  {core::PatternLibrary::displayName(pattern.name),
                                                   std::int64_t(pattern.width), std::int64_t(pattern.height)}));
}

// ------------------------------------------------------------ actions

void PresetsPanelView::useGradient(const GradientDefinition& gradient)
{
    // A change of the tool's own options may still wait for its delayed
    // write; written later it would undo this choice.
    PendingToolOptions::flush();
    core::SettingsStore& settings = context_.settings();
    GradientOptions options = settings.get(PaintSettings::gradient);
    options.customID = gradient.id;
    settings.set(PaintSettings::gradient, options);
    context_.activateTool("paint.gradient");
}

void PresetsPanelView::usePattern(const PatternSelection& selection)
{
    PendingToolOptions::flush();
    core::SettingsStore& settings = context_.settings();
    BucketOptions options = settings.get(PaintSettings::bucket);
    options.pattern = selection;
    settings.set(PaintSettings::bucket, options);
    context_.activateTool("paint.bucket");
}

void PresetsPanelView::useSwatch(const SwatchSet::Entry& entry) { context_.colors().setForeground(entry.color); }

void PresetsPanelView::setBrushGroupExpanded(const core::BrushGroup& group, bool expanded)
{
    try {
        brushes_.setExpanded(expanded, group);
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void PresetsPanelView::setPatternGroupExpanded(const core::PatternGroup& group, bool expanded)
{
    try {
        patterns_.setExpanded(expanded, group);
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void PresetsPanelView::requestDelete(PendingDelete pending)
{
    if (question_) question_->deleteLater();
    confirmDelete_ = std::move(pending);
    auto* box = new QMessageBox(this);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    const std::string ask = PaintStrings::s("paint.presets.deleteAsk", "Delete “%@”?");
    // The name goes in as it stands: no placeholder or markup inside it is read.
    QString title = QString::fromStdString(ask);
    const qsizetype at = title.indexOf(QStringLiteral("%@"));
    if (at >= 0) title.replace(at, 2, confirmDelete_->name);
    box->setText(title);
    box->setInformativeText(
        presetsText("paint.presets.deleteInfo", "This cannot be undone. The original Photoshop file is not touched."));
    QPushButton* remove = box->addButton(presetsText("paint.presets.delete", "Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(presetsText("paint.presets.cancel", "Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    const core::Uuid asked = confirmDelete_->id;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, asked](QAbstractButton* button) {
        if (!confirmDelete_ || confirmDelete_->id != asked) return;
        answerDelete(button == remove);
    });
    connect(box, &QDialog::rejected, this, [this, asked] {
        if (confirmDelete_ && confirmDelete_->id == asked) answerDelete(false);
    });
    question_ = box;
    box->open();
}

void PresetsPanelView::answerDelete(bool confirmed)
{
    if (!confirmDelete_) return;
    const PendingDelete pending = std::move(*confirmDelete_);
    confirmDelete_.reset();
    if (question_) {
        question_->hide();
        question_->deleteLater();
    }
    if (!confirmed) return;
    try {
        pending.action();
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void PresetsPanelView::requestDeleteOf(const core::Uuid& id)
{
    switch (tab_) {
    case Tab::brushes:
        for (const core::BrushGroup& g : brushes_.groups().peek())
            if (g.id == id)
                return requestDelete({core::Uuid::random(), QString::fromStdString(g.name), [this, g] {
                                          core::BrushLibrary::deleteGroup(g, brushes_.directory().peek());
                                          brushes_.reload();
                                      }});
        return;
    case Tab::gradients:
        for (const GradientSet& s : gradients_.sets().peek())
            if (s.id == id)
                return requestDelete({core::Uuid::random(), QString::fromStdString(s.name), [this, s] {
                                          GradientLibrary::deleteSet(s, gradients_.directory().peek());
                                          gradients_.reload();
                                      }});
        return;
    case Tab::swatches:
        for (const SwatchSet& s : swatches_.sets().peek())
            if (s.id == id)
                return requestDelete({core::Uuid::random(), QString::fromStdString(s.name), [this, s] {
                                          SwatchSetLibrary::deleteSet(s, swatches_.directory().peek());
                                          swatches_.reload();
                                      }});
        return;
    case Tab::patterns:
        for (const core::PatternGroup& g : patterns_.groups().peek())
            if (g.id == id)
                return requestDelete({core::Uuid::random(), QString::fromStdString(g.name), [this, g] {
                                          core::PatternLibrary::deleteGroup(g, patterns_.directory().peek());
                                          patterns_.reload();
                                      }});
        return;
    }
}

void PresetsPanelView::setError(std::optional<QString> text)
{
    errorText_ = std::move(text);
    PresetText::showError(error_, errorText_, 2);
}

// ------------------------------------------------------------ lists

void PresetsPanelView::addHeader(PresetSectionHeader* header)
{
    list_->addWidget(header);
    headers_.push_back(header);
}

void PresetsPanelView::addGrid(PresetGridView* grid)
{
    if (grid) list_->addWidget(grid);
    grids_.push_back(grid);
}

void PresetsPanelView::rebuild()
{
    const int scrolled = scroll_->verticalScrollBar()->value();
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    headers_.clear();
    grids_.clear();
    empty_ = nullptr;
    bool isEmpty = false;
    switch (tab_) {
    case Tab::brushes:
        buildBrushes();
        isEmpty = brushes_.groups().peek().empty();
        break;
    case Tab::gradients:
        buildGradients();
        isEmpty = gradients_.sets().peek().empty();
        break;
    case Tab::swatches:
        buildSwatches();
        isEmpty = swatches_.sets().peek().empty();
        break;
    case Tab::patterns:
        buildPatterns();
        isEmpty = patterns_.groups().peek().empty();
        break;
    }
    if (isEmpty) {
        empty_ = PresetText::caption(presetsText("paint.presets.empty", "Nothing imported yet."));
        empty_->setContentsMargins(0, 6, 0, 6);
        list_->addWidget(empty_);
    }
    list_->addStretch(1);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void PresetsPanelView::buildBrushes()
{
    for (const core::BrushGroup& group : brushes_.groups().peek()) {
        PresetSectionHeader::Options o;
        o.name = QString::fromStdString(group.name);
        o.count = int(group.tips.size());
        o.expanded = group.isExpanded;
        o.collapseLabel = presetsText("paint.brush.collapse", "Collapse group");
        o.expandLabel = presetsText("paint.brush.expand", "Expand group");
        o.emphasised = false;
        auto* header = new PresetSectionHeader(o);
        header->onToggle = [this, id = group.id, expanded = group.isExpanded] {
            if (const auto stored = brushes_.group(id)) setBrushGroupExpanded(*stored, !expanded);
        };
        const core::Uuid id = group.id;
        header->onMenu = [this, id](QMenu& menu) {
            menu.addAction(presetsText("paint.presets.delete", "Delete"), this, [this, id] { requestDeleteOf(id); });
        };
        addHeader(header);
        if (!group.isExpanded) {
            addGrid(nullptr);
            continue;
        }
        // One copy of the group for all its cells, which are made as they come into view.
        const auto shared = std::make_shared<const core::BrushGroup>(group);
        auto* model = new PresetGridModel(int(group.tips.size()), [this, shared](int row) {
            const core::BrushTipResource& tip = shared->tips[std::size_t(row)];
            PresetCell cell;
            cell.key = presetsKey(tip.id);
            cell.name = QString::fromStdString(tip.name);
            cell.help = help(tip);
            cell.fallbackSymbol = "circle.fill";
            cell.marked = !tip.isFaithful();
            cell.thumbnail = [this, shared, row] { return brushes_.thumbnail(shared->tips[std::size_t(row)], *shared, 44); };
            return cell;
        });
        // Tiles only show: a click chooses nothing.
        addGrid(new PresetGridView(PresetCellStyle::tile, model, 52, QSize(48, 58), 4));
    }
}

void PresetsPanelView::buildGradients()
{
    const core::ColorProfile profile = documentProfile();
    for (const GradientSet& set : gradients_.sets().peek()) {
        PresetSectionHeader::Options o;
        o.name = QString::fromStdString(set.name);
        o.count = int(set.gradients.size());
        o.showsCount = false;
        auto* header = new PresetSectionHeader(o);
        const core::Uuid id = set.id;
        header->onMenu = [this, id](QMenu& menu) {
            menu.addAction(presetsText("paint.presets.delete", "Delete"), this, [this, id] { requestDeleteOf(id); });
        };
        addHeader(header);
        std::vector<PresetCell> cells;
        for (const GradientDefinition& g : set.gradients) {
            PresetCell cell;
            cell.key = presetsKey(g.id);
            cell.name = QString::fromStdString(g.name);
            cell.help = gradientDescription(g);
            cells.push_back(std::move(cell));
        }
        auto* grid = new PresetGridView(PresetCellStyle::gradientRow, std::move(cells), 1, QSize(120, 18), 2);
        const std::vector<GradientDefinition> gradients = set.gradients;
        grid->gridDelegate()->strip = [this, gradients, profile](int row, QSize size) {
            return gradients_.preview(gradients[std::size_t(row)], size, context_.colors(), profile);
        };
        grid->onClick = [this, gradients](int row) { useGradient(gradients[std::size_t(row)]); };
        addGrid(grid);
    }
}

void PresetsPanelView::buildSwatches()
{
    const core::ColorProfile profile = documentProfile();
    for (const SwatchSet& set : swatches_.sets().peek()) {
        PresetSectionHeader::Options o;
        o.name = QString::fromStdString(set.name);
        o.count = int(set.entries.size());
        auto* header = new PresetSectionHeader(o);
        const core::Uuid id = set.id;
        header->onMenu = [this, id](QMenu& menu) {
            menu.addAction(presetsText("paint.presets.delete", "Delete"), this, [this, id] { requestDeleteOf(id); });
        };
        addHeader(header);
        std::vector<PresetCell> cells;
        cells.reserve(set.entries.size());
        for (const SwatchSet::Entry& e : set.entries) {
            PresetCell cell;
            cell.key = presetsKey(e.id);
            cell.name = QString::fromStdString(e.name);
            cell.help = swatchHelp(e);
            // The stored colour is one of the document's space; painting is in sRGB.
            cell.fill = ui::DocumentColors::qColor(e.color, profile);
            cell.marked = e.isApproximate;
            cells.push_back(std::move(cell));
        }
        auto* grid = new PresetGridView(PresetCellStyle::swatch, std::move(cells), 22, QSize(22, 22), 3);
        const std::vector<SwatchSet::Entry> entries = set.entries;
        grid->onClick = [this, entries](int row) { useSwatch(entries[std::size_t(row)]); };
        addGrid(grid);
    }
}

void PresetsPanelView::buildPatterns()
{
    for (const core::PatternGroup& group : patterns_.groups().peek()) {
        PresetSectionHeader::Options o;
        o.name = QString::fromStdString(group.name);
        o.count = int(group.patterns.size());
        o.expanded = group.isExpanded;
        o.collapseLabel = presetsText("paint.pattern.collapse", "Collapse group");
        o.expandLabel = presetsText("paint.pattern.expand", "Expand group");
        o.emphasised = false;
        auto* header = new PresetSectionHeader(o);
        header->onToggle = [this, id = group.id, expanded = group.isExpanded] {
            if (const auto stored = patterns_.group(id)) setPatternGroupExpanded(*stored, !expanded);
        };
        const core::Uuid id = group.id;
        header->onMenu = [this, id](QMenu& menu) {
            menu.addAction(presetsText("paint.presets.delete", "Delete"), this, [this, id] { requestDeleteOf(id); });
        };
        addHeader(header);
        if (!group.isExpanded) {
            addGrid(nullptr);
            continue;
        }
        // One copy of the group for all its cells, which are made as they come into view.
        const auto shared = std::make_shared<const core::PatternGroup>(group);
        auto* model = new PresetGridModel(int(group.patterns.size()), [this, shared](int row) {
            const core::PatternResource& p = shared->patterns[std::size_t(row)];
            PresetCell cell;
            cell.key = presetsKey(p.id);
            cell.name = QString::fromStdString(core::PatternLibrary::displayName(p.name));
            cell.help = patternHelp(p);
            cell.fallbackSymbol = "square.grid.3x3";
            cell.thumbnail = [this, shared, row] { return patterns_.thumbnail(shared->patterns[std::size_t(row)], *shared, 44); };
            return cell;
        });
        auto* grid = new PresetGridView(PresetCellStyle::patternTile, model, 52, QSize(48, 64), 4);
        grid->onClick = [this, id, shared](int row) { usePattern({id, shared->patterns[std::size_t(row)].id}); };
        addGrid(grid);
    }
}

} // namespace tavrin::paint
