#pragma once
// The sheet of the five modify commands (Expand, Contract, Feather, Border,
// Smooth): one number of pixels, typed in the user's locale, checked against
// the kind's limits while it is typed, with a red hint naming the range.
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN
#include "Core/Support/Task.h"
#include "Features/Selection/Editing/SelectionServices.h"
#endif
#include "Features/Selection/UI/SelectionSheet.h"

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::selection {

class SelectionModifyDialog : public SelectionSheet {
public:
    SelectionModifyDialog(ModifyDialogSpec spec, std::shared_ptr<DialogReply> reply, double initial,
                          QWidget* parent = nullptr);
    ~SelectionModifyDialog() override;

    /// `value` as the field first shows it: the current locale without
    /// grouping, 0 to 1 fraction digits for feather, none for the others.
    static QString formattedValue(ModifyDialogSpec spec, double value);
    /// The typed number: spaces and tabs trimmed at both ends, read in the
    /// current locale (its grouping and decimal marks understood); none when
    /// it does not read as a number.
    static std::optional<double> parsedValue(const QString& text);
    /// "Enter a value between 1 and 500 pixels." with the kind's limits in
    /// the current locale, grouped.
    static QString rangeHint(ModifyDialogSpec spec);

    std::optional<double> value() const;
    /// A number that is finite and within the kind's limits.
    bool isValid() const;
    QLineEdit* field() const { return field_; }
    /// The red range hint, shown only while the input is not valid.
    QLabel* hintLabel() const { return hint_; }

    /// Answers `value` when it is valid, else none, and closes the sheet.
    void finish(std::optional<double> value);

protected:
    void sendResult() override;
    void sendNone() override;

private:
    void refresh();

    ModifyDialogSpec spec_;
    std::shared_ptr<DialogReply> reply_;
    QLineEdit* field_ = nullptr;
    QLabel* hint_ = nullptr;
};

namespace SelectionModifyDialogs {
/// Shows the sheet for `spec` starting at `initial` and waits: the entered
/// number after OK, none otherwise.
core::Task<std::optional<double>> askValue(ModifyDialogSpec spec, double initial, core::CommandContext& context);
} // namespace SelectionModifyDialogs

} // namespace tavrin::selection
