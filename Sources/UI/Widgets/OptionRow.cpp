#include "UI/Widgets/OptionRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>

#include <cmath>
#include <map>
#include <string>

namespace tavrin::ui {

// ------------------------------------------------------------ fonts and labels

namespace OptionControls {

QFont smallFont()
{
    // The small control size of option bars: two points below the system font,
    // never below 8 points.
    QFont font = QApplication::font();
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(std::max(8.0, size - 1.5));
    return font;
}

QFont smallDigitFont()
{
    QFont font = smallFont();
    // Qt 6.4 offers no tabular-figures switch; the UI fonts of this desktop
    // (DejaVu, Liberation, Cantarell) already draw digits of equal width.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QLabel* label(const QString& text)
{
    auto* l = new QLabel(text);
    l->setFont(smallFont());
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setWordWrap(false);
    l->setAccessibleName(QString());
    l->setProperty("accessibilityHidden", true);
    return l;
}

void axLabel(QWidget* control, const QString& label, const QStringList& inputs)
{
    if (!control) return;
    control->setAccessibleName(label);
    if (!inputs.isEmpty()) control->setProperty("accessibilityInputLabels", inputs);
}

} // namespace OptionControls

// ------------------------------------------------------------ control metrics

namespace ControlMetrics {

namespace {

std::map<std::string, Calibration, std::less<>>& calibrations()
{
    static std::map<std::string, Calibration, std::less<>> table;
    return table;
}

int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

Calibration calibrated(std::string_view kind, const std::function<Calibration()>& measure)
{
    auto& table = calibrations();
    if (auto found = table.find(kind); found != table.end()) return found->second;
    const Calibration c = measure();
    table.emplace(std::string(kind), c);
    return c;
}

} // namespace

QSize popup(const QStringList& titles)
{
    const Calibration c = calibrated("popup", [] {
        QComboBox box;
        box.setFont(OptionControls::smallFont());
        box.addItem(QStringLiteral("Normal"));
        const QSize hint = box.sizeHint();
        return Calibration{std::max(0, hint.width() - textWidth(box.font(), QStringLiteral("Normal"))),
                           hint.height()};
    });
    int widest = 0;
    const QFont font = OptionControls::smallFont();
    for (const QString& t : titles) widest = std::max(widest, textWidth(font, t));
    return {c.chrome + widest, c.height};
}

QSize checkbox(const QString& title)
{
    const Calibration c = calibrated("checkbox", [] {
        QCheckBox box(QStringLiteral("Dither"));
        box.setFont(OptionControls::smallFont());
        const QSize hint = box.sizeHint();
        return Calibration{std::max(0, hint.width() - textWidth(box.font(), QStringLiteral("Dither"))),
                           hint.height()};
    });
    return {c.chrome + textWidth(OptionControls::smallFont(), title), c.height};
}

QSize imageButton(const QString& title, const QIcon& image)
{
    const Calibration c = calibrated("imageButton", [&] {
        const QString sample = QStringLiteral("30\u00A0px");
        QToolButton button;
        button.setFont(OptionControls::smallDigitFont());
        button.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button.setIcon(image);
        button.setIconSize(QSize(12, 12));
        button.setText(sample);
        const QSize hint = button.sizeHint();
        return Calibration{std::max(0, hint.width() - textWidth(button.font(), sample)), hint.height()};
    });
    return {c.chrome + textWidth(OptionControls::smallDigitFont(), title), c.height};
}

std::optional<Calibration> calibration(std::string_view kind)
{
    const auto& table = calibrations();
    if (auto found = table.find(kind); found != table.end()) return found->second;
    return std::nullopt;
}

} // namespace ControlMetrics

// ------------------------------------------------------------ row

OptionRowView::OptionRowView(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {}

void OptionRowView::addView(QWidget* view)
{
    if (!view) return;
    view->setParent(this);
    views_.push_back(view);
    QObject::connect(view, &QObject::destroyed, this, [this, view] {
        std::erase(views_, view);
        fixedWidths.erase(view);
        fixedSizes.erase(view);
        cachedSizes_.erase(view);
    });
    if (!view->isHidden()) view->show();
}

QSize OptionRowView::sizeOf(QWidget* view)
{
    if (auto* row = dynamic_cast<OptionRowView*>(view)) return row->measuredSize();
    if (auto f = fixedSizes.find(view); f != fixedSizes.end()) return f->second;
    if (auto c = cachedSizes_.find(view); c != cachedSizes_.end()) return c->second;
    const QSize hint = view->sizeHint();
    int width = 0;
    if (auto w = fixedWidths.find(view); w != fixedWidths.end()) width = w->second;
    else if (hint.width() > 0) width = hint.width();
    const int height = hint.height() > 0 ? hint.height() : 22;
    const QSize size(width, height);
    cachedSizes_.emplace(view, size);
    return size;
}

QSize OptionRowView::measuredSize()
{
    int width = 0, height = 0, count = 0;
    for (QWidget* v : views_) {
        if (v->isHidden()) continue;
        const QSize s = sizeOf(v);
        width += s.width();
        height = std::max(height, s.height());
        ++count;
    }
    if (count > 1) width += spacing_ * (count - 1);
    return {width, height};
}

void OptionRowView::layoutViews()
{
    const int rowHeight = height();
    int x = 0;
    for (QWidget* v : views_) {
        if (v->isHidden()) continue;
        const QSize s = sizeOf(v);
        const int y = int(std::lround((rowHeight - s.height()) * 0.5));
        v->setGeometry(x, y, s.width(), s.height());
        if (auto* row = dynamic_cast<OptionRowView*>(v)) row->layoutViews();
        x += s.width() + spacing_;
    }
}

QSize OptionRowView::sizeHint() const { return const_cast<OptionRowView*>(this)->measuredSize(); }
QSize OptionRowView::minimumSizeHint() const { return sizeHint(); }

void OptionRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

bool OptionRowView::event(QEvent* event)
{
    // A view shown or hidden by someone else asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) layoutViews();
    return QWidget::event(event);
}

// ------------------------------------------------------------ lazy pop-up

LazyPopup::LazyPopup(std::vector<std::vector<Item>> groups, QWidget* parent) : QComboBox(parent), groups_(std::move(groups))
{
    setFont(OptionControls::smallFont());
    std::size_t count = 0;
    for (const auto& g : groups_) count += g.size();
    if (count < 7) fill();
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QVariant data = itemData(index);
        if (!data.isValid()) return;
        selected_ = data.toInt();
        Q_EMIT tagChosen(data.toInt());
    });
}

void LazyPopup::fill()
{
    if (filled_) return;
    filled_ = true;
    const QSignalBlocker blocker(this);
    clear();
    bool first = true;
    for (const auto& group : groups_) {
        if (!first) insertSeparator(count());
        first = false;
        for (const Item& item : group) addItem(item.title, item.tag);
    }
    if (selected_) setCurrentIndex(findData(*selected_));
}

void LazyPopup::select(int tag)
{
    selected_ = tag;
    const QSignalBlocker blocker(this);
    if (filled_) {
        const int index = findData(tag);
        if (index >= 0) setCurrentIndex(index);
        return;
    }
    for (const auto& group : groups_)
        for (const Item& item : group)
            if (item.tag == tag) {
                if (count() == 0) addItem(item.title, item.tag);
                else {
                    setItemText(0, item.title);
                    setItemData(0, item.tag);
                }
                setCurrentIndex(0);
                return;
            }
}

std::optional<int> LazyPopup::currentTag() const
{
    const QVariant data = currentData();
    if (!data.isValid()) return std::nullopt;
    return data.toInt();
}

void LazyPopup::showPopup()
{
    fill();
    QComboBox::showPopup();
}

// ------------------------------------------------------------ numeric field

NumericField::NumericField(DoubleRange range, std::function<double()> get, std::function<void(double)> set,
                           std::function<void()> onReturn, QObject* parent)
    : QObject(parent), field_(new QLineEdit), range_(NumberFieldLogic::sanitized(range)), get_(std::move(get)),
      set_(std::move(set)), onReturn_(std::move(onReturn)), format_(NumberFieldLogic::format(0, 0))
{
    field_->setFont(OptionControls::smallDigitFont());
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->installEventFilter(this);
    QObject::connect(field_, &QLineEdit::editingFinished, this, [this] { commit(); });
    refresh();
}

bool NumericField::isEditing() const { return field_ && (field_->isModified() || field_->hasFocus()); }

void NumericField::refresh()
{
    if (!field_ || isEditing()) return;
    field_->setText(format_.string(get_()));
}

double NumericField::readText() const
{
    QString text = field_ ? field_->text() : QString();
    text.remove(QLatin1Char('%'));
    return NumberFieldLogic::parse(text.trimmed(), format_).value_or(get_());
}

void NumericField::commit() { apply(readText()); }

void NumericField::apply(double value)
{
    const double current = get_();
    const double limited = NumberFieldLogic::clamp(value, range_, current);
    const double r = std::round(limited);  // halves away from zero
    if (r != current) set_(r);
    if (!field_) return;
    const bool editing = field_->hasFocus();
    field_->setText(format_.string(r));
    if (editing) field_->selectAll();
}

bool NumericField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        apply(readText());
        if (onReturn_) onReturn_();
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const double step = (key->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        const double stepped = readText() + (key->key() == Qt::Key_Up ? step : -step);
        apply(NumberFieldLogic::clamp(stepped, range_, range_.lower));
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tavrin::ui
