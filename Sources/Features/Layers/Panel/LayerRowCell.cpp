#include "Features/Layers/Panel/LayerRowCell.h"

#include "Features/Layers/Debug/LayersProbe.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerDescription.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineItems.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"
#include "Features/Layers/Panel/ThumbnailView.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/History/DocumentModel.h"

#include "UI/Widgets/SymbolImage.h"
#include "UI/Widgets/SystemSymbols.h"

#include <chrono>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace tavrin::layers {

namespace {

QString cellText(const char* key, const char* english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

int cellCentre(int h, int element)
{
    return int(std::lround((h - element) / 2.0));
}

void cellPlace(QWidget* widget, const QRect& frame)
{
    if (widget->geometry() != frame) widget->setGeometry(frame);
}

QPixmap cellSymbol(const std::string& name, int size)
{
    return ui::symbolImage(name, size).pixmap(size, size);
}

QLabel* cellBadge(QWidget* parent, const char* symbol)
{
    auto* badge = new QLabel(parent);
    badge->setPixmap(cellSymbol(symbol, 12));
    badge->setFixedSize(12, 12);
    badge->setScaledContents(true);
    return badge;
}

QToolButton* cellButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

/// Pointer hits are tested against a part grown by 1 point to the sides and 3 up and down.
bool cellHits(const QWidget* part, QPoint at)
{
    return !part->isHidden() && part->geometry().adjusted(-1, -3, 1, 3).contains(at);
}

} // namespace

// ---------------------------------------------------------------- layer row

LayerRowCell::LayerRowCell(QWidget* parent)
    : QWidget(parent), eyeButton_(cellButton(this)), clipIndicator_(new QLabel(this)),
      thumbnail_(new ThumbnailView(this)), maskThumbnail_(new ThumbnailView(this)), nameField_(new QLineEdit(this)),
      warningBadge_(cellBadge(this, "exclamationmark.triangle")), aiBadge_(cellBadge(this, "sparkles")),
      lockBadge_(cellBadge(this, "lock")), frameLinkBadge_(cellBadge(this, "link")),
      labelBadge_(cellBadge(this, "circle.fill")), styleBadge_(cellButton(this))
{
    installLayerCellAccessibility();
    setObjectName(identifier);
    // Presses reach the list, which routes them by the part they hit.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    eyeButton_->setAccessibleName(cellText("layers.a11y.visibility", "Visibility"));
    clipIndicator_->setPixmap(cellSymbol("arrow.turn.left.down", 12));
    clipIndicator_->setFixedSize(12, 12);
    thumbnail_->setToolTip(cellText("layers.tooltip.thumbnail", "Click: edit layer pixels · Ctrl-click: load selection"));
    maskThumbnail_->setToolTip(
        cellText("layers.tooltip.mask", "Click: edit mask · Shift-click: disable · Alt-click: show mask"));
    nameField_->setFrame(false);
    nameField_->setReadOnly(true);
    nameField_->setFocusPolicy(Qt::NoFocus);
    nameField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font = nameField_->font();
    font.setPointSizeF(11);
    nameField_->setFont(font);
    nameField_->setStyleSheet("QLineEdit[renaming=\"false\"] { background: transparent; }");
    nameField_->setProperty("renaming", false);
    nameField_->installEventFilter(this);
    QObject::connect(nameField_, &QLineEdit::editingFinished, this, [this] { endRename(true); });
    aiBadge_->setToolTip(cellText("layers.tooltip.ai", "AI layer"));
    lockBadge_->setToolTip(cellText("layers.tooltip.locked", "Locked"));
    frameLinkBadge_->setToolTip(cellText("layers.tooltip.frameLink",
                                         "Linked frame: same image, same crop as the other frames of its group"));
    frameLinkBadge_->hide();
    labelBadge_->hide();
    styleBadge_->setIcon(ui::symbolImage("fx", 16));
    styleBadge_->setToolTip(cellText("layers.tooltip.styles", "Layer styles (click: show/hide the list)"));
    styleBadge_->setAccessibleName(cellText("layers.a11y.styles", "Layer styles"));
    styleBadge_->hide();
}

LayerRowCell::~LayerRowCell()
{
    *alive_ = false;
}

QColor LayerRowCell::labelTint(LayerLabelColor color)
{
    switch (color) {
    case LayerLabelColor::none: break;
    case LayerLabelColor::red: return QColor::fromRgbF(0.80f, 0.25f, 0.22f);
    case LayerLabelColor::orange: return QColor::fromRgbF(0.88f, 0.52f, 0.15f);
    case LayerLabelColor::yellow: return QColor::fromRgbF(0.88f, 0.76f, 0.20f);
    case LayerLabelColor::green: return QColor::fromRgbF(0.33f, 0.63f, 0.31f);
    case LayerLabelColor::blue: return QColor::fromRgbF(0.24f, 0.47f, 0.80f);
    case LayerLabelColor::violet: return QColor::fromRgbF(0.54f, 0.35f, 0.75f);
    case LayerLabelColor::gray: return QColor::fromRgbF(0.52f, 0.52f, 0.54f);
    }
    return {};
}

void LayerRowCell::bind(const std::shared_ptr<core::LayerViewModel>& model, LayerOutlineController* owner)
{
    controller = owner;
    const bool same = layerID && *layerID == model->id();
    layerID = model->id();
    viewModel = model;
    ++bindToken_;
    if (!same) {
        thumbnail_->image = QImage();
        thumbnail_->update();
        maskThumbnail_->image = QImage();
        maskThumbnail_->update();
        frameState.reset();
        if (isRenaming_) endRename(false);
    }
    apply(*model);
    track(model);
}

void LayerRowCell::track(const std::shared_ptr<core::LayerViewModel>& model)
{
    const std::uint64_t token = bindToken_;
    const std::weak_ptr<bool> alive = alive_;
    core::withObservationTracking(
        [&model] {
            (void)model->name();
            (void)model->isVisible();
            (void)model->locks();
            (void)model->isClipped();
            (void)model->mask();
            (void)model->kind();
            (void)model->extensionKeys();
            (void)model->pixelRevision();
            (void)model->maskRevision();
            (void)model->isMissingHandler();
            (void)model->contentStatus();
        },
        [this, alive, token] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, token] {
                    if (alive.lock()) modelChanged(token);
                },
                Qt::QueuedConnection);
        });
}

void LayerRowCell::modelChanged(std::uint64_t token)
{
    if (token != bindToken_) return;
    const auto model = viewModel.lock();
    if (!model || !layerID || model->id() != *layerID) return;
    ++refreshCount;
    const bool timed = LayersPanelProbe::measuring();
    const auto begin = std::chrono::steady_clock::now();
    apply(*model);
    track(model);
    if (timed)
        LayersPanelProbe::rowRefreshDurations().push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
}

void LayerRowCell::apply(const core::LayerViewModel& model)
{
    const core::FeatureRegistry* registry = controller ? &controller->context().registry() : nullptr;
    const bool visible = model.isVisible();
    eyeSymbol_ = visible ? "eye" : "eye.slash";
    eyeButton_->setIcon(ui::symbolImage(eyeSymbol_, 16));
    eyeButton_->setAccessibleDescription(visible ? cellText("layers.a11y.visible", "visible")
                                                 : cellText("layers.a11y.hidden", "hidden"));
    const QString tip = visible ? cellText("layers.tooltip.hide", "Hide layer (Alt-click: show only this layer)")
                                : cellText("layers.tooltip.show", "Show layer (Alt-click: show only this layer)");
    if (eyeButton_->toolTip() != tip) eyeButton_->setToolTip(tip);
    clipIndicator_->setHidden(!model.isClipped());
    name_ = QString::fromStdString(model.name());
    showName();
    QPalette palette = nameField_->palette();
    palette.setColor(QPalette::Text, QApplication::palette().color(visible ? QPalette::Active : QPalette::Disabled,
                                                                   QPalette::Text));
    nameField_->setPalette(palette);
    lockBadge_->setHidden(model.locks().rawValue == 0);
    aiBadge_->setHidden(!model.extensionKeys().contains("ai.generation"));
    if (model.isMissingHandler()) {
        warningBadge_->show();
        warningBadge_->setPixmap(cellSymbol("exclamationmark.triangle", 12));
        warningBadge_->setToolTip(cellText("layers.tooltip.missingHandler",
                                           "The module for this layer type is missing; the stored pixels are shown."));
    } else if (const auto& status = model.contentStatus()) {
        warningBadge_->show();
        const std::string symbol =
            ui::SystemSymbols::lookup(status->symbol) ? status->symbol : std::string("exclamationmark.triangle");
        warningBadge_->setPixmap(cellSymbol(symbol, 12));
        warningBadge_->setToolTip(QString::fromStdString(status->message));
    } else {
        warningBadge_->hide();
        warningBadge_->setToolTip(QString());
    }
    const auto kind = model.kind().kind();
    if (kind == core::LayerKindSummary::Case::group || kind == core::LayerKindSummary::Case::adjustment) {
        thumbnail_->image = QImage();
        thumbnail_->symbolName = LayerDescription::symbol(model.kind(), registry);
    } else if (!frameState || frameState->isFilled) {
        thumbnail_->symbolName.reset();
        thumbnail_->showsCheckerboard = true;
    } else {
        thumbnail_->image = QImage();
        thumbnail_->symbolName = LayerDescription::symbol(model.kind(), registry);
        thumbnail_->showsCheckerboard = false;
    }
    thumbnail_->update();
    frameLinkBadge_->setHidden(!(frameState && frameState->isGrouped));
    maskThumbnail_->setHidden(!model.mask());
    maskThumbnail_->showsCheckerboard = false;
    maskThumbnail_->isCrossedOut = model.mask() && !model.mask()->isEnabled;
    maskThumbnail_->update();
    relayout();
    if (controller) controller->requestThumbnails(model, *this);
    updateTargetHighlight();
}

void LayerRowCell::applyLabelColor(LayerLabelColor color)
{
    if (color == labelColor) return;
    labelColor = color;
    if (color == LayerLabelColor::none) {
        labelBadge_->hide();
        labelBadge_->setToolTip(QString());
    } else {
        QPixmap dot(24, 24);
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(labelTint(color));
        painter.drawEllipse(QRectF(2, 2, 20, 20));
        painter.end();
        labelBadge_->setPixmap(dot);
        labelBadge_->setToolTip(QString::fromStdString(title(color)));
        labelBadge_->show();
    }
    relayout();
}

void LayerRowCell::applyStyleBadge(int count, bool expanded)
{
    styleCount = count;
    styleBadge_->setHidden(count == 0);
    styleBadge_->setDown(false);
    styleBadge_->setProperty("expanded", expanded);
    if (count > 0) {
        styleBadge_->setAccessibleDescription(
            QString::fromStdString(LayersStrings::s("layers.a11y.styleCount", "%lld styles"))
                .replace("%lld", QString::number(count)));
        QPalette palette = styleBadge_->palette();
        palette.setColor(QPalette::ButtonText,
                         QApplication::palette().color(expanded ? QPalette::Highlight : QPalette::Mid));
        styleBadge_->setPalette(palette);
    }
    relayout();
}

void LayerRowCell::updateTargetHighlight()
{
    if (!controller || !layerID) return;
    core::DocumentModel* m = controller->model();
    if (!m) return;
    const auto model = viewModel.lock();
    const bool hasMask = model && model->mask();
    const bool active = m->activeLayerID() == layerID;
    const bool pixels = active && m->activeEditTarget() == core::LayerEditTarget::pixels && hasMask;
    const bool mask = active && m->activeEditTarget() == core::LayerEditTarget::mask;
    if (thumbnail_->isTarget != pixels) {
        thumbnail_->isTarget = pixels;
        thumbnail_->update();
    }
    if (maskThumbnail_->isTarget != mask) {
        maskThumbnail_->isTarget = mask;
        maskThumbnail_->update();
    }
}

LayerRowCell::Zone LayerRowCell::zone(QPoint at) const
{
    if (cellHits(eyeButton_, at)) return Zone::eye;
    if (cellHits(maskThumbnail_, at)) return Zone::mask;
    if (cellHits(thumbnail_, at)) return Zone::thumbnail;
    if (cellHits(nameField_, at)) return Zone::name;
    return Zone::other;
}

void LayerRowCell::resizeEvent(QResizeEvent*)
{
    relayout();
}

void LayerRowCell::relayout()
{
    const int h = height(), w = width();
    cellPlace(eyeButton_, QRect(2, cellCentre(h, 24), 24, 24));
    int x = 30;
    if (!clipIndicator_->isHidden()) {
        const int c = std::max(12, clipIndicator_->sizeHint().height());
        cellPlace(clipIndicator_, QRect(30, cellCentre(h, c), 12, c));
        x = 46;
    }
    const int thumbY = cellCentre(h, 30);
    cellPlace(thumbnail_, QRect(x, thumbY, 30, 30));
    x += 30;
    if (!maskThumbnail_->isHidden()) {
        cellPlace(maskThumbnail_, QRect(x + 4, thumbY, 30, 30));
        x += 34;
    }
    int r = w - 6;
    for (QLabel* badge : {lockBadge_, aiBadge_, warningBadge_, frameLinkBadge_, labelBadge_}) {
        if (badge->isHidden()) continue;
        cellPlace(badge, QRect(r - 12, cellCentre(h, 12), 12, 12));
        r -= 12 + 4;
    }
    if (!styleBadge_->isHidden()) {
        cellPlace(styleBadge_, QRect(r - 24, cellCentre(h, 24), 24, 24));
        r -= 28;
    }
    x += 8;
    const int nameHeight = nameField_->sizeHint().height() > 0 ? nameField_->sizeHint().height() : 14;
    cellPlace(nameField_, QRect(x, cellCentre(h, nameHeight), std::max(0, r - x), nameHeight));
    showName();
}

void LayerRowCell::showName()
{
    if (isRenaming_) return;
    // A line edit scrolls its text to keep the cursor, which setText leaves at the end, in view: a name wider
    // than the field would lose its beginning. The row shows it shortened at the end instead.
    const QMargins margins = nameField_->contentsMargins() + nameField_->textMargins();
    const int lineEditPadding = 4;
    const int room = nameField_->width() - margins.left() - margins.right() - lineEditPadding;
    const QString shown = nameField_->fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, room));
    if (nameField_->text() != shown) nameField_->setText(shown);
    nameField_->setCursorPosition(0);
}

void LayerRowCell::beginRename()
{
    if (isRenaming_ || !window() || !isVisible()) return;
    isRenaming_ = true;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part != nameField_) part->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameField_->setReadOnly(false);
    nameField_->setFrame(true);
    nameField_->setProperty("renaming", true);
    nameField_->setStyleSheet(nameField_->styleSheet());
    nameField_->setFocusPolicy(Qt::StrongFocus);
    nameField_->setText(name_);
    relayout();
    nameField_->setFocus(Qt::OtherFocusReason);
    nameField_->selectAll();
}

void LayerRowCell::endRename(bool commit)
{
    if (!isRenaming_) return;
    isRenaming_ = false;
    const std::string typed = nameField_->text().toStdString();
    nameField_->setReadOnly(true);
    nameField_->setFrame(false);
    nameField_->setProperty("renaming", false);
    nameField_->setStyleSheet(nameField_->styleSheet());
    nameField_->setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    relayout();
    if (const auto model = viewModel.lock()) name_ = QString::fromStdString(model->name());
    showName();
    if (commit && layerID && controller) controller->interaction().rename(*layerID, typed);
    if (controller && controller->outline() && controller->outline()->window()) controller->outline()->setFocus();
}

bool LayerRowCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == nameField_ && event->type() == QEvent::KeyPress && isRenaming_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endRename(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LayerRowCell::eyeClicked(Qt::KeyboardModifiers modifiers)
{
    if (layerID && controller) controller->interaction().eyeClicked(*layerID, modifiers);
}

void LayerRowCell::styleBadgeClicked()
{
    if (layerID && controller) controller->toggleStyleList(*layerID);
}

QString LayerRowCell::accessibilityLabel() const
{
    const auto model = viewModel.lock();
    if (!model || !controller) return {};
    core::DocumentModel* m = controller->model();
    bool selected = false;
    std::optional<core::OpaqueContent> content;
    if (m) {
        const auto& ids = m->selectedLayerIDs();
        selected = std::find(ids.begin(), ids.end(), model->id()) != ids.end();
        if (const core::LayerNode* node = m->state().findNode(model->id());
            node && node->kind.kind() == core::LayerKind::Case::content && node->kind.payload())
            content = *node->kind.payload();
    }
    QString label = QString::fromStdString(LayerDescription::accessibilityLabel(
        *model, selected, &controller->context().registry(), content ? &*content : nullptr, QLocale()));
    if (frameState && !frameState->isFilled) label += ", " + cellText("layers.a11y.frameEmpty", "empty frame");
    if (frameState && frameState->isGrouped) label += ", " + cellText("layers.a11y.frameLink", "linked frame");
    if (labelColor != LayerLabelColor::none) label += ", " + QString::fromStdString(title(labelColor));
    if (styleCount >= 1)
        label += ", " + QString::fromStdString(LayersStrings::s("layers.a11y.styleCount", "%lld styles"))
                            .replace("%lld", QString::number(styleCount));
    return label;
}

// ---------------------------------------------------------------- style row

LayerStyleRowCell::LayerStyleRowCell(QWidget* parent)
    : QWidget(parent), eyeButton_(cellButton(this)), symbolView_(new QLabel(this)), nameField_(new QLabel(this))
{
    installLayerCellAccessibility();
    setObjectName(identifier);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    eyeButton_->setAccessibleName(cellText("layers.a11y.visibility", "Visibility"));
    symbolView_->setScaledContents(true);
    QFont font = nameField_->font();
    font.setPointSizeF(11);
    nameField_->setFont(font);
}

void LayerStyleRowCell::bind(const std::shared_ptr<LayerStyleItem>& styleItem, LayerOutlineController* owner)
{
    item = styleItem;
    controller = owner;
    const LayerStyleEntry& entry = item->entry;
    eyeSymbol_ = entry.isEnabled ? "eye" : "eye.slash";
    eyeButton_->setIcon(ui::symbolImage(eyeSymbol_, 16));
    eyeButton_->setAccessibleDescription(entry.isEnabled ? cellText("layers.a11y.visible", "visible")
                                                         : cellText("layers.a11y.hidden", "hidden"));
    eyeButton_->setToolTip(entry.isEnabled ? cellText("layers.tooltip.hideStyle", "Hide layer style")
                                           : cellText("layers.tooltip.showStyle", "Show layer style"));
    const std::string symbol = ui::SystemSymbols::lookup(entry.symbol) ? entry.symbol : std::string("fx");
    symbolView_->setPixmap(cellSymbol(symbol, 14));
    if (entry.isKnown) {
        symbolView_->setToolTip(QString());
    } else {
        symbolView_->setToolTip(cellText("layers.tooltip.unknownStyle",
                                         "“%@” comes from a newer version; the style is kept unchanged but has no "
                                         "effect.")
                                    .replace("%@", QString::fromStdString(entry.content.typeID)));
    }
    nameField_->setText(QString::fromStdString(entry.title));
    nameField_->setEnabled(entry.isEnabled);
    relayout();
}

void LayerStyleRowCell::eyeClicked()
{
    if (item && controller) controller->interaction().styleEyeClicked(*item);
}

bool LayerStyleRowCell::hitsEye(QPoint at) const
{
    return cellHits(eyeButton_, at);
}

QString LayerStyleRowCell::accessibilityLabel() const
{
    if (!item) return {};
    QStringList parts;
    parts << QString::fromStdString(item->entry.title);
    parts << (item->entry.isEnabled ? cellText("layers.a11y.visible", "visible") : cellText("layers.a11y.hidden", "hidden"));
    QString layerName;
    if (controller)
        if (core::DocumentModel* m = controller->model())
            if (const auto vm = m->layer(item->layer)) layerName = QString::fromStdString(vm->name());
    parts << cellText("layers.a11y.styleOf", "layer style of %@").replace("%@", layerName);
    if (!item->entry.isKnown)
        parts << cellText("layers.a11y.styleUnknown", "unknown style “%@”")
                     .replace("%@", QString::fromStdString(item->entry.content.typeID));
    return parts.join(", ");
}

void LayerStyleRowCell::resizeEvent(QResizeEvent*)
{
    relayout();
}

void LayerStyleRowCell::relayout()
{
    const int h = height(), w = width();
    const int b = std::min(h, 24);
    cellPlace(eyeButton_, QRect(2, cellCentre(h, b), 24, b));
    cellPlace(symbolView_, QRect(30, cellCentre(h, 14), 14, 14));
    const int nameHeight = nameField_->sizeHint().height() > 0 ? nameField_->sizeHint().height() : 14;
    cellPlace(nameField_, QRect(48, cellCentre(h, nameHeight), std::max(0, w - 6 - 48), nameHeight));
}

// ---------------------------------------------------------------- accessibility

namespace {

class LayerCellAccessible : public QAccessibleWidget {
public:
    explicit LayerCellAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Cell) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (auto* row = dynamic_cast<LayerRowCell*>(widget())) return row->accessibilityLabel();
        if (auto* style = dynamic_cast<LayerStyleRowCell*>(widget())) return style->accessibilityLabel();
        return {};
    }

    QStringList actionNames() const override
    {
        QStringList names;
        for (const auto& action : actions()) names << action.first;
        return names;
    }

    void doAction(const QString& name) override
    {
        for (const auto& action : actions())
            if (action.first == name) {
                action.second();
                return;
            }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::vector<LayerPanelInteraction::Action> actions() const
    {
        if (auto* row = dynamic_cast<LayerRowCell*>(widget()); row && row->layerID && row->controller)
            return row->controller->interaction().accessibilityActions(*row->layerID, row);
        if (auto* style = dynamic_cast<LayerStyleRowCell*>(widget()); style && style->item && style->controller)
            return style->controller->interaction().accessibilityActions(*style->item);
        return {};
    }
};

QAccessibleInterface* layerCellAccessibleFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (dynamic_cast<LayerRowCell*>(widget) || dynamic_cast<LayerStyleRowCell*>(widget))
        return new LayerCellAccessible(widget);
    return nullptr;
}

} // namespace

void installLayerCellAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&layerCellAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tavrin::layers
