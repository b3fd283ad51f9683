#pragma once
// The keys every sheet answers the same way: Return or Enter confirms it and
// Escape cancels it, whichever of its fields has the keyboard.
//
// Thread safety: main thread only.
#include <QKeyEvent>

#include <utility>

namespace tavrin::ui {

/// Runs `confirm` for Return or Enter and `cancel` for Escape; true when the
/// key was one of them, so the caller takes the event.
template <class Confirm, class Cancel>
bool handleSheetKey(const QKeyEvent& event, Confirm&& confirm, Cancel&& cancel)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: confirm(); return true;
    case Qt::Key_Escape: cancel(); return true;
    default: return false;
    }
}

/// The same for an event seen by an event filter: only key presses count.
template <class Confirm, class Cancel>
bool handleSheetKey(const QEvent& event, Confirm&& confirm, Cancel&& cancel)
{
    return event.type() == QEvent::KeyPress &&
           handleSheetKey(static_cast<const QKeyEvent&>(event), std::forward<Confirm>(confirm),
                          std::forward<Cancel>(cancel));
}

} // namespace tavrin::ui
