#include "Features/Layers/Panel/LayersFooter.h"

#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Commands/AdjustmentLayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerOps.h"
#include "Features/Layers/Panel/LayersUI.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/History/DocumentModel.h"
#include "Core/IO/FeatureRegistry.h"
#include "UI/Widgets/SymbolImage.h"

#include <QHBoxLayout>
#include <QMenu>

#include <algorithm>

namespace tavrin::layers {

namespace {

QString footerText(const char* key, const char* english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

QToolButton* footerButton(QWidget* parent, const char* symbol, const char* key, const char* english)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(ui::symbolImage(symbol, 16));
    button->setIconSize(QSize(16, 16));
    button->setMinimumSize(24, 24);
    const QString title = footerText(key, english);
    button->setToolTip(title);
    button->setAccessibleName(title);
    return button;
}

core::Task<void> footerCreateAdjustment(core::AdjustmentType type, std::shared_ptr<core::DocumentSession> document)
{
    core::Task<void> task = AdjustmentLayerCommands::create(std::move(type), *document);
    co_await std::move(task);
}

} // namespace

// ---------------------------------------------------------------- adjustment menu

AdjustmentMenuButton::AdjustmentMenuButton(core::PanelContext& context,
                                           std::shared_ptr<core::DocumentSession> document, QWidget* parent)
    : QToolButton(parent), context_(context), document_(document)
{
    setAutoRaise(true);
    setIcon(ui::symbolImage("circle.lefthalf.filled", 16));
    setFixedSize(28, 24);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    const QString title = footerText("layers.footer.newAdjustment", "New Adjustment Layer");
    setToolTip(title);
    setAccessibleName(title);
    menu_ = new QMenu(this);
    setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(); });
    refresh();
}

std::vector<std::vector<core::AdjustmentType>> AdjustmentMenuButton::sections(const core::FeatureRegistry& registry)
{
    std::vector<std::vector<core::AdjustmentType>> result;
    for (const char* name : {"tone", "color", "other"}) {
        std::vector<core::AdjustmentType> section;
        for (const auto& [id, type] : registry.adjustments())
            if (type && type->descriptor().menuSection == name) section.push_back(type);
        // The registry keeps no order of its own, so equal orders fall back to the identifier.
        std::sort(section.begin(), section.end(), [](const core::AdjustmentType& a, const core::AdjustmentType& b) {
            const auto& da = a->descriptor();
            const auto& db = b->descriptor();
            return da.order != db.order ? da.order < db.order : da.id < db.id;
        });
        if (!section.empty()) result.push_back(std::move(section));
    }
    return result;
}

void AdjustmentMenuButton::refresh()
{
    setEnabled(!sections(context_.registry()).empty());
}

void AdjustmentMenuButton::menuNeedsUpdate()
{
    menu_->clear();
    bool first = true;
    for (const auto& section : sections(context_.registry())) {
        if (!first) menu_->addSeparator();
        first = false;
        for (const auto& type : section) {
            const auto& descriptor = type->descriptor();
            const QString id = QString::fromStdString(descriptor.id);
            QAction* action = menu_->addAction(ui::symbolImage(descriptor.symbol, 16),
                                               QString::fromStdString(descriptor.title.resolved()));
            action->setData(id);
            connect(action, &QAction::triggered, this, [this, id] { choose(id); });
        }
    }
}

void AdjustmentMenuButton::choose(const QString& id)
{
    auto document = document_.lock();
    if (!document) return;
    core::AdjustmentType type = context_.registry().adjustment(id.toStdString());
    if (!type) return;
    std::function<core::Task<void>()> work = [type, document] { return footerCreateAdjustment(type, document); };
    LayersUI::run(context_, std::move(work));
}

// ---------------------------------------------------------------- footer

LayersFooter::LayersFooter(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                           std::shared_ptr<core::DocumentModel> model, QWidget* parent)
    : QWidget(parent), context_(context), document_(std::move(document)), model_(std::move(model))
{
    setFixedHeight(28);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(2);
    adjustments_ = new AdjustmentMenuButton(context_, document_, this);
    addMask_ = footerButton(this, "square.dashed.inset.filled", "layers.footer.addMask", "Add Layer Mask");
    newGroup_ = footerButton(this, "folder", "layers.footer.newGroup", "New Group");
    newLayer_ = footerButton(this, "plus.square", "layers.footer.newLayer", "New Layer");
    delete_ = footerButton(this, "trash", "layers.footer.delete", "Delete Layer");
    row->addWidget(adjustments_);
    row->addWidget(addMask_);
    row->addWidget(newGroup_);
    row->addWidget(newLayer_);
    row->addStretch(1);
    row->addWidget(delete_);

    connect(addMask_, &QToolButton::clicked, this, [this] {
        LayersUI::runActions(context_, document_, [](LayerActions& actions) {
            return actions.addMask(std::nullopt, std::nullopt);
        });
    });
    connect(newGroup_, &QToolButton::clicked, this, [this] {
        LayersUI::runActions(context_, document_, [](LayerActions& actions) {
            return actions.newGroup(std::nullopt, core::LayerBlendMode::passThrough, 1);
        });
    });
    connect(newLayer_, &QToolButton::clicked, this, [this] {
        LayersUI::runActions(context_, document_, [](LayerActions& actions) {
            return actions.newLayer(std::nullopt, core::LayerBlendMode::normal, 1, false);
        });
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        LayersUI::runActions(context_, document_, [](LayerActions& actions) { return actions.remove(std::nullopt); });
    });

    if (model_) {
        activeWatch_ = model_->activeLayerIDProperty().observe([this] {
            watchActiveLayer();
            refresh();
        });
        selectionWatch_ = model_->selectedLayerIDsProperty().observe([this] { refresh(); });
        treeWatch_ = model_->layerTreeProperty().observe([this] {
            watchActiveLayer();
            refresh();
        });
    }
    watchActiveLayer();
    refresh();
}

LayersFooter::~LayersFooter() = default;

void LayersFooter::watchActiveLayer()
{
    maskWatch_.cancel();
    if (!model_) return;
    if (const auto& id = model_->activeLayerID())
        if (auto layer = model_->layer(*id)) maskWatch_ = layer->maskProperty().observe([this] { refresh(); });
}

void LayersFooter::refresh()
{
    adjustments_->refresh();
    bool canMask = false;
    bool canDelete = false;
    if (model_) {
        if (const auto& id = model_->activeLayerID()) {
            auto layer = model_->layer(*id);
            canMask = !(layer && layer->mask().has_value());
        }
        if (!model_->selectedLayerIDs().empty()) {
            const core::DocumentState& state = model_->state();
            canDelete = LayerOps::canDelete(LayerOps::topLevelTargets(state), state);
        }
    }
    addMask_->setEnabled(canMask);
    delete_->setEnabled(canDelete);
}

} // namespace tavrin::layers
