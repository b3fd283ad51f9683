#include "Features/Paint/UI/PatternPicker.h"

#include "Features/Paint/Model/PaintOptions.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/PresetGrid.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin::paint {

namespace {

QString patternPickerText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

QString patternKey(const core::Uuid& id) { return QString::fromStdString(core::uuidString(id)); }

QString patternShownName(const core::PatternResource& p)
{
    return QString::fromStdString(core::PatternLibrary::displayName(p.name));
}

} // namespace

PatternPicker::PatternPicker(Get selection, Set setSelection, const QString& search, PatternCatalog& catalog,
                             QWidget* parent)
    : QWidget(parent), get_(std::move(selection)), set_(std::move(setSelection)), catalog_(catalog),
      searchText_(search)
{
    setFont(ui::OptionControls::smallFont());
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(8);

    empty_ = PresetText::caption(patternPickerText(
        "paint.pattern.empty", "No patterns yet. Use “Define Pattern…” or import a Photoshop pattern file."));
    empty_->setFixedWidth(300);
    stack_->addWidget(empty_);

    searchRow_ = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow_);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(PresetText::symbol("magnifyingglass", 12, true).pixmap(12, 12));
    searchLayout->addWidget(glass);
    search_ = new QLineEdit(search);
    const QString searchText = patternPickerText("paint.pattern.search", "Search patterns");
    search_->setPlaceholderText(searchText);
    search_->setAccessibleName(searchText);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { setSearch(t); });
    searchLayout->addWidget(search_, 1);
    stack_->addWidget(searchRow_);

    scroll_ = new QScrollArea;
    scroll_->setFixedSize(300, 200);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* host = new QWidget;
    list_ = new QVBoxLayout(host);
    list_->setContentsMargins(0, 0, 16, 0);
    list_->setSpacing(4);
    scroll_->setWidget(host);
    stack_->addWidget(scroll_);

    error_ = PresetText::errorLine(3);
    stack_->addWidget(error_);

    if (!catalog_.isLoaded().peek()) catalog_.reload();
    groupsSubscription_ = catalog_.groups().observe([this] { rebuild(); });
    rebuild();
}

double PatternPicker::scaleFromPercent(double percent)
{
    if (!std::isfinite(percent)) return 1.0;
    return std::min(std::max(percent / 100.0, 0.01), 10.0);
}

QWidget* PatternPicker::scaleRow(std::function<double()> get, std::function<void(double)> set)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString title = patternPickerText("paint.pattern.scale", "Scale");
    layout->addWidget(new QLabel(title));
    auto* field = new ui::NumberField(
        title,
        ui::DoubleBinding{[get] { return get() * 100.0; }, [set](double v) { set(scaleFromPercent(v)); }},
        ui::DoubleRange{1, 1000}, 1, 0, 0, QStringLiteral("%"), 64, false, true, std::nullopt, true);
    field->setObjectName(QStringLiteral("patternScaleField"));
    // A row made while its pop-over is open shows the value at once.
    field->valueChanged();
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

std::vector<core::PatternGroup> PatternPicker::filtered(const std::vector<core::PatternGroup>& groups,
                                                         const QString& search)
{
    if (search.isEmpty()) return groups;
    const QString query = search.toLower();
    std::vector<core::PatternGroup> result;
    for (const core::PatternGroup& group : groups) {
        if (QString::fromStdString(group.name).toLower().contains(query)) {
            result.push_back(group);
            continue;
        }
        core::PatternGroup copy = group;
        copy.patterns.clear();
        for (const core::PatternResource& p : group.patterns)
            if (patternShownName(p).toLower().contains(query)) copy.patterns.push_back(p);
        if (copy.patterns.empty()) continue;
        copy.isExpanded = true;
        result.push_back(std::move(copy));
    }
    return result;
}

QString PatternPicker::tooltip(const core::PatternResource& pattern)
{
    return QString::fromStdString(PaintStrings::s("paint.pattern.tooltip", "%@ · %lld × %lld px",
                                                  {core::PatternLibrary::displayName(pattern.name),
                                                   std::int64_t(pattern.width), std::int64_t(pattern.height)}));
}

void PatternPicker::rebuild()
{
    const bool hasGroups = !catalog_.groups().peek().empty();
    empty_->setVisible(!hasGroups);
    searchRow_->setVisible(hasGroups);
    scroll_->setVisible(hasGroups);

    const int scrolled = scroll_->verticalScrollBar()->value();
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    headers_.clear();
    grids_.clear();
    noMatch_ = nullptr;
    shown_ = filtered(catalog_.groups().peek(), searchText_);
    const std::optional<PatternSelection> chosen = get_ ? get_() : std::nullopt;

    for (const core::PatternGroup& group : shown_) {
        PresetSectionHeader::Options header;
        header.name = QString::fromStdString(group.name);
        header.count = int(group.patterns.size());
        header.expanded = group.isExpanded;
        header.collapseLabel = patternPickerText("paint.pattern.collapse", "Collapse group");
        header.expandLabel = patternPickerText("paint.pattern.expand", "Expand group");
        header.renaming = renaming_ == group.id;
        header.renameText = renameText_;
        auto* view = new PresetSectionHeader(header);
        const core::Uuid id = group.id;
        view->onToggle = [this, id] { toggleGroup(id); };
        view->onRenameEdited = [this](const QString& t) { renameText_ = t; };
        view->onRenameCommitted = [this] { commitRename(); };
        view->onMenu = [this, id](QMenu& menu) {
            menu.addAction(patternPickerText("paint.pattern.rename", "Rename…"), this, [this, id] {
                if (auto stored = catalog_.group(id)) beginRename(id, QString::fromStdString(stored->name));
            });
            menu.addAction(patternPickerText("paint.pattern.deleteGroup", "Delete Group"), this,
                           [this, id] { deleteGroup(id); });
        };
        list_->addWidget(view);
        headers_.push_back(view);
        if (view->renameField()) view->renameField()->setFocus();
        if (!group.isExpanded) {
            grids_.push_back(nullptr);
            continue;
        }
        // One copy of the group for all its cells.
        const auto shared = std::make_shared<const core::PatternGroup>(group);
        std::vector<PresetCell> cells;
        cells.reserve(group.patterns.size());
        for (const core::PatternResource& p : group.patterns) {
            PresetCell cell;
            cell.key = patternKey(p.id);
            cell.name = patternShownName(p);
            cell.help = tooltip(p);
            cell.fallbackSymbol = "square.grid.3x3";
            cell.thumbnail = [this, p, shared] { return catalog_.thumbnail(p, *shared, 44); };
            cells.push_back(std::move(cell));
        }
        auto* grid = new PresetGridView(PresetCellStyle::patternTile, std::move(cells), 66, QSize(64, 64), 4);
        grid->onClick = [this, id](int row) {
            for (const core::PatternGroup& g : shown_)
                if (g.id == id && row < int(g.patterns.size())) {
                    choose(id, g.patterns[std::size_t(row)].id);
                    return;
                }
        };
        grid->onMenu = [this, id](int row, QMenu& menu) {
            for (const core::PatternGroup& g : shown_)
                if (g.id == id && row < int(g.patterns.size())) {
                    const core::PatternResource p = g.patterns[std::size_t(row)];
                    menu.addAction(patternPickerText("paint.pattern.rename", "Rename…"), this,
                                   [this, p] { beginRename(p.id, patternShownName(p)); });
                    menu.addAction(patternPickerText("paint.pattern.delete", "Delete Pattern"), this,
                                   [this, id, p] { deletePattern(id, p.id); });
                    return;
                }
        };
        grid->gridDelegate()->renameText = [this] { return renameText_; };
        grid->gridDelegate()->renameEdited = [this](const QString& t) { renameText_ = t; };
        grid->gridDelegate()->renameCommitted = [this] { commitRename(); };
        if (chosen && chosen->group == id) grid->gridModel()->setSelectedKey(patternKey(chosen->pattern));
        list_->addWidget(grid);
        grids_.push_back(grid);
        if (renaming_)
            if (const int row = grid->gridModel()->row(patternKey(*renaming_)); row >= 0) {
                grid->gridModel()->setRenaming(patternKey(*renaming_));
                grid->editCell(row);
            }
    }
    if (hasGroups && shown_.empty()) {
        noMatch_ = PresetText::caption(patternPickerText("paint.pattern.noMatch", "No pattern matches the search."));
        noMatch_->setContentsMargins(0, 6, 0, 6);
        list_->addWidget(noMatch_);
    }
    list_->addStretch(1);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void PatternPicker::refreshSelection()
{
    const std::optional<PatternSelection> chosen = get_ ? get_() : std::nullopt;
    for (std::size_t i = 0; i < grids_.size(); ++i) {
        if (!grids_[i]) continue;
        const bool inGroup = chosen && chosen->group == shown_[i].id;
        grids_[i]->gridModel()->setSelectedKey(inGroup ? std::optional<QString>(patternKey(chosen->pattern))
                                                       : std::nullopt);
    }
}

void PatternPicker::choose(const core::Uuid& group, const core::Uuid& pattern)
{
    if (set_) set_(PatternSelection{group, pattern});
    refreshSelection();
}

void PatternPicker::setSearch(const QString& text)
{
    if (text == searchText_) return;
    searchText_ = text;
    if (search_->text() != text) search_->setText(text);
    rebuild();
}

template <class Action>
void PatternPicker::libraryAction(Action&& action)
{
    try {
        action();
        catalog_.reload();
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void PatternPicker::toggleGroup(const core::Uuid& group)
{
    bool shownExpanded = false;
    for (const core::PatternGroup& g : shown_)
        if (g.id == group) shownExpanded = g.isExpanded;
    const auto stored = catalog_.group(group);
    if (!stored) return;
    try {
        catalog_.setExpanded(!shownExpanded, *stored);
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void PatternPicker::beginRename(const core::Uuid& id, const QString& name)
{
    renameText_ = name;
    renaming_ = id;
    rebuild();
}

void PatternPicker::commitRename()
{
    if (!renaming_) return;
    const core::Uuid id = *renaming_;
    const std::string text = renameText_.toStdString();
    const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
    renaming_.reset();
    if (const auto group = catalog_.group(id)) {
        libraryAction([&] { core::PatternLibrary::rename(*group, text, folder); });
    } else {
        std::optional<core::PatternGroup> owner;
        for (const core::PatternGroup& g : catalog_.groups().peek())
            for (const core::PatternResource& p : g.patterns)
                if (p.id == id && !owner) owner = g;
        if (owner) libraryAction([&] { core::PatternLibrary::rename(id, *owner, text, folder); });
    }
    // The field closes whether the library took the name or not.
    rebuild();
}

void PatternPicker::deleteGroup(const core::Uuid& group)
{
    const auto stored = catalog_.group(group);
    if (!stored) return;
    const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
    libraryAction([&] { core::PatternLibrary::deleteGroup(*stored, folder); });
}

void PatternPicker::deletePattern(const core::Uuid& group, const core::Uuid& pattern)
{
    const auto stored = catalog_.group(group);
    if (stored) {
        const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
        libraryAction([&] { core::PatternLibrary::deletePattern(pattern, *stored, folder); });
    }
    // The choice of a deleted pattern goes, even when the library refused.
    const std::optional<PatternSelection> chosen = get_ ? get_() : std::nullopt;
    if (chosen && chosen->group == group && chosen->pattern == pattern && set_) {
        set_(std::nullopt);
        refreshSelection();
    }
}

void PatternPicker::setError(std::optional<QString> text)
{
    errorText_ = std::move(text);
    PresetText::showError(error_, errorText_, 3);
}

// ------------------------------------------------------------ bucket pop-over

BucketPatternPopover::BucketPatternPopover(ToolOptionsStore<BucketOptions>& store, PatternCatalog& catalog,
                                           QWidget* parent)
    : QWidget(parent), store_(store)
{
    setFont(ui::OptionControls::smallFont());
    setFixedWidth(340);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(10);

    foreground_ = new QPushButton;
    foreground_->setFlat(true);
    auto* row = new QHBoxLayout(foreground_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    mark_ = new QLabel;
    row->addWidget(mark_);
    const QString title = patternPickerText("paint.bucket.foreground", "Foreground Color");
    row->addWidget(new QLabel(title));
    row->addStretch(1);
    foreground_->setAccessibleName(title);
    foreground_->setMinimumHeight(22);
    ToolOptionsStore<BucketOptions>* s = &store_;
    connect(foreground_, &QPushButton::clicked, this,
            [s] { s->modify([](BucketOptions& o) { o.pattern.reset(); }); });
    stack_->addWidget(foreground_);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack_->addWidget(divider);

    picker_ = new PatternPicker([s] { return s->value().pattern; },
                                [s](std::optional<PatternSelection> v) {
                                    s->modify([&](BucketOptions& o) { o.pattern = v; });
                                },
                                QString(), catalog);
    stack_->addWidget(picker_);

    subscription_ = store_.property().observe([this] { refresh(); });
    refresh();
}

bool BucketPatternPopover::foregroundChosen() const { return !store_.value().pattern.has_value(); }

void BucketPatternPopover::refresh()
{
    const bool chosen = store_.value().pattern.has_value();
    mark_->setPixmap((chosen ? PresetText::symbol("circle", 12, true)
                              : PresetText::symbol("checkmark.circle.fill", 12, palette().color(QPalette::Highlight)))
                         .pixmap(12, 12));
    foreground_->setCheckable(true);
    foreground_->setChecked(!chosen);
    picker_->refreshSelection();
    if (chosen && !scaleRow_) {
        ToolOptionsStore<BucketOptions>* s = &store_;
        scaleRow_ = PatternPicker::scaleRow([s] { return s->value().patternScale.value_or(1.0); },
                                            [s](double v) { s->modify([v](BucketOptions& o) { o.patternScale = v; }); });
        stack_->addWidget(scaleRow_);
    } else if (!chosen && scaleRow_) {
        scaleRow_->deleteLater();
        scaleRow_ = nullptr;
    } else if (scaleRow_) {
        if (auto* field = scaleRow_->findChild<ui::NumberField*>()) field->valueChanged();
    }
    adjustSize();
}

} // namespace tavrin::paint
