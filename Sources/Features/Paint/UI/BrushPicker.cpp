#include "Features/Paint/UI/BrushPicker.h"

#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/BrushStrokePreview.h"
#include "Features/Paint/UI/OptionBarView.h"
#include "Features/Paint/UI/OptionBarWidgets.h"
#include "Features/Paint/UI/PresetGrid.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/OptionRow.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin::paint {

namespace {

QString brushPickerText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

QString brushKey(const core::Uuid& id) { return QString::fromStdString(core::uuidString(id)); }

} // namespace

BrushPicker::BrushPicker(ToolOptionsStore<StrokeOptions>& store, bool showsHardness, std::function<void()> onImport,
                         BrushCatalog& catalog, QWidget* parent)
    : QWidget(parent), store_(store), showsHardness_(showsHardness), onImport_(std::move(onImport)), catalog_(catalog)
{
    setFont(ui::OptionControls::smallFont());
    setFixedWidth(340);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);

    ToolOptionsStore<StrokeOptions>* s = &store_;
    size_ = new LogSizeField([s] { return s->value().size; },
                             [s](double v) { s->modify([v](StrokeOptions& o) { o.size = v; }); });
    stack->addWidget(size_);
    hardness_ = new PercentField(brushPickerText("paint.option.hardness", "Hardness"), std::nullopt,
                                 [s] { return s->value().hardness; },
                                 [s](double v) { s->modify([v](StrokeOptions& o) { o.hardness = v; }); },
                                 std::nullopt, 56, true, 60);
    stack->addWidget(hardness_);
    spacing_ = new PercentField(brushPickerText("paint.option.spacing", "Spacing"), std::nullopt,
                                [s] { return s->value().spacing; },
                                [s](double v) {
                                    s->modify([v](StrokeOptions& o) { o.spacing = std::clamp(v, 0.01, 1.0); });
                                },
                                std::nullopt, 56, true, 60);
    stack->addWidget(spacing_);

    auto* angleRow = new QWidget;
    auto* angleLayout = new QHBoxLayout(angleRow);
    angleLayout->setContentsMargins(0, 0, 0, 0);
    angleLayout->setSpacing(8);
    angle_ = new ui::NumberField(
        brushPickerText("paint.option.angle", "Angle"),
        ui::DoubleBinding{[s] { return s->value().tipAngle; },
                          [s](double v) { s->modify([v](StrokeOptions& o) { o.tipAngle = v; }); }},
        ui::DoubleRange{-180, 180}, 1, 0, 0, QStringLiteral("°"), 56, false, true, std::nullopt, true);
    angleLayout->addWidget(angle_);
    roundness_ = new PercentField(brushPickerText("paint.option.roundness", "Roundness"), std::nullopt,
                                  [s] { return s->value().tipRoundness; },
                                  [s](double v) { s->modify([v](StrokeOptions& o) { o.tipRoundness = v; }); },
                                  std::nullopt, 56, true, std::nullopt);
    angleLayout->addWidget(roundness_, 1);
    stack->addWidget(angleRow);

    sample_ = new QLabel;
    sample_->setFixedHeight(44);
    sample_->setScaledContents(true);
    const QString sampleText = brushPickerText("paint.brush.strokePreview", "Sample stroke");
    sample_->setAccessibleName(sampleText);
    sample_->setToolTip(sampleText);
    stack->addWidget(sample_);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    auto* searchRow = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(PresetText::symbol("magnifyingglass", 12, true).pixmap(12, 12));
    searchLayout->addWidget(glass);
    search_ = new QLineEdit;
    const QString searchText = brushPickerText("paint.brush.search", "Search brushes");
    search_->setPlaceholderText(searchText);
    search_->setAccessibleName(searchText);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { setSearch(t); });
    searchLayout->addWidget(search_, 1);
    import_ = new QToolButton;
    import_->setAutoRaise(true);
    import_->setIcon(PresetText::symbol("square.and.arrow.down", 14));
    const QString importText = brushPickerText("paint.cmd.importBrushes", "Import Photoshop Brushes…");
    import_->setToolTip(importText);
    import_->setAccessibleName(importText);
    connect(import_, &QToolButton::clicked, this, [this] {
        if (onImport_) onImport_();
    });
    searchLayout->addWidget(import_);
    stack->addWidget(searchRow);

    scroll_ = new QScrollArea;
    scroll_->setFixedHeight(240);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listHost_ = new QWidget;
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 0, 4, 0);
    list_->setSpacing(4);
    scroll_->setWidget(listHost_);
    stack->addWidget(scroll_);

    error_ = PresetText::errorLine(3);
    stack->addWidget(error_);

    // The catalogue is read when the picker first appears, and only once per program.
    if (!catalog_.isLoaded().peek()) catalog_.reload();
    storeSubscription_ = store_.property().observe([this] { refreshOptions(); });
    groupsSubscription_ = catalog_.groups().observe([this] { rebuildList(); });
    rebuildList();
    refreshOptions();
}

std::vector<core::BrushGroup> BrushPicker::filtered(const std::vector<core::BrushGroup>& groups,
                                                     const QString& search)
{
    if (search.isEmpty()) return groups;
    const QString query = search.toLower();
    std::vector<core::BrushGroup> result;
    for (const core::BrushGroup& group : groups) {
        if (QString::fromStdString(group.name).toLower().contains(query)) {
            result.push_back(group);
            continue;
        }
        core::BrushGroup copy = group;
        copy.tips.clear();
        for (const core::BrushTipResource& tip : group.tips)
            if (QString::fromStdString(tip.name).toLower().contains(query)) copy.tips.push_back(tip);
        if (copy.tips.empty()) continue;
        copy.isExpanded = true;
        result.push_back(std::move(copy));
    }
    return result;
}

QWidget* BrushPicker::hardnessRow() const { return hardness_; }

void BrushPicker::refreshOptions()
{
    const StrokeOptions& o = store_.value();
    size_->refresh();
    hardness_->refresh();
    spacing_->refresh();
    angle_->valueChanged();
    roundness_->refresh();
    hardness_->setVisible(showsHardness_ && !o.tipSelection);
    roundCheck_->setVisible(!o.tipSelection);
    const std::optional<QString> selected =
        o.tipSelection ? std::optional<QString>(brushKey(o.tipSelection->tip)) : std::nullopt;
    for (std::size_t i = 0; i < grids_.size(); ++i) {
        if (!grids_[i]) continue;
        const bool inGroup = o.tipSelection && o.tipSelection->group == shown_[i].id;
        grids_[i]->gridModel()->setSelectedKey(inGroup ? selected : std::nullopt);
    }
    refreshSample();
}

void BrushPicker::refreshSample()
{
    const StrokeOptions& o = store_.value();
    core::BrushTipResource tip;
    std::shared_ptr<const core::BrushTipMask> mask;
    if (auto found = catalog_.resolve(o.tipSelection)) {
        const core::BrushTipResource& t = found->second;
        tip = core::BrushTipResource(t.id, t.name, t.shape, float(o.size), float(o.spacing), float(o.tipAngle),
                                     float(o.tipRoundness), o.dynamics, t.notes);
        mask = catalog_.mask(o.tipSelection);
    } else {
        tip = core::BrushTipResource(core::Uuid::random(), "", core::BrushTipResource::Shape::round(float(o.hardness)),
                                     float(o.size), float(o.spacing), float(o.tipAngle), float(o.tipRoundness),
                                     o.dynamics, {});
    }
    const QImage image = BrushStrokePreview::image(tip, mask.get(), QSizeF(260, 44));
    if (image.isNull()) {
        sample_->hide();
        return;
    }
    // The stroke is a template image: black ink recoloured to the text colour.
    QImage shown = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&shown);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shown.rect(), palette().color(QPalette::WindowText));
    tint.end();
    sample_->setPixmap(QPixmap::fromImage(shown));
    sample_->show();
}

void BrushPicker::rebuildList()
{
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    headers_.clear();
    grids_.clear();
    shown_ = filtered(catalog_.groups().peek(), searchText_);

    roundTip_ = new QPushButton;
    roundTip_->setFlat(true);
    auto* roundLayout = new QHBoxLayout(roundTip_);
    roundLayout->setContentsMargins(0, 3, 0, 3);
    roundLayout->setSpacing(8);
    auto* dot = new QLabel;
    dot->setPixmap(PresetText::symbol("circle.fill", 14).pixmap(14, 14));
    roundLayout->addWidget(dot);
    const QString roundText = brushPickerText("paint.brush.roundTip", "Round tip (built in)");
    roundLayout->addWidget(new QLabel(roundText));
    roundLayout->addStretch(1);
    roundCheck_ = new QLabel;
    roundCheck_->setPixmap(PresetText::symbol("checkmark", 12).pixmap(12, 12));
    roundLayout->addWidget(roundCheck_);
    roundTip_->setAccessibleName(roundText);
    roundTip_->setMinimumHeight(24);
    connect(roundTip_, &QPushButton::clicked, this, [this] { chooseRoundTip(); });
    list_->addWidget(roundTip_);

    for (const core::BrushGroup& group : shown_) {
        PresetSectionHeader::Options header;
        header.name = QString::fromStdString(group.name);
        header.count = int(group.tips.size());
        header.expanded = group.isExpanded;
        header.collapseLabel = brushPickerText("paint.brush.collapse", "Collapse group");
        header.expandLabel = brushPickerText("paint.brush.expand", "Expand group");
        header.renaming = renaming_ == group.id;
        header.renameText = renameText_;
        auto* view = new PresetSectionHeader(header);
        const core::Uuid id = group.id;
        view->onToggle = [this, id] { toggleGroup(id); };
        view->onRenameEdited = [this](const QString& t) { renameText_ = t; };
        view->onRenameCommitted = [this] { commitRename(); };
        view->onMenu = [this, id](QMenu& menu) {
            menu.addAction(brushPickerText("paint.brush.rename", "Rename…"), this, [this, id] {
                if (auto stored = catalog_.group(id)) beginRename(id, QString::fromStdString(stored->name));
            });
            menu.addAction(brushPickerText("paint.brush.deleteGroup", "Delete Group"), this,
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
        const auto shared = std::make_shared<const core::BrushGroup>(group);
        std::vector<PresetCell> cells;
        cells.reserve(group.tips.size());
        for (const core::BrushTipResource& tip : group.tips) {
            PresetCell cell;
            cell.key = brushKey(tip.id);
            cell.name = QString::fromStdString(tip.name);
            cell.help = QString::fromStdString(BrushPresentation::tooltip(tip));
            cell.fallbackSymbol = "circle.fill";
            cell.marked = !tip.isFaithful();
            cell.thumbnail = [this, tip, shared] { return catalog_.thumbnail(tip, *shared, 44); };
            cells.push_back(std::move(cell));
        }
        auto* grid = new PresetGridView(PresetCellStyle::tile, std::move(cells), 52, QSize(50, 56), 4);
        grid->onClick = [this, grid, id](int row) {
            for (const core::BrushGroup& g : shown_)
                if (g.id == id && row < int(g.tips.size())) {
                    const core::BrushTipResource tip = g.tips[std::size_t(row)];
                    // A click on the marker shows the notes; anywhere else chooses the brush.
                    const QRect cell = grid->visualRect(grid->gridModel()->index(row));
                    const QPoint at = grid->viewport()->mapFromGlobal(QCursor::pos());
                    if (!tip.isFaithful() && QRect(cell.right() - 12, cell.top(), 13, 13).contains(at))
                        showNotes(tip);
                    else
                        chooseTip(g, tip);
                    return;
                }
        };
        grid->onMenu = [this, id](int row, QMenu& menu) {
            const auto stored = catalog_.group(id);
            const core::BrushGroup* shownGroup = nullptr;
            for (const core::BrushGroup& g : shown_)
                if (g.id == id) shownGroup = &g;
            if (!shownGroup || row >= int(shownGroup->tips.size())) return;
            const core::BrushTipResource tip = shownGroup->tips[std::size_t(row)];
            menu.addAction(brushPickerText("paint.brush.rename", "Rename…"), this,
                           [this, tip] { beginRename(tip.id, QString::fromStdString(tip.name)); });
            menu.addAction(brushPickerText("paint.brush.deleteTip", "Delete Brush"), this,
                           [this, id, tip] { deleteTip(id, tip.id); });
        };
        grid->gridDelegate()->renameText = [this] { return renameText_; };
        grid->gridDelegate()->renameEdited = [this](const QString& t) { renameText_ = t; };
        grid->gridDelegate()->renameCommitted = [this] { commitRename(); };
        list_->addWidget(grid);
        grids_.push_back(grid);
        if (renaming_)
            if (const int row = grid->gridModel()->row(brushKey(*renaming_)); row >= 0) {
                grid->gridModel()->setRenaming(brushKey(*renaming_));
                grid->editCell(row);
            }
    }
    empty_ = nullptr;
    if (catalog_.groups().peek().empty()) {
        empty_ = PresetText::caption(brushPickerText(
            "paint.brush.empty", "No brushes imported yet. Use “Import Photoshop Brushes…”."));
        empty_->setContentsMargins(0, 6, 0, 6);
        list_->addWidget(empty_);
    }
    list_->addStretch(1);
    if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrolled);
    refreshOptions();
}

void BrushPicker::chooseTip(const core::BrushGroup& shown, const core::BrushTipResource& tip)
{
    // Each write is its own change of the options, in this order.
    const BrushTipSelection selection{shown.id, tip.id};
    store_.modify([&](StrokeOptions& o) { o.tipSelection = selection; });
    store_.modify([&](StrokeOptions& o) { o.size = std::clamp(double(tip.diameter), 1.0, 5000.0); });
    store_.modify([&](StrokeOptions& o) { o.spacing = std::clamp(double(tip.spacing), 0.01, 1.0); });
    store_.modify([&](StrokeOptions& o) { o.tipAngle = double(tip.angle); });
    store_.modify([&](StrokeOptions& o) { o.tipRoundness = std::clamp(double(tip.roundness), 0.01, 1.0); });
    store_.modify([&](StrokeOptions& o) { o.dynamics = tip.dynamics; });
    if (const auto* round = tip.shape.asRound())
        store_.modify([&](StrokeOptions& o) { o.hardness = double(round->hardness); });
}

void BrushPicker::chooseRoundTip()
{
    store_.modify([](StrokeOptions& o) { o.tipSelection.reset(); });
    store_.modify([](StrokeOptions& o) { o.tipAngle = 0; });
    store_.modify([](StrokeOptions& o) { o.tipRoundness = 1; });
    store_.modify([](StrokeOptions& o) { o.dynamics = core::BrushDynamics::none(); });
}

void BrushPicker::setSearch(const QString& text)
{
    if (text == searchText_) return;
    searchText_ = text;
    if (search_->text() != text) search_->setText(text);
    rebuildList();
}

void BrushPicker::toggleGroup(const core::Uuid& group)
{
    bool shownExpanded = false;
    for (const core::BrushGroup& g : shown_)
        if (g.id == group) shownExpanded = g.isExpanded;
    const auto stored = catalog_.group(group);
    if (!stored) return;
    try {
        catalog_.setExpanded(!shownExpanded, *stored);
    } catch (const std::exception&) {
        // A folded state that cannot be stored is dropped without a message.
    }
}

void BrushPicker::beginRename(const core::Uuid& id, const QString& name)
{
    renameText_ = name;
    renaming_ = id;
    rebuildList();
}

template <class Action>
void BrushPicker::libraryAction(Action&& action)
{
    try {
        action();
        catalog_.reload();
        setError(std::nullopt);
    } catch (const std::exception& error) {
        setError(PresetText::message(error));
    }
}

void BrushPicker::commitRename()
{
    if (!renaming_) return;
    const core::Uuid id = *renaming_;
    const std::string text = renameText_.toStdString();
    const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
    renaming_.reset();
    bool acted = false;
    if (const auto group = catalog_.group(id)) {
        acted = true;
        libraryAction([&] { core::BrushLibrary::rename(*group, text, folder); });
    } else {
        for (const core::BrushGroup& g : catalog_.groups().peek())
            for (const core::BrushTipResource& tip : g.tips)
                if (tip.id == id && !acted) {
                    acted = true;
                    const core::BrushGroup stored = g;
                    libraryAction([&] { core::BrushLibrary::rename(id, stored, text, folder); });
                }
    }
    // The field closes whether the library took the name or not.
    rebuildList();
}

void BrushPicker::deleteGroup(const core::Uuid& group)
{
    const auto stored = catalog_.group(group);
    if (!stored) return;
    const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
    libraryAction([&] { core::BrushLibrary::deleteGroup(*stored, folder); });
}

void BrushPicker::deleteTip(const core::Uuid& group, const core::Uuid& tip)
{
    const auto stored = catalog_.group(group);
    if (!stored) return;
    const std::optional<std::filesystem::path> folder = catalog_.directory().peek();
    libraryAction([&] { core::BrushLibrary::deleteTip(tip, *stored, folder); });
}

void BrushPicker::setError(std::optional<QString> text)
{
    errorText_ = std::move(text);
    PresetText::showError(error_, errorText_, 3);
}

void BrushPicker::showNotes(const core::BrushTipResource& tip)
{
    if (notes_) notes_->close();
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFixedWidth(300);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    auto* title = new QLabel(brushPickerText("paint.brush.notes.title", "Not fully supported"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);
    for (const std::string& line : BrushPresentation::approximationDetails(tip)) {
        auto* label = new QLabel(QString::fromStdString(line));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
    }
    notes_ = popover;
    popover->adjustSize();
    popover->move(mapToGlobal(QPoint(0, 0)));
    popover->show();
}

} // namespace tavrin::paint
