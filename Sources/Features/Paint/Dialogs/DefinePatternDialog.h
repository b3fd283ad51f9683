#pragma once
// The Define Pattern sheet: the pattern's name (a free default suggested and
// focused when the sheet opens) and the size of the area. OK closes the sheet,
// then stores the pattern and says how it went; Cancel and Escape change nothing.
//
// Thread safety: main thread only.
#include "Core/Support/Geometry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin::core {
class CommandContext;
}

namespace tavrin::paint {

class PatternCatalog;

class DefinePatternDialog : public QWidget {
public:
    DefinePatternDialog(core::CommandContext& context, core::PixelRect rect, QWidget* parent = nullptr);
    /// Over another catalogue than the shared one (tests).
    DefinePatternDialog(core::CommandContext& context, core::PixelRect rect, PatternCatalog& catalog,
                        QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* note() const { return note_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// Whether the area is too large for a pattern.
    bool isTooLarge() const;
    /// OK, as the button and Return do; nothing while OK is dimmed.
    void accept();
    /// Cancel, as the button and Escape do.
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOK();
    void closeSheet();

    core::CommandContext& context_;
    core::PixelRect rect_;
    PatternCatalog& catalog_;
    QLineEdit* name_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool suggested_ = false;
    bool closed_ = false;
};

} // namespace tavrin::paint
