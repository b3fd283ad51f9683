#pragma once
// The editors of the example package's filter, adjustments and layer effects:
// each is one horizontal slider bound to one field of the parameter record.
// Every move writes the field at once; there is no label and no number field.
//
// Thread safety: main thread only.
#include <any>
#include <string>

class QWidget;

namespace tavrin::ui {

/// The editor named `editorID` (the example type's identifier) over
/// `binding`, a `core::ParameterBinding` of that type's parameter record;
/// null for any other identifier or a binding of another record. The caller
/// takes ownership.
QWidget* makeExampleEditor(const std::string& editorID, const std::any& binding, QWidget* parent = nullptr);

} // namespace tavrin::ui
