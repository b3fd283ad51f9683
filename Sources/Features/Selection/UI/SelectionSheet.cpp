#include "Features/Selection/UI/SelectionSheet.h"

#include "Features/Selection/SelectionStrings.h"
#include "UI/Widgets/SheetKeys.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin::selection {

QString selectionText(std::string_view key, std::string_view englishDefault)
{
    return QString::fromStdString(SelectionStrings::s(key, englishDefault));
}

void WindowRef::dismissSheet() const
{
    QWidget* shown = window.data();
    if (!shown) return;
    if (auto* dialog = qobject_cast<QDialog*>(shown))
        dialog->reject();
    else
        shown->close();
}

WindowFinder::WindowFinder(std::shared_ptr<WindowRef> ref, QWidget* parent) : QWidget(parent), ref_(std::move(ref))
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

bool WindowFinder::event(QEvent* event)
{
    // The window is known once the content is shown in it; moved elsewhere,
    // the finder follows it.
    if (event->type() == QEvent::Show || (event->type() == QEvent::ParentChange && isVisible()))
        ref_->window = window();
    return QWidget::event(event);
}

QHBoxLayout* makeModifyFieldRow(const QString& label, QWidget* field, QWidget* parent)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* caption = new QLabel(label, parent);
    caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    caption->setBuddy(field);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    field->setParent(parent);
    field->setFixedWidth(80);
    row->addWidget(field, 0, Qt::AlignVCenter);
    auto* unit = new QLabel(selectionText("selection.dialog.unit", "pixels"), parent);
    unit->setForegroundRole(QPalette::PlaceholderText);
    unit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(unit, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return row;
}

SelectionSheet::SelectionSheet(int spacing, int minimumWidth, QWidget* parent) : QWidget(parent)
{
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(20, 20, 20, 20);
    rows_->setSpacing(spacing);
    rows_->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(minimumWidth);
    new WindowFinder(host_, this);
}

QLabel* SelectionSheet::addTitle(const QString& text, bool wraps)
{
    auto* title = new QLabel(text, this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setWordWrap(wraps);
    rows_->addWidget(title);
    setWindowTitle(text);
    return title;
}

void SelectionSheet::addButtonRow(QWidget* leading)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (leading) row->addWidget(leading);
    row->addStretch(1);
    cancel_ = new QPushButton(selectionText("selection.dialog.cancel", "Cancel"), this);
    ok_ = new QPushButton(selectionText("selection.dialog.ok", "OK"), this);
    cancel_->setAutoDefault(false);
    ok_->setAutoDefault(false);
    row->addWidget(cancel_);
    row->addWidget(ok_);
    rows_->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &SelectionSheet::cancel);
    connect(ok_, &QPushButton::clicked, this, &SelectionSheet::confirm);
}

void SelectionSheet::confirm()
{
    if (!ok_ || !ok_->isEnabled()) return;
    sendResult();
    host_->dismissSheet();
}

void SelectionSheet::cancel()
{
    sendNone();
    host_->dismissSheet();
}

bool SelectionSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (ui::handleSheetKey(*event, [this] { confirm(); }, [this] { cancel(); })) return true;
    return QWidget::eventFilter(watched, event);
}

void SelectionSheet::keyPressEvent(QKeyEvent* event)
{
    if (!ui::handleSheetKey(*event, [this] { confirm(); }, [this] { cancel(); })) QWidget::keyPressEvent(event);
}

void SelectionSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    // Return and Escape answer the sheet whichever of its controls has the keyboard.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    if (ok_) ok_->setDefault(true);
    if (initialFocus_) initialFocus_->setFocus(Qt::OtherFocusReason);
}

void SelectionSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Gone without OK or Cancel (its window closed): no answer. After OK or
    // Cancel the box is spent and this changes nothing.
    if (!event->spontaneous()) sendNone();
}

core::ViewRequest selectionSheetRequest(std::function<QWidget*()> build)
{
    return core::ViewRequest(std::string("core.sheet"), std::move(build));
}

} // namespace tavrin::selection
