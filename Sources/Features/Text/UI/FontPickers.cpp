#include "Features/Text/UI/FontPickers.h"

#include "Features/Text/TextStrings.h"

#include "UI/Widgets/Accessibility.h"
#include "UI/Widgets/SystemSymbols.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tavrin::text {

namespace {

QString fontPickerText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(TextStrings::s(key, english));
}

/// Case and diacritics folded away: "É" and "e" compare equal.
QString fontPickerFolded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out.append(c);
    return out.toCaseFolded();
}

/// One row: the family name, and its sample "Aa Äß" in the family itself at
/// 15 points in the secondary colour. Only the name is the row's text, so
/// assistive technology reads the name alone.
class FontFamilyRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont sample(index.data(Qt::DisplayRole).toString());
        sample.setPointSizeF(15);
        const QFontMetrics metrics(sample);
        const QString text = QStringLiteral("Aa Äß");
        const int width = metrics.horizontalAdvance(text);
        const QRect area = option.rect.adjusted(0, 0, -6, 0);
        // The name keeps at least 8 points from the sample; a long one is cut at its end.
        QStyleOptionViewItem row = option;
        initStyleOption(&row, index);
        row.text = option.fontMetrics.elidedText(row.text, Qt::ElideRight, std::max(0, area.width() - width - 8 - 8));
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &row, painter, view);
        painter->save();
        painter->setFont(sample);
        painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
        painter->drawText(QRect(area.right() - width, area.top(), width, area.height()),
                          Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, text);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QFont sample;
        sample.setPointSizeF(15);
        size.setHeight(std::max(size.height(), QFontMetrics(sample).height() + 4));
        return size;
    }
};

} // namespace

std::vector<std::string> filteredFamilies(const QString& query, const std::vector<std::string>& families)
{
    const QString needle = fontPickerFolded(query.trimmed());
    if (needle.isEmpty()) return families;
    std::vector<std::string> out;
    for (const std::string& family : families)
        if (fontPickerFolded(QString::fromStdString(family)).contains(needle)) out.push_back(family);
    return out;
}

// ------------------------------------------------------------ family list

FontFamilyList::FontFamilyList(const std::string& family, std::function<void(const std::string&)> onPick,
                               std::function<void()> onClose, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), onPick_(std::move(onPick)), onClose_(std::move(onClose)),
      families_(FontCatalog::families()), selection_(family)
{
    setFixedSize(320, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    const QString searchTitle = fontPickerText("text.fontPicker.search", "Search Fonts");
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(searchTitle);
    search_->setAccessibleName(searchTitle);
    search_->setClearButtonEnabled(true);
    search_->installEventFilter(this);
    column->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAccessibleName(fontPickerText("text.fontPicker.list", "Fonts"));
    list_->setItemDelegate(new FontFamilyRowDelegate(list_));
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    column->addWidget(list_, 1);
    none_ = new QLabel(fontPickerText("text.fontPicker.none", "No matching font"), this);
    none_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(none_);
    refill();
    connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (onClose_) onClose_();
    });
}

std::vector<std::string> FontFamilyList::shownFamilies() const
{
    std::vector<std::string> out;
    for (int i = 0; i < list_->count(); ++i) out.push_back(list_->item(i)->text().toStdString());
    return out;
}

void FontFamilyList::refill()
{
    // Rebuilding the rows is no choice of the user: it picks nothing.
    filling_ = true;
    list_->clear();
    const std::vector<std::string> shown = filteredFamilies(search_->text(), families_);
    for (const std::string& family : shown) {
        auto* item = new QListWidgetItem(QString::fromStdString(family), list_);
        if (selection_ && *selection_ == family) item->setSelected(true), list_->setCurrentItem(item);
    }
    none_->setVisible(shown.empty());
    filling_ = false;
}

void FontFamilyList::selectionChanged()
{
    if (filling_) return;
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty()) return;
    const std::string family = chosen.front()->text().toStdString();
    if (selection_ == family) return;
    selection_ = family;
    if (onPick_) onPick_(family);
}

void FontFamilyList::submit()
{
    const std::vector<std::string> shown = filteredFamilies(search_->text(), families_);
    if (!shown.empty() && onPick_) onPick_(shown.front());
    if (onClose_) onClose_();
}

void FontFamilyList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    search_->setFocus(Qt::PopupFocusReason);
    if (QListWidgetItem* current = list_->currentItem(); current && current->isSelected())
        list_->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

bool FontFamilyList::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys move through the list while the search field keeps the keyboard.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown) {
            if (list_->count() == 0) return true;
            int row = list_->currentRow();
            const int step = key->key() == Qt::Key_Up || key->key() == Qt::Key_PageUp ? -1 : 1;
            const int stride = key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown ? 10 : 1;
            row = row < 0 || !list_->currentItem()->isSelected() ? (step > 0 ? 0 : list_->count() - 1)
                                                                  : std::clamp(row + step * stride, 0, list_->count() - 1);
            list_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            list_->scrollToItem(list_->item(row));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------ family button

FontFamilyButton::FontFamilyButton(const std::string& family, std::function<void(const std::string&)> onPick,
                                   std::function<void()> onDone, QWidget* parent)
    : QPushButton(parent), onPick_(std::move(onPick)), onDone_(std::move(onDone))
{
    setFlat(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    name_ = new QLabel(this);
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(name_, 1, Qt::AlignVCenter | Qt::AlignLeft);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(ui::SystemSymbols::icon("chevron.down").pixmap(10, 10, QIcon::Disabled));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron->setAccessibleName(QString());
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    setMinimumWidth(90);
    setMaximumWidth(180);
    setToolTip(fontPickerText("text.options.fontFamily.help", "Font family"));
    setAccessibleName(fontPickerText("text.options.fontFamily", "Font Family"));
    setFamily(family);
    connect(this, &QPushButton::clicked, this, [this] { present(); });
}

FontFamilyButton::~FontFamilyButton()
{
    if (popover_) {
        popover_->removeEventFilter(this);
        delete popover_;
    }
}

void FontFamilyButton::setFamily(const std::string& family)
{
    family_ = family;
    const QString name = QString::fromStdString(family);
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, 180 - 30));
    setAccessibleDescription(name);
}

QSize FontFamilyButton::sizeHint() const
{
    const QSize own = QPushButton::sizeHint();
    const QSize row = layout() ? layout()->sizeHint() : own;
    return {std::clamp(row.width() + 8, 90, 180), std::max(own.height(), row.height())};
}

bool FontFamilyButton::event(QEvent* event)
{
    // The name's width changes with the family and with the style's font: the
    // surrounding layout must ask for the button's size again.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QPushButton::event(event);
}

void FontFamilyButton::present()
{
    if (popover_) return;
    popover_ = new FontFamilyList(family_, onPick_, [this] { if (popover_) popover_->close(); }, this, Qt::Popup);
    popover_->setAttribute(Qt::WA_DeleteOnClose, false);
    popover_->installEventFilter(this);
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - popover_->width())));
    }
    popover_->move(at);
    popover_->show();
}

bool FontFamilyButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popover_ && event->type() == QEvent::Hide) dismissed();
    return QPushButton::eventFilter(watched, event);
}

void FontFamilyButton::dismissed()
{
    // However the pop-up closed (Return, double click, a click outside,
    // Escape), the caller hears of it once.
    FontFamilyList* closing = popover_;
    if (!closing) return;
    popover_ = nullptr;
    closing->removeEventFilter(this);
    closing->deleteLater();
    if (onDone_) onDone_();
}

// ------------------------------------------------------------ face picker

FontFacePicker::FontFacePicker(const std::string& family, const std::string& postScriptName,
                               std::function<void(const FontCatalog::Face&)> onPick, QWidget* parent)
    : QToolButton(parent), family_(family), postScriptName_(postScriptName), onPick_(std::move(onPick))
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMinimumWidth(60);
    setMaximumWidth(130);
    setToolTip(fontPickerText("text.options.fontStyle", "Font Style"));
    menu_ = new QMenu(this);
    setMenu(menu_);
    // The faces are read again each time the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuild(); });
    rebuild();
}

void FontFacePicker::setFace(const std::string& family, const std::string& postScriptName)
{
    family_ = family;
    postScriptName_ = postScriptName;
    rebuild();
}

void FontFacePicker::rebuild()
{
    const std::vector<FontCatalog::Face> faces = FontCatalog::faces(family_);
    const auto current = std::find_if(faces.begin(), faces.end(), [&](const FontCatalog::Face& f) {
        return f.postScriptName == postScriptName_;
    });
    menu_->clear();
    const QString psName = QString::fromStdString(postScriptName_);
    if (current == faces.end()) {
        QAction* missing = menu_->addAction(psName);
        missing->setCheckable(true);
        missing->setChecked(true);
        missing->setEnabled(false);
    }
    for (const FontCatalog::Face& face : faces) {
        QAction* item = menu_->addAction(QString::fromStdString(face.style));
        item->setData(QString::fromStdString(face.postScriptName));
        item->setCheckable(true);
        item->setChecked(face.postScriptName == postScriptName_);
        connect(item, &QAction::triggered, this, [this, face] {
            if (onPick_) onPick_(face);
        });
    }
    label_ = current == faces.end() ? psName : QString::fromStdString(current->style);
    setText(fontMetrics().elidedText(label_, Qt::ElideRight, 130 - 24));
    ui::menuAccessibility(this, fontPickerText("text.options.fontStyle", "Font Style"), label_);
}

} // namespace tavrin::text
