#include "Features/Layers/Panel/OpacityControl.h"

#include "Features/Layers/Actions/InteractiveSession.h"
#include "Features/Layers/Actions/LayerActions.h"
#include "Features/Layers/Debug/LayersProbe.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Panel/LayersUI.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/LayerViewModel.h"
#include "UI/Widgets/NumberField.h"
#include "UI/Widgets/SymbolImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tavrin::layers {

namespace {

QString opacityText(const char* key, const char* english)
{
    return QString::fromStdString(LayersStrings::s(key, english));
}

/// Sets the target layers' opacity as one step; `done` runs however it ends.
core::Task<void> opacityApply(std::shared_ptr<core::DocumentSession> document, float opacity,
                              std::function<void()> done)
{
    std::exception_ptr failure;
    try {
        LayerActions actions(*document);
        core::Task<void> task = actions.setOpacity(opacity, std::nullopt);
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    done();
    if (failure) std::rethrow_exception(failure);
}

void opacityRun(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document, double percent,
                std::function<void()> done)
{
    std::function<core::Task<void>()> work = [document = std::move(document), percent, done = std::move(done)] {
        return opacityApply(document, float(percent / 100), done);
    };
    LayersUI::run(context, std::move(work));
}

double opacityPercentClamp(double value, double fallback)
{
    if (std::isnan(value)) return fallback;
    return std::clamp(value, 0.0, 100.0);
}

} // namespace

// ---------------------------------------------------------------- readout

OpacityReadout::OpacityReadout() : lastShown_(-std::numeric_limits<double>::infinity()) {}

OpacityReadout::~OpacityReadout()
{
    *alive_ = false;
}

double OpacityReadout::now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double OpacityReadout::displayValue(const core::LayerViewModel* layer)
{
    double d = layer ? double(layer->opacity()) * 100 : 100;
    if (std::isnan(d)) d = 100;
    d = std::clamp(d, 0.0, 100.0);
    // Ties go to the even neighbour: 37.5 shows 38, 62.5 shows 62.
    return std::nearbyint(d);
}

void OpacityReadout::bind(std::shared_ptr<core::LayerViewModel> layer)
{
    ++token_;
    watch_.cancel();
    layer_ = layer;
    lastShown_ = -std::numeric_limits<double>::infinity();
    publishNow();
    if (layer) {
        const std::uint64_t token = token_;
        watch_ = layer->opacityProperty().observe([this, token] { changed(token); });
    }
}

void OpacityReadout::changed(std::uint64_t token)
{
    if (token != token_) return;
    const double remaining = lastShown_ + interval - now();
    if (remaining <= 0) {
        publishNow();
        return;
    }
    const auto layer = layer_.lock();
    if (displayValue(layer.get()) == percent_) return;
    dirty_ = true;
    if (trailingScheduled_) return;
    trailingScheduled_ = true;
    const int delay = int(std::ceil((remaining + 1.0 / 60) * 1000));
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(delay, [this, alive, token] {
        if (!alive.lock()) return;
        trailingScheduled_ = false;
        if (token_ == token && dirty_) publishNow();
    });
}

void OpacityReadout::publishNow()
{
    dirty_ = false;
    const auto layer = layer_.lock();
    const double d = displayValue(layer.get());
    if (d == percent_) return;
    percent_ = d;
    lastShown_ = now();
    if (onChange) onChange();
}

// ---------------------------------------------------------------- value field

OpacityValueField::OpacityValueField(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                                     QWidget* parent)
    : QWidget(parent), context_(context), document_(std::move(document))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = opacityText("layers.a11y.layerOpacity", "Layer Opacity");
    ui::DoubleBinding binding{[this] { return shownValue(); }, [this](double value) { commit(value, readout_.percent()); }};
    field_ = new ui::NumberField(title, std::move(binding), ui::DoubleRange{0, 100}, 1, 0, 0, QStringLiteral("%"), 44,
                                 false, false, std::nullopt, false, this);
    field_->setAccessibleDescription(opacityText("layers.a11y.opacityLayerInput", "Opacity Layer"));
    layout->addWidget(field_);
    readout_.onChange = [this] { render(); };
}

OpacityValueField::~OpacityValueField()
{
    *alive_ = false;
}

double OpacityValueField::shownValue() const
{
    return pending_ ? *pending_ : readout_.percent();
}

void OpacityValueField::setLayer(std::shared_ptr<core::LayerViewModel> layer)
{
    if (bound_ && layer == layer_) return;
    bound_ = true;
    layer_ = std::move(layer);
    pending_.reset();
    readout_.bind(layer_);
    render();
}

void OpacityValueField::render()
{
    LayersPanelProbe::noteBody(LayersPanelProbe::Body::opacityValue, document_.get());
    field_->valueChanged();
}

void OpacityValueField::commit(double value, double model)
{
    const double v = std::isnan(value) ? (pending_ ? *pending_ : model) : std::clamp(value, 0.0, 100.0);
    pending_ = v;
    render();
    const std::weak_ptr<bool> alive = alive_;
    opacityRun(context_, document_, v, [this, alive, v] {
        if (!alive.lock()) return;
        if (pending_ && *pending_ == v) {
            pending_.reset();
            render();
        }
    });
}

// ---------------------------------------------------------------- slider

OpacitySliderPopover::OpacitySliderPopover(core::PanelContext& context,
                                           std::shared_ptr<core::DocumentSession> document,
                                           std::shared_ptr<core::LayerViewModel> layer, QWidget* parent)
    : QFrame(parent, Qt::Popup), context_(context), document_(std::move(document)), layer_(std::move(layer))
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 10000);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setFixedWidth(180);
    slider_->setSingleStep(100);
    slider_->setPageStep(1000);
    slider_->setAccessibleName(opacityText("layers.a11y.layerOpacity", "Layer Opacity"));
    layout->addWidget(slider_);
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragBegan(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { dragEnded(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { changed(value / 100.0); });
    if (layer_)
        watch_ = layer_->opacityProperty().observe([this] {
            if (!scrubber_) showPosition();
        });
    showPosition();
}

OpacitySliderPopover::~OpacitySliderPopover()
{
    *alive_ = false;
    // A drag cut off by the slider's end keeps what it shows, as one step.
    if (scrubber_) scrubber_->commit();
}

double OpacitySliderPopover::position() const
{
    double value = pending_ ? *pending_ : (layer_ ? double(layer_->opacity()) * 100 : 100);
    return opacityPercentClamp(value, 100);
}

void OpacitySliderPopover::showPosition()
{
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(position() * 100)));
}

void OpacitySliderPopover::dragBegan()
{
    if (scrubber_) scrubber_->commit();
    scrubber_ = std::make_unique<OpacityScrubber>(document_);
}

void OpacitySliderPopover::dragEnded()
{
    if (!scrubber_) return;
    scrubber_->commit();
    scrubber_.reset();
    showPosition();
}

void OpacitySliderPopover::changed(double percent)
{
    const double v = opacityPercentClamp(percent, position());
    if (scrubber_) {
        scrubber_->update(float(v / 100));
        return;
    }
    pending_ = v;
    const std::weak_ptr<bool> alive = alive_;
    opacityRun(context_, document_, v, [this, alive, v] {
        if (!alive.lock()) return;
        if (pending_ && *pending_ == v) {
            pending_.reset();
            showPosition();
        }
    });
}

void OpacitySliderPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    dragEnded();
    if (onClosed) onClosed();
}

// ---------------------------------------------------------------- control

OpacityControl::OpacityControl(core::PanelContext& context, std::shared_ptr<core::DocumentSession> document,
                               QWidget* parent)
    : QWidget(parent), context_(context), document_(std::move(document))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    label_ = new QLabel(opacityText("layers.opacity.label", "Opacity:"), this);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_->setCursor(Qt::SizeHorCursor);
    label_->installEventFilter(this);
    row->addWidget(label_);
    value_ = new OpacityValueField(context_, document_, this);
    row->addWidget(value_);
    sliderButton_ = new QToolButton(this);
    sliderButton_->setAutoRaise(true);
    sliderButton_->setIcon(ui::symbolImage("chevron.down", 12));
    sliderButton_->setMinimumSize(24, 24);
    const QString sliderTitle = opacityText("layers.opacity.slider", "Opacity Slider");
    sliderButton_->setToolTip(sliderTitle);
    sliderButton_->setAccessibleName(sliderTitle);
    connect(sliderButton_, &QToolButton::clicked, this, [this] { toggleSlider(); });
    row->addWidget(sliderButton_);
    evaluate();
}

OpacityControl::~OpacityControl()
{
    // A label drag cut off by the control's end keeps what it shows, as one step.
    if (scrubber_) scrubber_->commit();
    if (popover_) {
        popover_->onClosed = nullptr;
        delete popover_;
    }
}

void OpacityControl::evaluate()
{
    LayersPanelProbe::noteBody(LayersPanelProbe::Body::opacityControl, document_.get());
}

void OpacityControl::setLayer(std::shared_ptr<core::LayerViewModel> layer)
{
    layer_ = std::move(layer);
    evaluate();
    value_->setLayer(layer_);
    if (popover_) popover_->close();
}

bool OpacityControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != label_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !isEnabled()) break;
        pressAt_ = mouse->position();
        return true;
    }
    case QEvent::MouseMove:
        if (!pressAt_) break;
        scrubChanged(static_cast<QMouseEvent*>(event)->position() - *pressAt_);
        return true;
    case QEvent::MouseButtonRelease:
        if (!pressAt_) break;
        pressAt_.reset();
        scrubEnded();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void OpacityControl::scrubChanged(QPointF translation)
{
    if (!scrubber_) {
        if (std::hypot(translation.x(), translation.y()) < 2) return;
        scrubber_ = std::make_unique<OpacityScrubber>(document_);
    }
    double value = double(scrubber_->startValue()) + translation.x() / 200;
    value = std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
    scrubber_->update(float(value));
}

void OpacityControl::scrubEnded()
{
    if (!scrubber_) return;
    scrubber_->commit();
    scrubber_.reset();
}

void OpacityControl::toggleSlider()
{
    if (popover_) {
        popover_->close();
        return;
    }
    popover_ = new OpacitySliderPopover(context_, document_, layer_, this);
    popover_->onClosed = [this] {
        if (!popover_) return;
        popover_->deleteLater();
        popover_ = nullptr;
    };
    popover_->adjustSize();
    const QPoint anchor = sliderButton_->mapToGlobal(QPoint(sliderButton_->width() / 2, 0));
    popover_->move(anchor - QPoint(popover_->width() / 2, popover_->height()));
    popover_->show();
}

} // namespace tavrin::layers
