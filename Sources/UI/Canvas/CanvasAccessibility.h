#pragma once
// The canvas as assistive technology sees it: one image element whose name,
// value and actions come from the canvas's controller each time they are read.
//
// Thread safety: main thread only.

namespace tavrin::ui::CanvasAccessibility {

/// Makes canvas views answer through their controller; once per program, later calls do nothing.
void install();

} // namespace tavrin::ui::CanvasAccessibility
