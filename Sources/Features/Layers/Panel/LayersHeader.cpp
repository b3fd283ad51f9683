#include "Features/Layers/Panel/LayersHeader.h"

#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/BlendModeMenu.h"
#include "Features/Layers/Panel/LayersUI.h"
#include "Features/Layers/Panel/OpacityControl.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/History/DocumentModel.h"
#include "UI/Widgets/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin::layers {

namespace {

QString headerText(const char* key, const char* english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

QString headerModeTitle(core::LayerBlendMode mode)
{
    return QString::fromStdString(BlendModeMenu::title(mode));
}

} // namespace

// ---------------------------------------------------------------- blend-mode picker

BlendModePicker::BlendModePicker(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                                 QWidget* parent)
    : QComboBox(parent), context_(context), document_(std::move(document))
{
    QFont small = font();
    small.setPointSizeF(11);
    setFont(small);
    setAccessibleName(headerText("layers.a11y.layerBlendMode", "Layer Blend Mode"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumWidth(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { selected(index); });
    refresh();
}

void BlendModePicker::setLayer(std::shared_ptr<core::LayerViewModel> layer)
{
    modeWatch_.cancel();
    kindWatch_.cancel();
    layer_ = std::move(layer);
    if (layer_) {
        modeWatch_ = layer_->blendModeProperty().observe([this] { refresh(); });
        kindWatch_ = layer_->kindProperty().observe([this] { refresh(); });
    }
    refresh();
}

void BlendModePicker::refresh()
{
    bool group = false;
    current_ = core::LayerBlendMode::normal;
    if (layer_) {
        current_ = layer_->blendMode();
        group = layer_->kind().kind() == core::LayerKindSummary::Case::group;
    }
    if (group != isGroup_) {
        isGroup_ = group;
        showSingle(current_);
    } else if (count() > 0) {
        select(current_);
    } else {
        showSingle(current_);
    }
    setEnabled(layer_ != nullptr);
    const QString tip = headerModeTitle(current_);
    if (toolTip() != tip) setToolTip(tip);
}

void BlendModePicker::showSingle(core::LayerBlendMode mode)
{
    isFull_ = false;
    const QSignalBlocker quiet(this);
    clear();
    addItem(headerModeTitle(mode), QString::fromUtf8(core::rawValue(mode).data(), qsizetype(core::rawValue(mode).size())));
    setCurrentIndex(0);
}

void BlendModePicker::select(core::LayerBlendMode mode)
{
    const auto raw = core::rawValue(mode);
    const QString wanted = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    for (int i = 0; i < count(); ++i) {
        const QVariant data = itemData(i);
        if (data.typeId() == QMetaType::QString && data.toString() == wanted) {
            if (currentIndex() != i) {
                const QSignalBlocker quiet(this);
                setCurrentIndex(i);
            }
            return;
        }
    }
    showSingle(mode);
}

void BlendModePicker::menuNeedsUpdate()
{
    if (isFull_) return;
    isFull_ = true;
    const QSignalBlocker quiet(this);
    clear();
    bool first = true;
    for (const auto& section : BlendModeMenu::sections(isGroup_)) {
        if (!first) insertSeparator(count());
        first = false;
        for (core::LayerBlendMode mode : section) {
            const auto raw = core::rawValue(mode);
            addItem(headerModeTitle(mode), QString::fromUtf8(raw.data(), qsizetype(raw.size())));
        }
    }
    select(current_);
}

void BlendModePicker::showPopup()
{
    menuNeedsUpdate();
    QComboBox::showPopup();
}

std::vector<core::LayerBlendMode> BlendModePicker::modes() const
{
    std::vector<core::LayerBlendMode> result;
    for (int i = 0; i < count(); ++i)
        if (auto mode = core::layerBlendModeFromRawValue(itemData(i).toString().toStdString())) result.push_back(*mode);
    return result;
}

void BlendModePicker::selected(int index)
{
    const QVariant data = itemData(index);
    if (data.typeId() != QMetaType::QString) return;
    const auto mode = core::layerBlendModeFromRawValue(data.toString().toStdString());
    if (!mode) return;
    current_ = *mode;
    const core::LayerBlendMode picked = *mode;
    LayersUI::runActions(context_, document_,
                         [picked](LayerActions& actions) { return actions.setBlendMode(picked, std::nullopt); });
}

// ---------------------------------------------------------------- lock bar

const std::array<LockBar::Item, 4>& LockBar::items()
{
    static const std::array<Item, 4> table{{
        {core::LayerLocks::transparency, "checkerboard.rectangle", "layers.lock.transparency",
         "Lock Transparent Pixels"},
        {core::LayerLocks::pixels, "paintbrush.pointed", "layers.lock.pixels", "Lock Image Pixels"},
        {core::LayerLocks::position, "arrow.up.and.down.and.arrow.left.and.right", "layers.lock.position",
         "Lock Position"},
        {core::LayerLocks::all, "lock", "layers.lock.all", "Lock All"},
    }};
    return table;
}

LockBar::LockBar(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document, QWidget* parent)
    : QWidget(parent), context_(context), document_(std::move(document))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(headerText("layers.lock.label", "Lock:"), this);
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label);
    for (std::size_t i = 0; i < items().size(); ++i) {
        const Item& item = items()[i];
        auto* toggle = new QToolButton(this);
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setIcon(ui::symbolImage(item.symbol, 14));
        toggle->setMinimumSize(16, 18);
        const QString title = headerText(item.titleKey, item.title);
        toggle->setToolTip(title);
        toggle->setAccessibleName(title);
        connect(toggle, &QToolButton::clicked, this, [this, i] { press(i); });
        toggles_[i] = toggle;
        row->addWidget(toggle);
    }
    row->addStretch(0);
    refresh();
}

void LockBar::setLayer(std::shared_ptr<core::LayerViewModel> layer)
{
    locksWatch_.cancel();
    layer_ = std::move(layer);
    if (layer_) locksWatch_ = layer_->locksProperty().observe([this] { refresh(); });
    refresh();
}

void LockBar::refresh()
{
    const core::LayerLocks locks = layer_ ? layer_->locks() : core::LayerLocks();
    for (std::size_t i = 0; i < items().size(); ++i) {
        const bool on = layer_ && locks.contains(items()[i].lock);
        if (toggles_[i]->isChecked() != on) toggles_[i]->setChecked(on);
    }
}

void LockBar::press(std::size_t index)
{
    // The toggle shows the active layer; the click follows the targets' rule.
    refresh();
    if (index >= items().size()) return;
    const core::LayerLocks flag = items()[index].lock;
    LayersUI::runActions(context_, document_,
                         [flag](LayerActions& actions) { return actions.toggleLock(flag, std::nullopt); });
}

// ---------------------------------------------------------------- opacity-and-lock layout

OpacityLockLayout::OpacityLockLayout(int spacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

OpacityLockLayout::~OpacityLockLayout()
{
    for (QLayoutItem* item : items_) delete item;
}

void OpacityLockLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* OpacityLockLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* OpacityLockLayout::takeAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize OpacityLockLayout::sizeFor(int proposedWidth) const
{
    if (items_.empty()) return {0, 0};
    const QSize first = items_[0]->sizeHint();
    if (items_.size() != 2) return first;
    const QSize second = items_[1]->sizeHint();
    if (proposedWidth >= 0 && proposedWidth >= spacing_ + first.width() + second.width())
        return {proposedWidth, std::max(first.height(), second.height())};
    return {std::max({first.width(), second.width(), std::max(proposedWidth, 0)}),
            first.height() + rowSpacing_ + second.height()};
}

QSize OpacityLockLayout::sizeHint() const
{
    // The narrow form: a wider place puts both on one row through heightForWidth.
    return sizeFor(-1);
}

QSize OpacityLockLayout::minimumSize() const
{
    return sizeFor(-1);
}

int OpacityLockLayout::heightForWidth(int width) const
{
    return sizeFor(width).height();
}

void OpacityLockLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (items_.empty()) return;
    if (items_.size() != 2) {
        items_[0]->setGeometry(rect);
        return;
    }
    const QSize first = items_[0]->sizeHint();
    const QSize second = items_[1]->sizeHint();
    if (rect.width() >= spacing_ + first.width() + second.width()) {
        const int row = std::max(first.height(), second.height());
        items_[0]->setGeometry(QRect(QPoint(rect.left(), rect.top() + (row - first.height()) / 2), first));
        items_[1]->setGeometry(
            QRect(QPoint(rect.right() + 1 - second.width(), rect.top() + (row - second.height()) / 2), second));
    } else {
        items_[0]->setGeometry(QRect(rect.topLeft(), first));
        items_[1]->setGeometry(QRect(QPoint(rect.left(), rect.top() + first.height() + rowSpacing_), second));
    }
}

// ---------------------------------------------------------------- header

LayersHeader::LayersHeader(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                           std::shared_ptr<core::DocumentModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(6);
    picker_ = new BlendModePicker(context, document, this);
    column->addWidget(picker_);
    auto* row = new QWidget(this);
    auto* layout = new OpacityLockLayout(8, 6, row);
    opacity_ = new OpacityControl(context, document, row);
    lockBar_ = new LockBar(context, document, row);
    layout->addWidget(opacity_);
    layout->addWidget(lockBar_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    column->addWidget(row);
    if (model_) {
        activeWatch_ = model_->activeLayerIDProperty().observe([this] { rebind(); });
        treeWatch_ = model_->layerTreeProperty().observe([this] { rebind(); });
    }
    rebind();
}

LayersHeader::~LayersHeader() = default;

void LayersHeader::rebind()
{
    std::shared_ptr<core::LayerViewModel> layer;
    if (model_)
        if (const auto& id = model_->activeLayerID()) layer = model_->layer(*id);
    if (bound_ && layer == layer_) return;
    bound_ = true;
    layer_ = layer;
    picker_->setLayer(layer_);
    opacity_->setLayer(layer_);
    lockBar_->setLayer(layer_);
    setEnabled(layer_ != nullptr);
}

} // namespace tavrin::layers
