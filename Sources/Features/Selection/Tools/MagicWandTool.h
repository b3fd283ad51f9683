#pragma once
// The magic wand: a click selects the similar colours around the pixel with
// the saved wand options, combined by the options' mode or the modifiers. A
// plain click inside the selection in mode new replaces it with the region
// under the pointer; a drag from there moves the selection.
//
// Thread safety: main thread only.
#include "Features/Selection/Tools/SelectionTool.h"

namespace tavrin::selection {

class MagicWandTool : public SelectionTool {
public:
    SelectionModeOption optionMode(core::ToolContext& context) override;
    void shapeDown(const core::PointerEvent& event, core::ToolContext& context) override;
    void clickInsideSelection(const core::PointerEvent& event, core::ToolContext& context) override;
    core::ViewRequest optionsView(core::ToolContext& context) override;
    std::vector<core::ToolOptionsGroup> optionsGroups(core::ToolContext& context) override;
    std::optional<core::LocalizedString> accessibilityHint() const override;

private:
    void select(core::PointF at, SelectionModeOption mode, core::ToolContext& context);
};

} // namespace tavrin::selection
