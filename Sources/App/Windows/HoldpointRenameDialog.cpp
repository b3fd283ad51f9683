#include "App/Windows/HoldpointRenameDialog.h"

#include "App/AppStrings.h"
#include "App/Windows/SheetView.h"
#include "Core/Extensibility/Contexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavrin::app {

namespace {
QString text(std::string_view key, std::string_view englishDefault)
{
    return QString::fromStdString(AppStrings::s(key, englishDefault));
}
} // namespace

HoldpointRenameSheet::HoldpointRenameSheet(std::shared_ptr<HoldpointRenameReply> reply, const std::string& name,
                                           QWidget* parent)
    : QWidget(parent), reply_(std::move(reply))
{
    setWindowTitle(text("cmd.renameHoldpoint.title", "Rename Snapshot"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    new GuideWindowFinder(host_, this);

    auto* title = new QLabel(text("cmd.renameHoldpoint.title", "Rename Snapshot"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setWordWrap(true);
    stack->addWidget(title);

    field_ = new QLineEdit(QString::fromStdString(name), this);
    const QString label = text("cmd.renameHoldpoint.field", "Name");
    field_->setAccessibleName(label);
    field_->setPlaceholderText(label);
    field_->setFixedWidth(240);
    stack->addWidget(field_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(text("cmd.renameHoldpoint.cancel", "Cancel"), this);
    ok_ = new QPushButton(text("cmd.renameHoldpoint.ok", "OK"), this);
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    stack->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &HoldpointRenameSheet::cancel);
    connect(ok_, &QPushButton::clicked, this, &HoldpointRenameSheet::confirm);
    // Escape and Return work wherever the sheet is shown, not only in a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &HoldpointRenameSheet::cancel);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* confirming = new QShortcut(QKeySequence(key), this, this, &HoldpointRenameSheet::confirm);
        confirming->setContext(Qt::WidgetWithChildrenShortcut);
    }
}

HoldpointRenameSheet::~HoldpointRenameSheet()
{
    reply_->send(std::nullopt);
}

void HoldpointRenameSheet::confirm()
{
    if (reply_->isAnswered()) return;
    reply_->send(field_->text().toStdString());
    GuideWindowFinder::closeWindow(*host_);
}

void HoldpointRenameSheet::cancel()
{
    reply_->send(std::nullopt);
    GuideWindowFinder::closeWindow(*host_);
}

void HoldpointRenameSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void HoldpointRenameSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    reply_->send(std::nullopt);
}

namespace HoldpointRenameDialog {

core::Task<std::optional<std::string>> ask(core::CommandContext& context, std::string current)
{
    auto reply = std::make_shared<HoldpointRenameReply>();
    HoldpointRenameReply::Awaiter answer = reply->answer();
    SheetView::Builder build = [reply, current]() -> QWidget* { return new HoldpointRenameSheet(reply, current); };
    reply.reset();
    // The sheet alone keeps the reply alive: once it is gone, the answer is none.
    context.presentSheet(SheetView::request(std::move(build)));
    std::optional<std::string> result = co_await answer;
    co_return result;
}

} // namespace HoldpointRenameDialog

} // namespace tavrin::app
