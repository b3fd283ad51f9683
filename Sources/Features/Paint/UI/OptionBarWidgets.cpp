#include "Features/Paint/UI/OptionBarWidgets.h"

#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/UI/BrushPicker.h"
#include "Features/Paint/UI/PatternPicker.h"
#include "UI/Widgets/NumberField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace tavrin::paint {

using core::LayerBlendMode;

namespace {

constexpr int logSizeSteps = 10000;

QString widgetText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

} // namespace

// ------------------------------------------------------------ formatting

namespace PaintFormat {

QString pixels(double size)
{
    const double r = std::isfinite(size) ? std::round(size) : 0;
    const double limited = std::clamp(r, -9.0e15, 9.0e15);
    return QLocale().toString(qint64(limited)) + QChar(0x00A0) + QStringLiteral("px");
}

QString percent(double fraction)
{
    const double r = std::isfinite(fraction) ? std::round(fraction * 100) : 0;
    const QLocale locale;
    return locale.toString(qint64(std::clamp(r, -9.0e15, 9.0e15))) + locale.percent();
}

} // namespace PaintFormat

// ------------------------------------------------------------ blend-mode groups

namespace BlendModeGroups {

int category(LayerBlendMode mode)
{
    switch (mode) {
    case LayerBlendMode::normal:
    case LayerBlendMode::dissolve:
    case LayerBlendMode::passThrough:
        return 0;
    case LayerBlendMode::darken:
    case LayerBlendMode::multiply:
    case LayerBlendMode::colorBurn:
    case LayerBlendMode::linearBurn:
    case LayerBlendMode::darkerColor:
        return 1;
    case LayerBlendMode::lighten:
    case LayerBlendMode::screen:
    case LayerBlendMode::colorDodge:
    case LayerBlendMode::linearDodge:
    case LayerBlendMode::lighterColor:
        return 2;
    case LayerBlendMode::overlay:
    case LayerBlendMode::softLight:
    case LayerBlendMode::hardLight:
    case LayerBlendMode::vividLight:
    case LayerBlendMode::linearLight:
    case LayerBlendMode::pinLight:
    case LayerBlendMode::hardMix:
        return 3;
    case LayerBlendMode::difference:
    case LayerBlendMode::exclusion:
    case LayerBlendMode::subtract:
    case LayerBlendMode::divide:
        return 4;
    default:
        return 5;
    }
}

const std::vector<std::vector<LayerBlendMode>>& groups()
{
    static const std::vector<std::vector<LayerBlendMode>> all = [] {
        std::vector<std::vector<LayerBlendMode>> result;
        int last = -1;
        for (LayerBlendMode m : BrushPaintMode::toolBlendModes()) {
            const int c = category(m);
            if (result.empty() || c != last) result.emplace_back();
            result.back().push_back(m);
            last = c;
        }
        return result;
    }();
    return all;
}

std::vector<std::vector<MenuItem<LayerBlendMode>>> titled()
{
    std::vector<std::vector<MenuItem<LayerBlendMode>>> result;
    for (const auto& group : groups()) {
        auto& items = result.emplace_back();
        for (LayerBlendMode m : group) items.push_back({m, QString::fromStdString(core::title(m).resolved())});
    }
    return result;
}

} // namespace BlendModeGroups

// ------------------------------------------------------------ gradient icons

namespace GradientIcons {

void draw(GradientKind kind, QPainter& p, const QRectF& rect)
{
    const QPointF mid = rect.center();
    switch (kind) {
    case GradientKind::linear: {
        QLinearGradient g(QPointF(rect.left(), mid.y()), QPointF(rect.right(), mid.y()));
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::white);
        g.setSpread(QGradient::PadSpread);
        p.fillRect(rect, g);
        break;
    }
    case GradientKind::radial: {
        QRadialGradient g(mid, rect.width() / 2);
        g.setColorAt(0, Qt::black);
        g.setColorAt(1, Qt::white);
        p.fillRect(rect, g);
        break;
    }
    case GradientKind::angle: {
        // The picture is drawn with y up, so angles grow counter-clockwise on screen.
        p.save();
        p.translate(0, rect.top() + rect.bottom());
        p.scale(1, -1);
        const double radius = std::hypot(rect.width(), rect.height());
        for (int i = 0; i < 48; ++i) {
            const double a0 = i / 48.0 * 2 * std::numbers::pi;
            const double a1 = (i + 1) / 48.0 * 2 * std::numbers::pi + 0.02;
            QPainterPath wedge(mid);
            wedge.lineTo(mid + QPointF(std::cos(a0), std::sin(a0)) * radius);
            wedge.lineTo(mid + QPointF(std::cos(a1), std::sin(a1)) * radius);
            wedge.closeSubpath();
            const int grey = int(std::lround(std::min(i / 47.0, 1.0) * 255));
            p.fillPath(wedge, QColor(grey, grey, grey));
        }
        p.restore();
        break;
    }
    case GradientKind::reflected: {
        QLinearGradient g(QPointF(rect.left(), mid.y()), QPointF(rect.right(), mid.y()));
        g.setColorAt(0, Qt::white);
        g.setColorAt(0.5, Qt::black);
        g.setColorAt(1, Qt::white);
        p.fillRect(rect, g);
        break;
    }
    case GradientKind::diamond: {
        p.fillRect(rect, Qt::white);
        for (int i = 0; i < 12; ++i) {
            const double d = std::max(rect.width(), rect.height()) / 2 * (1 - i / 12.0);
            QPainterPath diamond(QPointF(mid.x(), mid.y() + d));
            diamond.lineTo(mid.x() + d, mid.y());
            diamond.lineTo(mid.x(), mid.y() - d);
            diamond.lineTo(mid.x() - d, mid.y());
            diamond.closeSubpath();
            const int grey = int(std::lround(std::max(1 - (i + 1) / 12.0, 0.0) * 255));
            p.fillPath(diamond, QColor(grey, grey, grey));
        }
        break;
    }
    }
}

QImage picture(GradientKind kind, qreal devicePixelRatio)
{
    const QSize logical(18, 14);
    QImage image(logical * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inset = QRectF(QPointF(0, 0), QSizeF(logical)).adjusted(1, 1, -1, -1);
    QPainterPath frame;
    frame.addRoundedRect(inset, 2, 2);
    p.save();
    p.setClipPath(frame);
    draw(kind, p, inset);
    p.restore();
    p.setPen(QPen(QColor(128, 128, 128), 0.5));
    p.drawPath(frame);
    return image;
}

QIcon image(GradientKind kind)
{
    static std::map<GradientKind, QIcon> cache;
    if (auto found = cache.find(kind); found != cache.end()) return found->second;
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(picture(kind, 1)));
    icon.addPixmap(QPixmap::fromImage(picture(kind, 2)));
    cache.emplace(kind, icon);
    return icon;
}

} // namespace GradientIcons

// ------------------------------------------------------------ size field

LogSizeField::LogSizeField(std::function<double()> get, std::function<void(double)> set, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QString title = widgetText("paint.option.size", "Size");
    QLabel* label = ui::OptionControls::label(title);
    label->setMinimumWidth(60);
    layout->addWidget(label);
    slider_ = new QSlider(Qt::Horizontal);
    // Ten thousand steps over 0 … ln 5000, so that the right end is ln 5000 exactly.
    slider_->setRange(0, logSizeSteps);
    slider_->setAccessibleName(OptionBarParts::sliderLabel(title));
    layout->addWidget(slider_, 1);
    // An arrow key or an assistive increment steps the size as the bracket keys do.
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderSingleStepAdd && action != QAbstractSlider::SliderSingleStepSub) return;
        const double stepped = StrokeOptions::steppedSize(get_(), action == QAbstractSlider::SliderSingleStepAdd);
        set_(stepped);
        exactStep_ = true;
        slider_->setSliderPosition(int(std::lround(sliderValue(stepped) / sliderMaximum * logSizeSteps)));
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (std::exchange(exactStep_, false)) {
            field_->valueChanged();
            slider_->setAccessibleDescription(PaintFormat::pixels(get_()));
            return;
        }
        set_(sizeFromSlider(v * sliderMaximum / logSizeSteps));
        field_->valueChanged();
        slider_->setAccessibleDescription(PaintFormat::pixels(get_()));
    });
    field_ = new ui::NumberField(title, ui::DoubleBinding{get_, [this](double v) {
                                                              set_(sizeFromField(v));
                                                              const QSignalBlocker blocker(slider_);
                                                              slider_->setValue(int(std::lround(sliderValue(get_()) / sliderMaximum * logSizeSteps)));
                                                          }},
                                 ui::DoubleRange{1, maxSize}, 1, 0, 0, QStringLiteral("px"), 56, false, true,
                                 std::nullopt, true);
    layout->addWidget(field_);
    refresh();
}

double LogSizeField::sliderValue(double size) { return std::log(std::max(size, 1.0)); }
double LogSizeField::sizeFromSlider(double v) { return std::clamp(std::round(std::exp(v)), 1.0, maxSize); }
double LogSizeField::sizeFromField(double v)
{
    return std::isfinite(v) ? std::clamp(std::round(v), 1.0, maxSize) : 1.0;
}
double LogSizeField::sliderPosition() const { return slider_->value() * sliderMaximum / logSizeSteps; }
void LogSizeField::moveSlider(double v) { slider_->setValue(int(std::lround(v / sliderMaximum * logSizeSteps))); }

void LogSizeField::refresh()
{
    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(int(std::lround(std::min(sliderValue(get_()), sliderMaximum) / sliderMaximum * logSizeSteps)));
    }
    slider_->setAccessibleDescription(PaintFormat::pixels(get_()));
    field_->valueChanged();
}

// ------------------------------------------------------------ percent field

PercentField::PercentField(const QString& title, const std::optional<QString>& accessibilityTitle,
                           std::function<double()> get, std::function<void(double)> set,
                           std::optional<int> sliderWidth, int fieldWidth, bool showsTitle,
                           std::optional<int> titleWidth, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(titleWidth ? 8 : 4);
    const QString name = accessibilityTitle.value_or(title);
    if (showsTitle) {
        QLabel* label = ui::OptionControls::label(title);
        if (titleWidth) label->setMinimumWidth(*titleWidth);
        layout->addWidget(label);
    }
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setRange(0, 100);
    if (sliderWidth) slider_->setFixedWidth(*sliderWidth);
    slider_->setAccessibleName(OptionBarParts::sliderLabel(name));
    layout->addWidget(slider_, 1);
    connect(slider_, &QSlider::valueChanged, this, [this](int p) {
        set_(fromPercent(p));
        field_->valueChanged();
        slider_->setAccessibleDescription(PaintFormat::percent(get_()));
    });
    field_ = new ui::NumberField(title, ui::DoubleBinding{[this] { return percentView(get_()); },
                                                          [this](double p) {
                                                              set_(fromPercent(p));
                                                              const QSignalBlocker blocker(slider_);
                                                              slider_->setValue(int(percentView(get_())));
                                                          }},
                                 ui::DoubleRange{0, 100}, 1, 0, 0, QStringLiteral("%"), fieldWidth, false, true,
                                 accessibilityTitle, true);
    layout->addWidget(field_);
    refresh();
}

double PercentField::percentView(double value) { return std::round(value * 100); }

double PercentField::fromPercent(double percent)
{
    const double r = std::round(percent);
    if (!(r >= 0)) return 0;
    return std::min(r, 100.0) / 100;
}

double PercentField::accessibilityStep(double value, bool increment)
{
    return std::clamp(value + (increment ? 0.01 : -0.01), 0.0, 1.0);
}

void PercentField::refresh()
{
    {
        const QSignalBlocker blocker(slider_);
        slider_->setValue(int(std::clamp(percentView(get_()), 0.0, 100.0)));
    }
    slider_->setAccessibleDescription(PaintFormat::percent(get_()));
    field_->valueChanged();
}

// ------------------------------------------------------------ tip pop-over

BrushTipPopover::BrushTipPopover(ToolOptionsStore<StrokeOptions>& store, bool showsHardness, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    setFont(ui::OptionControls::smallFont());
    setFixedWidth(300);
    // The pop-over lives shorter than the tool that owns the store.
    ToolOptionsStore<StrokeOptions>* s = &store;
    size_ = new LogSizeField([s] { return s->value().size; },
                             [s](double v) { s->modify([v](StrokeOptions& o) { o.size = v; }); });
    layout->addWidget(size_);
    if (showsHardness) {
        hardness_ = new PercentField(widgetText("paint.option.hardness", "Hardness"), std::nullopt,
                                     [s] { return s->value().hardness; },
                                     [s](double v) { s->modify([v](StrokeOptions& o) { o.hardness = v; }); },
                                     std::nullopt, 56, true, 60);
        layout->addWidget(hardness_);
    }
    subscription_ = store.property().observe([this] {
        size_->refresh();
        if (hardness_) hardness_->refresh();
    });
}

// ------------------------------------------------------------ tip button

namespace BrushTipButton {

BrushTipPopover* popover(OptionBarView<StrokeOptions>& bar, bool hardness,
                         const std::function<bool(const StrokeOptions&)>& brushLike)
{
    if (!bar.store()) return nullptr;
    const bool showsHardness = hardness && (!brushLike || brushLike(bar.value()));
    return new BrushTipPopover(*bar.store(), showsHardness);
}

QToolButton* add(OptionBarView<StrokeOptions>& bar, bool hardness, std::function<bool(const StrokeOptions&)> brushLike,
                 bool library, std::function<void()> onImport)
{
    const QString text = widgetText("paint.option.brushPopover", "Brush Settings");
    auto* button = new QToolButton;
    const QIcon icon = OptionBarParts::symbol("circle.fill");
    button->setIcon(icon);
    button->setIconSize(QSize(12, 12));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(ui::OptionControls::smallDigitFont());
    ui::OptionControls::axLabel(button, text);
    QPointer<OptionBarView<StrokeOptions>> weakBar(&bar);
    QPointer<QToolButton> weakButton(button);
    QObject::connect(button, &QToolButton::clicked, &bar, [weakBar, weakButton, hardness, brushLike, library, onImport] {
        if (!weakBar || !weakButton) return;
        if (library) {
            // Tools of the brush library choose their tip in the brush picker.
            if (ToolOptionsStore<StrokeOptions>* store = weakBar->store()) {
                const bool showsHardness = hardness && (!brushLike || brushLike(weakBar->value()));
                OptionBarBase::present(new BrushPicker(*store, showsHardness, onImport), weakButton);
            }
            return;
        }
        if (BrushTipPopover* content = popover(*weakBar, hardness, brushLike))
            OptionBarBase::present(content, weakButton);
    });
    const QString title = PaintFormat::pixels(bar.value().size);
    button->setText(title);
    button->setAccessibleDescription(title);
    bar.add(button, ui::ControlMetrics::imageButton(title, icon), {}, [weakBar, weakButton, icon](const StrokeOptions& v) {
        if (!weakButton) return;
        const QString now = PaintFormat::pixels(v.size);
        if (now == weakButton->text()) return;
        weakButton->setText(now);
        weakButton->setAccessibleDescription(now);
        if (weakBar) weakBar->fixedSizes[weakButton] = ui::ControlMetrics::imageButton(now, icon);
    });
    return button;
}

} // namespace BrushTipButton

// ------------------------------------------------------------ fill source button

namespace PatternFillButton {

QString title(const BucketOptions& options)
{
    if (!options.pattern) return widgetText("paint.bucket.foreground", "Foreground Color");
    if (auto found = PatternCatalog::shared().resolve(options.pattern))
        return QString::fromStdString(core::PatternLibrary::displayName(found->second.name));
    return widgetText("paint.bucket.patternMissing", "Pattern missing");
}

QToolButton* add(OptionBarView<BucketOptions>& bar)
{
    const QString text = widgetText("paint.option.fillWith", "Fill With");
    auto* button = new QToolButton;
    const QIcon icon = OptionBarParts::symbol("drop.halffull");
    button->setIcon(icon);
    button->setIconSize(QSize(12, 12));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ui::OptionControls::axLabel(button, text);
    QPointer<OptionBarView<BucketOptions>> weakBar(&bar);
    QPointer<QToolButton> weakButton(button);
    QObject::connect(button, &QToolButton::clicked, &bar, [weakBar, weakButton] {
        if (!weakBar || !weakButton) return;
        if (ToolOptionsStore<BucketOptions>* store = weakBar->store())
            OptionBarBase::present(new BucketPatternPopover(*store), weakButton);
    });
    const QString first = title(bar.value());
    button->setText(first);
    button->setAccessibleDescription(first);
    bar.add(button, ui::ControlMetrics::imageButton(first, icon), {}, [weakBar, weakButton, icon](const BucketOptions& v) {
        if (!weakButton) return;
        const QString now = title(v);
        if (now == weakButton->text()) return;
        weakButton->setText(now);
        weakButton->setAccessibleDescription(now);
        if (weakBar) weakBar->fixedSizes[weakButton] = ui::ControlMetrics::imageButton(now, icon);
    });
    return button;
}

} // namespace PatternFillButton

// ------------------------------------------------------------ blend-mode picker

BlendModePicker::BlendModePicker(std::function<LayerBlendMode()> get, std::function<void(LayerBlendMode)> set,
                                 QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString title = widgetText("paint.option.mode", "Mode");
    layout->addWidget(ui::OptionControls::label(title));
    box_ = new QComboBox;
    box_->setAccessibleName(title);
    fillItems(*box_);
    layout->addWidget(box_);
    connect(box_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QVariant data = box_->itemData(index);
        if (data.isValid()) set_(LayerBlendMode(data.toInt()));
    });
    refresh();
}

void BlendModePicker::fillItems(QComboBox& box)
{
    bool first = true;
    for (const auto& group : BlendModeGroups::titled()) {
        if (!first) box.insertSeparator(box.count());
        first = false;
        for (const auto& item : group) box.addItem(item.title, int(item.value));
    }
}

void BlendModePicker::refresh()
{
    const int index = box_->findData(int(get_()));
    if (index >= 0) box_->setCurrentIndex(index);
}

} // namespace tavrin::paint
