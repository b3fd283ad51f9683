#pragma once
// The pointer cursors of the selection tools: a crosshair open at its centre
// with a badge for the combine mode (none, "+", "−", "×"), made once per mode.
//
// Thread safety: main thread only.
#include "Features/Selection/Model/SelectionOptions.h"

#include <QCursor>
#include <QPixmap>

#include <optional>

namespace tavrin::selection::SelectionCursors {

/// The cursor of `mode`; the same object on every call.
const QCursor& cursor(SelectionModeOption mode);
/// A new 24 × 24 point cursor with its hot spot at (8, 8).
QCursor make(const std::optional<QString>& badge);
/// The badge of a mode; none for a new selection.
std::optional<QString> badge(SelectionModeOption mode);

} // namespace tavrin::selection::SelectionCursors
