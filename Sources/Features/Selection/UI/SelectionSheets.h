#pragma once
// Makes the selection sheets (Modify, Colour Range, Save and Load Selection)
// the ones the selection commands ask through.
//
// Thread safety: main thread only, once at start-up.
namespace tavrin::selection::SelectionSheets {

void install();

} // namespace tavrin::selection::SelectionSheets
