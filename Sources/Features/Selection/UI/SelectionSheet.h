#pragma once
// What every selection sheet shares: the one-shot reply boxes through which
// a sheet answers its waiting command, the weak reference to the window that
// shows the sheet (filled in by an invisible finder widget) with which the
// sheet closes itself, the "pixels" field row, and the sheet frame itself
// (title, rows, Cancel and OK, Return and Escape, no answer when it goes away).
//
// The presenting procedure: an ask function makes a reply box, keeps only
// its awaiter, hands the context a view request whose builder holds the box
// and waits. The sheet holds the box from then on; a context that shows
// nothing drops the request, the box goes with it and answers none.
//
// Thread safety: main thread only.
#ifndef Q_MOC_RUN
#include "Core/Extensibility/ViewRequest.h"
#include "Features/Selection/Model/ColorRangeModel.h"
#include "UI/Widgets/SheetReply.h"
#endif

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin::selection {

/// The reply box of a sheet answering a T.
template <class T>
using DialogContinuation = ui::SheetReply<T>;
/// The reply box of the modify sheets.
using DialogReply = ui::SheetReply<double>;
/// The reply box of the colour range sheet.
using ColorRangeReply = ui::SheetReply<ColorRangeParameters>;

/// The window in which a sheet is shown, held weakly: empty until the sheet
/// is on screen, and again once that window is gone.
class WindowRef {
public:
    QPointer<QWidget> window;
    /// Closes the window that shows the sheet; nothing while none is known.
    void dismissSheet() const;
};

/// An invisible widget behind a sheet's content that notes the window the
/// content is shown in, each time it is shown or moved into another window.
class WindowFinder : public QWidget {
public:
    WindowFinder(std::shared_ptr<WindowRef> ref, QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    std::shared_ptr<WindowRef> ref_;
};

/// The labelled field row of a number in pixels: the label at its full size,
/// the field exactly 80 wide, then the unit "pixels". The row's widgets are
/// made children of `parent`.
QHBoxLayout* makeModifyFieldRow(const QString& label, QWidget* field, QWidget* parent);

/// The frame of a selection sheet: a left-aligned column with `spacing`
/// between its rows and 20 around, at least `minimumWidth` wide and as wide
/// as its content needs; a window finder behind it. Subclasses add their rows
/// to `rows()`, then call `addButtonRow`. Return runs `confirm` while OK is
/// enabled, Escape runs `cancel`, from any of the sheet's fields. When the
/// sheet is hidden (closed, its window gone) it answers none.
class SelectionSheet : public QWidget {
public:
    SelectionSheet(int spacing, int minimumWidth, QWidget* parent);

    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    const WindowRef& host() const { return *host_; }

    /// OK: answers the sheet's result and closes it. Nothing while OK is disabled.
    void confirm();
    /// Cancel: answers none and closes the sheet.
    void cancel();

protected:
    QVBoxLayout* rows() const { return rows_; }
    /// A headline label for the sheet's title.
    QLabel* addTitle(const QString& text, bool wraps);
    /// Cancel and OK after a flexible space; `leading` (if any) goes first.
    void addButtonRow(QWidget* leading = nullptr);
    /// The widget that takes the keyboard focus when the sheet is first shown.
    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }

    /// Sends the result through the sheet's reply box.
    virtual void sendResult() = 0;
    /// Sends none through the sheet's reply box (nothing once it answered).
    virtual void sendNone() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVBoxLayout* rows_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QWidget> initialFocus_;
    bool shownOnce_ = false;
    std::shared_ptr<WindowRef> host_ = std::make_shared<WindowRef>();
};

/// The view request of a sheet: the context calls `build` at most once to
/// make the sheet's widget.
core::ViewRequest selectionSheetRequest(std::function<QWidget*()> build);

/// The text of `key` in the selection string table, for a widget.
QString selectionText(std::string_view key, std::string_view englishDefault);

} // namespace tavrin::selection
