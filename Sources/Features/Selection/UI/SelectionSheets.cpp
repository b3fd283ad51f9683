#include "Features/Selection/UI/SelectionSheets.h"

#include "Features/Selection/Editing/SelectionServices.h"
#include "Features/Selection/UI/ColorRangeDialog.h"
#include "Features/Selection/UI/SavedSelectionSheets.h"
#include "Features/Selection/UI/SelectionModifyDialog.h"

namespace tavrin::selection::SelectionSheets {

void install()
{
    SelectionDialogs::askValue = SelectionModifyDialogs::askValue;
    SavedSelectionDialogs::askSave = SavedSelectionSheets::askSave;
    SavedSelectionDialogs::askLoad = SavedSelectionSheets::askLoad;
    ColorRangeDialogs::ask = ColorRangeSheets::ask;
}

} // namespace tavrin::selection::SelectionSheets
