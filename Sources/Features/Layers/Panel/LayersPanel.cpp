#include "Features/Layers/Panel/LayersPanel.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Panel/LayerOutlineController.h"
#include "Features/Layers/Panel/LayerOutlineView.h"
#include "Features/Layers/Panel/LayerPanelInteraction.h"
#include "Features/Layers/Panel/LayersFooter.h"
#include "Features/Layers/Panel/LayersHeader.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/Support/UserDefaults.h"
#include "UI/Widgets/Accessibility.h"
#include "UI/Widgets/NumberFieldLogic.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tavrin::layers {

// ---------------------------------------------------------------- height rules

double LayerListHeight::shown(double stored)
{
    return ui::NumberFieldLogic::clamp(stored, ui::DoubleRange{minimum, maximum}, defaultHeight);
}

double LayerListHeight::read(const core::UserDefaults& defaults)
{
    const QVariant stored = defaults.object(QString::fromLatin1(key));
    if (!stored.isValid()) return defaultHeight;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    if (!ok) {
        // "nan" and other texts that are no finite number read as NaN.
        const QString text = stored.toString().trimmed().toLower();
        return shown(text == QLatin1String("nan") ? std::nan("") : defaults.doubleValue(QString::fromLatin1(key)));
    }
    return shown(value);
}

void LayerListHeight::store(core::UserDefaults& defaults, double height)
{
    defaults.set(QString::fromLatin1(key), height);
}

double LayerListHeight::dragged(double start, double translation)
{
    return shown(start + translation);
}

double LayerListHeight::adjusted(double shownHeight, bool increment)
{
    return shown(shownHeight + (increment ? 36 : -36));
}

QString LayerListHeight::accessibilityValue(double shownHeight)
{
    return QString::number(static_cast<long long>(std::trunc(shownHeight))) + QStringLiteral(" pt");
}

// ---------------------------------------------------------------- handle

ListResizeHandle::ListResizeHandle(core::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
    setAccessibleName(QString::fromStdString(LayersStrings::s("layers.a11y.listHeight", "Layer List Height")));
    ui::makeAdjustable(this, ui::Adjustable{
                                 [this] { return LayerListHeight::accessibilityValue(LayerListHeight::read(defaults_)); },
                                 [this] { accessibilityAdjust(true); },
                                 [this] { accessibilityAdjust(false); },
                             });
}

void ListResizeHandle::set(double height)
{
    LayerListHeight::store(defaults_, height);
    if (onHeightChanged) onHeightChanged(height);
}

void ListResizeHandle::dragChanged(double translation)
{
    if (!dragStart_) dragStart_ = LayerListHeight::read(defaults_);
    set(LayerListHeight::dragged(*dragStart_, translation));
}

void ListResizeHandle::dragEnded()
{
    dragStart_.reset();
}

void ListResizeHandle::accessibilityAdjust(bool increment)
{
    set(LayerListHeight::adjusted(LayerListHeight::read(defaults_), increment));
}

void ListResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.3f);
    const QRectF capsule(width() / 2.0 - 14, height() / 2.0 - 1.5, 28, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, 1.5, 1.5);
}

void ListResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressY_ = event->globalPosition().y();
    moved_ = false;
}

void ListResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressY_) return QWidget::mouseMoveEvent(event);
    // Measured on the screen: the handle itself moves as the list grows.
    const double translation = event->globalPosition().y() - *pressY_;
    if (!moved_ && std::abs(translation) < 1) return;
    moved_ = true;
    dragChanged(translation);
}

void ListResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressY_) return QWidget::mouseReleaseEvent(event);
    pressY_.reset();
    moved_ = false;
    dragEnded();
}

// ---------------------------------------------------------------- content

namespace {

QFrame* panelDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    return line;
}

} // namespace

LayersPanelContent::LayersPanelContent(core::PanelContext& context, std::unique_ptr<LayerOutlineController> controller,
                                       core::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller))
{
    QFont small = font();
    small.setPointSizeF(11);
    setFont(small);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto session = controller_->session();
    auto model = controller_->sharedModel();
    header_ = new LayersHeader(context, session, model, this);
    column->addWidget(header_);
    column->addWidget(panelDivider(this));
    LayerOutlineView* outline = controller_->outline();
    outline->setFixedHeight(int(std::lround(LayerListHeight::read(defaults))));
    column->addWidget(outline);
    handle_ = new ListResizeHandle(defaults, this);
    handle_->onHeightChanged = [outline](double height) { outline->setFixedHeight(int(std::lround(height))); };
    column->addWidget(handle_);
    column->addWidget(panelDivider(this));
    footer_ = new LayersFooter(context, session, model, this);
    column->addWidget(footer_);
    column->addStretch(1);
}

LayersPanelContent::~LayersPanelContent()
{
    // The key monitor goes with the list.
    if (controller_) controller_->interaction().removeKeyMonitor();
    delete header_;
    delete footer_;
    controller_.reset();
}

int LayersPanelContent::listHeight() const
{
    return controller_->outline()->height();
}

// ---------------------------------------------------------------- panel

LayersPanel::LayersPanel(core::PanelContext& context, QWidget* parent, core::UserDefaults* defaults) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* session = dynamic_cast<core::DocumentSession*>(context.document());
    if (!session) {
        notice_ = new QLabel(QString::fromStdString(LayersStrings::s("layers.panel.noDocument", "No document open")),
                             this);
        QFont small = notice_->font();
        small.setPointSizeF(11);
        notice_->setFont(small);
        notice_->setForegroundRole(QPalette::PlaceholderText);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setMinimumHeight(80);
        layout->addWidget(notice_);
        return;
    }
    auto controller = std::make_unique<LayerOutlineController>(context, session->shared_from_this(), 3);
    content_ = new LayersPanelContent(context, std::move(controller),
                                      defaults ? *defaults : core::UserDefaults::standard(), this);
    layout->addWidget(content_);
}

LayersPanel::~LayersPanel()
{
    delete content_;
}

LayerOutlineController* LayersPanel::controller() const
{
    return content_ ? &content_->controller() : nullptr;
}

core::PanelDescriptor LayersPanel::descriptor()
{
    core::PanelDescriptor panel;
    panel.id = "layers.panel";
    panel.title = LayersStrings::r("layers.panel.layers", "Layers");
    panel.symbol = "square.3.layers.3d";
    panel.group = core::PanelGroupID("layers.layers");
    panel.order = 300;
    panel.minHeight = 240;
    panel.startsCollapsed = false;
    panel.shortcut = core::ShortcutKey(core::ShortcutKey::Special::function(7), 0);
    panel.make = [](core::PanelContext& context) {
        core::PanelContext* ctx = &context;
        std::function<QWidget*()> builder = [ctx]() -> QWidget* { return new LayersPanel(*ctx); };
        return core::ViewRequest("core.sheet", std::move(builder));
    };
    return panel;
}

} // namespace tavrin::layers
