#pragma once
// The sheet of the Rename Snapshot command: one name field, starting from the
// snapshot's name. OK answers the text exactly as it stands (spaces and an
// empty text included); Cancel, Escape or the sheet going away in any other
// way answer none. What an empty or unchanged name means is the document's
// business, not the sheet's.
//
// Thread safety: main thread only.
// The meta-object compiler cannot read the coroutine and concept headers
// behind these; it needs none of them for the widgets below.
#ifndef Q_MOC_RUN
#include "App/Windows/NewGuideDialog.h"
#include "UI/Widgets/SheetReply.h"
#include "Core/Support/Task.h"
#endif

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::app {

using HoldpointRenameReply = ui::SheetReply<std::string>;

class HoldpointRenameSheet : public QWidget {
    Q_OBJECT
public:
    HoldpointRenameSheet(std::shared_ptr<HoldpointRenameReply> reply, const std::string& name,
                         QWidget* parent = nullptr);
    /// Answers none when nothing was answered yet.
    ~HoldpointRenameSheet() override;

    QLineEdit* nameField() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    const GuideWindowRef& host() const { return *host_; }

    /// OK: answers the field's text, then closes the sheet.
    void confirm();
    /// Cancel: answers none, then closes the sheet.
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<HoldpointRenameReply> reply_;
    std::shared_ptr<GuideWindowRef> host_ = std::make_shared<GuideWindowRef>();
    QLineEdit* field_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

namespace HoldpointRenameDialog {

/// Shows the sheet through the context, starting from `current`, and waits
/// for the answer; none when cancelled or dismissed. Never throws.
core::Task<std::optional<std::string>> ask(core::CommandContext& context, std::string current);

} // namespace HoldpointRenameDialog

} // namespace tavrin::app
