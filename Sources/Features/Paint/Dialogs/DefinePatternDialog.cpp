#include "Features/Paint/Dialogs/DefinePatternDialog.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Commands/DefinePatternCommand.h"
#include "Features/Paint/Model/PatternSelection.h"
#include "Features/Paint/PaintStrings.h"
#include "UI/Widgets/SheetKeys.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin::paint {

namespace {

QString definePatternText(std::string_view key, std::string_view english)
{
    return QString::fromStdString(PaintStrings::s(key, english));
}

core::Task<void> runDefinePattern(core::CommandContext* context, core::PixelRect rect, std::string name,
                                  PatternCatalog* catalog)
{
    const core::LocalizedString failed =
        PaintStrings::r("paint.definePattern.failed", "The pattern could not be saved.");
    std::string failure;
    try {
        const std::optional<PatternSelection> defined =
            co_await DefinePatternCommand::define(*context, rect, std::move(name), *catalog);
        context->showHUD(defined ? PaintStrings::r("paint.definePattern.done", "Pattern added to “My Patterns”.")
                                 : failed);
        co_return;
    } catch (const core::CancellationError&) {
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    context->showHUD(failed);
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                               "Muster festlegen: " + failure);
}

} // namespace

DefinePatternDialog::DefinePatternDialog(core::CommandContext& context, core::PixelRect rect, QWidget* parent)
    : DefinePatternDialog(context, rect, PatternCatalog::shared(), parent)
{
}

DefinePatternDialog::DefinePatternDialog(core::CommandContext& context, core::PixelRect rect, PatternCatalog& catalog,
                                         QWidget* parent)
    : QWidget(parent), context_(context), rect_(rect), catalog_(catalog)
{
    setObjectName("paintDefinePatternSheet");
    setWindowTitle(definePatternText("paint.definePattern.title", "Define Pattern"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    setMinimumWidth(380);

    auto* heading = new QLabel(definePatternText("paint.definePattern.title", "Define Pattern"));
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    const QString nameTitle = definePatternText("paint.definePattern.name", "Name");
    name_ = new QLineEdit;
    name_->setFixedWidth(220);
    name_->setAccessibleName(nameTitle);
    form->addRow(nameTitle, name_);
    size_ = new QLabel(QString::fromStdString(
        PaintStrings::s("paint.definePattern.size", "%lld × %lld px", {rect.width, rect.height})));
    size_->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(definePatternText("paint.definePattern.sizeLabel", "Size"), size_);
    layout->addLayout(form);

    note_ = new QLabel;
    note_->setWordWrap(true);
    QFont caption = note_->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1));
    note_->setFont(caption);
    if (isTooLarge()) {
        note_->setText(QString::fromStdString(DefinePatternCommand::tooLargeText()));
        note_->setStyleSheet("color: #d70015;");
    } else {
        note_->setText(definePatternText("paint.definePattern.hint",
                                         "Areas outside the selection stay transparent in the pattern."));
        note_->setForegroundRole(QPalette::PlaceholderText);
    }
    layout->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(definePatternText("paint.fill.cancel", "Cancel"));
    ok_ = new QPushButton(definePatternText("paint.fill.ok", "OK"));
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateOK(); });
    connect(name_, &QLineEdit::returnPressed, this, [this] { accept(); });
    updateOK();
}

bool DefinePatternDialog::isTooLarge() const
{
    return rect_.width > core::PatternImage::maxEdge || rect_.height > core::PatternImage::maxEdge;
}

void DefinePatternDialog::updateOK() { ok_->setEnabled(!name_->text().trimmed().isEmpty() && !isTooLarge()); }

void DefinePatternDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (suggested_) return;
    suggested_ = true;
    if (name_->text().isEmpty()) name_->setText(QString::fromStdString(DefinePatternCommand::suggestedName(catalog_)));
    name_->selectAll();
    name_->setFocus(Qt::OtherFocusReason);
}

void DefinePatternDialog::keyPressEvent(QKeyEvent* event)
{
    if (!ui::handleSheetKey(*event, [this] { accept(); }, [this] { cancel(); })) QWidget::keyPressEvent(event);
}

void DefinePatternDialog::accept()
{
    if (closed_ || !ok_->isEnabled()) return;
    const std::string name = name_->text().toStdString();  // as typed; the library cleans it
    core::CommandContext* context = &context_;
    PatternCatalog* catalog = &catalog_;
    const core::PixelRect rect = rect_;
    closeSheet();
    core::startOnMain(runDefinePattern(context, rect, name, catalog));
}

void DefinePatternDialog::cancel() { closeSheet(); }

void DefinePatternDialog::closeSheet()
{
    if (closed_) return;
    closed_ = true;
    QWidget* host = window();
    if (auto* dialog = qobject_cast<QDialog*>(host))
        dialog->reject();
    else
        host->close();
}

} // namespace tavrin::paint
