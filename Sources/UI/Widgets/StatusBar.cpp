#include "UI/Widgets/StatusBar.h"

#include "Core/Jobs/Jobs.h"
#include "Core/Storage/Tiles.h"
#include "UI/Widgets/DesignTokens.h"
#include "UI/Widgets/Internal/UIText.h"
#include "UI/Widgets/NumberFieldLogic.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace tavrin::ui {

namespace {

/// A number in the current locale with 0 to 2 fraction digits and the locale's grouping.
QString groupedNumber(double value)
{
    QLocale locale;
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit())) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

QString trimmedBlanks(QString text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) text.chop(1);
    return text;
}

void colour(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

StatusBar::StatusBar(StatusBarModels& models, core::JobCenter& jobs, QWidget* parent)
    : QWidget(parent), models_(models), jobs_(jobs)
{
    setFixedHeight(barHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesignTokens::nsColor("surface.chrome"));
    palette.setColor(QPalette::WindowText, DesignTokens::nsColor("text.secondary"));
    setPalette(palette);
    QFont small = font();
    small.setPointSizeF(10);
    setFont(small);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(14);

    const QFont digits = [&] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(10);
        return fixed;
    }();
    zoomField_ = new QLineEdit(this);
    zoomField_->setFont(digits);
    // Wide enough for the longest zoom the field shows ("3,200 %", "147.22 %"),
    // and never narrower than 64 points.
    const int widest = zoomField_->fontMetrics().horizontalAdvance(format(88.8888));
    zoomField_->setFixedWidth(std::max(64, widest + 14));
    zoomField_->setAccessibleName(internal::uiText("ui.status.zoom"));
    zoomField_->setToolTip(internal::uiText("ui.status.zoom"));
    connect(zoomField_, &QLineEdit::returnPressed, this, [this] {
        applyZoom();
        if (onEditingDone) onEditingDone();
    });
    zoomField_->installEventFilter(this);
    row->addWidget(zoomField_);

    size_ = new QLabel(this);
    row->addWidget(size_);
    pointer_ = new QLabel(this);
    pointer_->setFont(digits);
    row->addWidget(pointer_);
    bitDepth_ = new QLabel(internal::uiText("ui.status.bitDepth", "16-bit floating point"), this);
    colour(bitDepth_, DesignTokens::nsColor("text.tertiary"));
    row->addWidget(bitDepth_);
    row->addStretch(1);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0); // indeterminate
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(32, 10);
    row->addWidget(spinner_);
    jobsLabel_ = new QLabel(this);
    row->addWidget(jobsLabel_);
    memory_ = new QLabel(this);
    colour(memory_, DesignTokens::nsColor("text.tertiary"));
    row->addWidget(memory_);
    // A job that starts, reports or ends changes the count, whatever else happens.
    jobsObserver_ = jobs_.observe([this] { refresh(); });
    refresh();
}

QString StatusBar::format(double zoom)
{
    return groupedNumber(zoom * 100) + QStringLiteral(" %");
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape leaves the field without applying it; the typed text stays until
    // the next zoom change.
    if (watched == zoomField_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (onEditingDone) onEditingDone();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StatusBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    zoomChanged();
    refresh();
}

void StatusBar::zoomChanged()
{
    zoomField_->setText(format(models_.zoom()));
}

void StatusBar::applyZoom()
{
    QString text = zoomField_->text();
    text.remove(u'%');
    text = trimmedBlanks(text);
    const auto value = NumberFieldLogic::parse(text, NumberFieldLogic::format(2, 0));
    if (value && !std::isnan(*value)) models_.setZoom(*value / 100.0);
    zoomField_->setText(format(models_.zoom()));
}

QString StatusBar::sizeText() const
{
    const core::CanvasInfo canvas = models_.canvas();
    return QStringLiteral("%1 \u00D7 %2 px \u00B7 %3 ppi")
        .arg(canvas.size.width)
        .arg(canvas.size.height)
        .arg(groupedNumber(canvas.dpi));
}

QString StatusBar::pointerText() const
{
    const auto location = models_.documentLocation();
    if (!location) return {};
    const auto x = static_cast<long long>(std::floor(location->x));
    const auto y = static_cast<long long>(std::floor(location->y));
    return QStringLiteral("X %1  Y %2 px").arg(x).arg(y);
}

bool StatusBar::pointerShown() const
{
    return !pointer_->isHidden();
}

QString StatusBar::jobsText() const
{
    const auto active = static_cast<long long>(jobs_.activeJobs().size());
    if (active == 0) return {};
    return internal::uiFormat("ui.status.jobs", "AI: %lld tasks", {active});
}

bool StatusBar::jobsShown() const
{
    return !jobsLabel_->isHidden();
}

QString StatusBar::memoryText() const
{
    return QLocale().formattedDataSize(core::TileAllocator::residentBytes(), 1, QLocale::DataSizeTraditionalFormat);
}

void StatusBar::refresh()
{
    size_->setText(sizeText());
    const QString pointer = pointerText();
    pointer_->setText(pointer);
    pointer_->setHidden(pointer.isEmpty());
    const QString jobs = jobsText();
    jobsLabel_->setText(jobs);
    jobsLabel_->setHidden(jobs.isEmpty());
    spinner_->setHidden(jobs.isEmpty());
    memory_->setText(memoryText());
}

} // namespace tavrin::ui
