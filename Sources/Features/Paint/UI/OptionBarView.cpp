#include "Features/Paint/UI/OptionBarView.h"

#include "Features/Paint/PaintStrings.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

namespace tavrin::paint {

namespace {

QString optionBarText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

} // namespace

// ------------------------------------------------------------ toggle

OptionToggleButton::OptionToggleButton(QWidget* parent) : QToolButton(parent)
{
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(14, 14));
    setFont(ui::OptionControls::smallFont());
    showOn(false);
}

void OptionToggleButton::showOn(bool on)
{
    setChecked(on);
    setAccessibleDescription(spokenValue(on));
    setProperty("accessibilityValue", spokenValue(on));
    update();
}

QString OptionToggleButton::spokenValue(bool on)
{
    return on ? optionBarText("paint.option.toggle.on", "on") : optionBarText("paint.option.toggle.off", "off");
}

void OptionToggleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    fill.setAlphaF(isChecked() ? 0.2f : 0.1f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(path, fill);
    const QIcon::Mode mode = isEnabled() ? (isChecked() ? QIcon::Selected : QIcon::Normal) : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode, QIcon::On);
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), pixmap);
}

// ------------------------------------------------------------ bar

OptionBarBase::OptionBarBase(std::function<void()> focusCanvas) : ui::OptionRowView(10), focusCanvas_(std::move(focusCanvas))
{
    setFont(ui::OptionControls::smallFont());
}

QWidget* OptionBarBase::present(QWidget* content, QWidget* anchor)
{
    if (!content) return nullptr;
    content->setParent(anchor ? anchor->window() : nullptr, Qt::Popup);
    content->setAttribute(Qt::WA_DeleteOnClose);
    content->adjustSize();
    if (anchor) {
        // Below the anchor, moved back onto the screen when it would leave it.
        QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
        if (const QScreen* screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - content->width())));
            if (at.y() + content->height() > area.bottom())
                at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - content->height());
        }
        content->move(at);
    }
    content->show();
    return content;
}

QWidget* OptionBarBase::present(QWidget* view, int width, QWidget* anchor)
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(view);
    container->setFixedWidth(width + 24);
    return present(container, anchor);
}

ui::OptionRowView* OptionBarBase::row(const std::vector<QWidget*>& views, const std::vector<std::pair<QWidget*, int>>& widths,
                                      const std::vector<std::pair<QWidget*, QSize>>& sizes)
{
    auto* r = new ui::OptionRowView(4);
    for (QWidget* v : views) r->addView(v);
    for (const auto& [v, w] : widths) r->fixedWidths[v] = w;
    for (const auto& [v, s] : sizes) r->fixedSizes[v] = s;
    return r;
}

void OptionBarBase::relayoutIfChanged(QSize before)
{
    const QSize after = measuredSize();
    if (after == before) return;
    updateGeometry();
    if (!layout()) resize(after);
    layoutViews();
    if (QWidget* parent = parentWidget()) {
        parent->updateGeometry();
        QCoreApplication::postEvent(parent, new QEvent(QEvent::LayoutRequest));
    }
}

// ------------------------------------------------------------ shared parts

namespace OptionBarParts {

QIcon symbol(const std::string& name) { return ui::SystemSymbols::icon(name); }

QToolButton* symbolButton(const std::string& name, const QString& text)
{
    auto* b = new QToolButton;
    b->setIcon(symbol(name));
    b->setIconSize(QSize(12, 12));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setToolTip(text);
    b->setFont(ui::OptionControls::smallFont());
    ui::OptionControls::axLabel(b, text);
    return b;
}

double percentFromSlider(double sliderPercent, ui::DoubleRange range)
{
    return std::min(std::max(std::round(sliderPercent), range.lower), range.upper) / 100;
}

QSlider* percentSlider(double percent, ui::DoubleRange range, const QString& accessibilityName)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(int(std::lround(range.lower * 10)), int(std::lround(range.upper * 10)));
    s->setTracking(true);
    s->setFont(ui::OptionControls::smallFont());
    setSliderPercent(s, percent);
    ui::OptionControls::axLabel(s, accessibilityName);
    return s;
}

double sliderPercent(const QSlider* slider) { return slider ? slider->value() / 10.0 : 0; }

void setSliderPercent(QSlider* slider, double percent)
{
    if (!slider || !std::isfinite(percent)) return;
    const QSignalBlocker blocker(slider);
    slider->setValue(int(std::lround(percent * 10)));
}

QString sliderLabel(const QString& name)
{
    QString format = optionBarText("paint.option.slider", "%@ Slider");
    return format.replace(QStringLiteral("%@"), name);
}

QString resetText() { return optionBarText("paint.option.reset", "Reset Tool"); }

} // namespace OptionBarParts

// ------------------------------------------------------------ segments

SegmentControl::SegmentControl(const std::vector<std::pair<QString, QIcon>>& segments, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);  // so that no segment may be selected
    for (const auto& [title, image] : segments) {
        auto* b = new QToolButton;
        b->setCheckable(true);
        b->setIcon(image);
        b->setIconSize(QSize(18, 14));
        b->setToolTip(title);
        b->setAccessibleName(title);
        b->setAutoRaise(true);
        const int index = int(buttons_.size());
        group->addButton(b, index);
        layout->addWidget(b);
        buttons_.push_back(b);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        setSelectedSegment(index);
        if (onSelect) onSelect(index);
    });
}

int SegmentControl::selectedSegment() const
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return int(i);
    return -1;
}

void SegmentControl::setSelectedSegment(int index)
{
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(int(i) == index);
}

QAbstractButton* SegmentControl::segment(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[std::size_t(index)] : nullptr;
}

// ------------------------------------------------------------ stepper

StepperControl::StepperControl(ui::DoubleRange range, QWidget* parent)
    : QWidget(parent), range_(ui::NumberFieldLogic::sanitized(range)), value_(range_.lower)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton;
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton;
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRaise(true);
        b->setFixedSize(14, 10);
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { stepUp(); });
    connect(down, &QToolButton::clicked, this, [this] { stepDown(); });
}

void StepperControl::setValue(double value) { value_ = ui::NumberFieldLogic::clamp(value, range_, range_.lower); }
void StepperControl::stepUp() { stepBy(1); }
void StepperControl::stepDown() { stepBy(-1); }
QSize StepperControl::sizeHint() const { return {14, 20}; }

void StepperControl::stepBy(double delta)
{
    value_ = std::clamp(value_ + delta, range_.lower, range_.upper);
    if (onChange) onChange(value_);
}

} // namespace tavrin::paint
