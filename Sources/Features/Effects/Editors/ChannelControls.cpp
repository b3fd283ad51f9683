#include "Features/Effects/Editors/ChannelControls.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Features/Effects/Editors/EffectsSource.h"
#include "Features/Effects/EffectsPackage/EffectsStrings.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace tavrin::effects {

// ---------------------------------------------------------------- channel picker

ChannelPicker::ChannelPicker(std::function<ToneChannel()> get, std::function<void(ToneChannel)> set, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)), popUp_(new QComboBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QString name = QString::fromStdString(EffectsStrings::s("effects.channel", "Channel"));
    auto* label = new QLabel(name, this);
    // The pop-up carries the same name, so the label is not read twice.
    label->setAccessibleName(QString());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    for (ToneChannel channel : allToneChannels) popUp_->addItem(QString::fromStdString(title(channel).resolved()));
    popUp_->setAccessibleName(name);
    popUp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(popUp_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(popUp_, &QComboBox::activated, this, &ChannelPicker::changed);
    refresh();
}

void ChannelPicker::refresh()
{
    const ToneChannel bound = get_ ? get_() : ToneChannel::rgb;
    const auto found = std::find(allToneChannels.begin(), allToneChannels.end(), bound);
    const int index = found == allToneChannels.end() ? 0 : int(found - allToneChannels.begin());
    if (popUp_->currentIndex() == index) return;
    const QSignalBlocker block(popUp_);
    popUp_->setCurrentIndex(index);
}

void ChannelPicker::changed(int index)
{
    if (index < 0 || index >= int(allToneChannels.size()) || !get_ || !set_) return;
    const ToneChannel chosen = allToneChannels[std::size_t(index)];
    if (get_() != chosen) set_(chosen);
}

// ---------------------------------------------------------------- channel histogram

ChannelHistogramView::ChannelHistogramView(QWidget* parent) : QWidget(parent), tint_(palette().color(QPalette::Text))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChannelHistogramView::setBins(std::optional<Bins> bins)
{
    bins_ = std::move(bins);
    update();
}

void ChannelHistogramView::setMarkers(std::vector<double> markers)
{
    markers_ = std::move(markers);
    update();
}

void ChannelHistogramView::setTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

std::vector<QPointF> ChannelHistogramView::silhouette(std::span<const std::uint64_t> bins, double w, double h)
{
    const std::size_t n = bins.size();
    if (n < 2) return {};
    std::uint64_t peak = 1;
    for (std::size_t i = 1; i + 1 < n; ++i) peak = std::max(peak, bins[i]);
    std::vector<QPointF> points;
    points.reserve(n + 2);
    points.emplace_back(0.0, h);
    for (std::size_t i = 0; i < n; ++i) {
        const double share = std::min(double(bins[i]) / double(peak), 1.0);
        points.emplace_back(w * double(i) / double(n - 1), h * (1.0 - share));
    }
    points.emplace_back(w, h);
    return points;
}

double ChannelHistogramView::markerX(double marker, double w)
{
    // A position that is not a number has no side to go to; it is drawn at the left edge.
    const double at = marker == marker ? std::clamp(marker, 0.0, 1.0) : 0.0;
    return w * at;
}

void ChannelHistogramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    QColor background = palette().color(QPalette::PlaceholderText);
    background.setAlphaF(0.08f);
    painter.fillRect(rect(), background);
    if (bins_) {
        const std::vector<QPointF> points = silhouette(*bins_, w, h);
        if (!points.empty()) {
            QPainterPath path;
            path.moveTo(points.front());
            for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
            path.setFillRule(Qt::WindingFill);
            QColor fill = tint_;
            fill.setAlphaF(0.45f);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path, fill);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    for (double marker : markers_) {
        const double x = markerX(marker, w);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
}

// ---------------------------------------------------------------- histogram fetch

namespace {

core::Task<void> channelControlsFetch(std::shared_ptr<core::EditorContext> context, QPointer<QWidget> owner,
                                      std::function<void(std::optional<core::Histogram>)> deliver)
{
    core::DocumentEditing* document = context->document();
    const core::CompositeSource source =
        document ? EffectsSource::source(document->state()) : core::CompositeSource::visible();
    std::optional<core::Histogram> histogram = co_await context->histogram(source);
    // The editor may have been closed while the histogram was measured.
    if (!owner) co_return;
    deliver(std::move(histogram));
}

class ChannelControlsShowWatcher final : public QObject {
public:
    ChannelControlsShowWatcher(QWidget* owner, std::shared_ptr<core::EditorContext> context,
                               std::function<void(std::optional<core::Histogram>)> deliver)
        : QObject(owner), owner_(owner), context_(std::move(context)), deliver_(std::move(deliver))
    {
        owner->installEventFilter(this);
        if (owner->isVisible()) start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == owner_ && event->type() == QEvent::Show) start();
        return false;
    }

private:
    void start() { core::startOnMain(channelControlsFetch(context_, owner_, deliver_)); }

    QPointer<QWidget> owner_;
    std::shared_ptr<core::EditorContext> context_;
    std::function<void(std::optional<core::Histogram>)> deliver_;
};

} // namespace

void fetchHistogramOnShow(QWidget* owner, std::shared_ptr<core::EditorContext> context,
                          std::function<void(std::optional<core::Histogram>)> deliver)
{
    if (!owner || !context || !deliver) return;
    new ChannelControlsShowWatcher(owner, std::move(context), std::move(deliver));
}

} // namespace tavrin::effects
