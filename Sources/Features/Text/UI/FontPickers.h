#pragma once
// Choosing the font of text: a family button that shows the current family and
// opens a searchable list of the installed families in a pop-up, and a face
// picker, a menu button of the faces of the current family. They hold no font
// state: each is made with the current family (and face) and hands every
// choice back through a callback.
//
// Thread safety: main thread only.
#include "Features/Text/Engine/FontCatalog.h"

#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;

namespace tavrin::text {

/// The families that contain the search text (trimmed) anywhere, compared
/// without regard to case and diacritics, in list order; all for an empty text.
std::vector<std::string> filteredFamilies(const QString& query, const std::vector<std::string>& families);

/// The pop-up's content: the search field, the list of families and, when
/// nothing matches, a note. Every change of the selection to a family picks
/// it at once; Return in the search field picks the first match and closes.
class FontFamilyList : public QWidget {
    Q_OBJECT
public:
    FontFamilyList(const std::string& family, std::function<void(const std::string&)> onPick,
                   std::function<void()> onClose, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QLabel* noneNote() const { return none_; }
    /// The families shown now.
    std::vector<std::string> shownFamilies() const;
    std::optional<std::string> selection() const { return selection_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    void selectionChanged();
    void submit();

    std::function<void(const std::string&)> onPick_;
    std::function<void()> onClose_;
    std::vector<std::string> families_;
    std::optional<std::string> selection_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* none_ = nullptr;
    bool filling_ = false;
};

/// The current family's name and a chevron; pressing it opens the list below it.
class FontFamilyButton : public QPushButton {
    Q_OBJECT
public:
    FontFamilyButton(const std::string& family, std::function<void(const std::string&)> onPick,
                     std::function<void()> onDone, QWidget* parent = nullptr);
    ~FontFamilyButton() override;

    void setFamily(const std::string& family);
    const std::string& family() const { return family_; }
    bool isPresented() const { return popover_ != nullptr; }
    /// The open pop-up, or null.
    FontFamilyList* popover() const { return popover_; }
    /// Opens the pop-up (the button's action); nothing while it is open.
    void present();
    /// The name and chevron's own width, kept within 90 … 180.
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;

private:
    void dismissed();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string family_;
    std::function<void(const std::string&)> onPick_;
    std::function<void()> onDone_;
    QLabel* name_ = nullptr;
    FontFamilyList* popover_ = nullptr;
};

/// A menu of the family's faces; the current face carries the check mark. A
/// PostScript name that is no face of the family comes first, disabled and checked.
class FontFacePicker : public QToolButton {
    Q_OBJECT
public:
    FontFacePicker(const std::string& family, const std::string& postScriptName,
                   std::function<void(const FontCatalog::Face&)> onPick, QWidget* parent = nullptr);

    void setFace(const std::string& family, const std::string& postScriptName);
    /// The menu as it is built now (rebuilt from the catalogue on every change and opening).
    QMenu* faceMenu() const { return menu_; }
    /// The label: the current face's style, or the PostScript name.
    QString labelText() const { return label_; }

private:
    void rebuild();

    std::string family_;
    std::string postScriptName_;
    std::function<void(const FontCatalog::Face&)> onPick_;
    QMenu* menu_ = nullptr;
    QString label_;
};

} // namespace tavrin::text
