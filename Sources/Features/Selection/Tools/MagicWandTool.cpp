#include "Features/Selection/Tools/MagicWandTool.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Settings/Settings.h"
#include "Features/Selection/SelectionStrings.h"
#include "Features/Selection/UI/SelectionOptionsViews.h"

#include <algorithm>

namespace tavrin::selection {

SelectionModeOption MagicWandTool::optionMode(core::ToolContext& context)
{
    return context.settings().get(SelectionSettings::wand).mode;
}

void MagicWandTool::shapeDown(const core::PointerEvent& event, core::ToolContext& context)
{
    select(event.location(), effectiveMode(event.modifiers, context), context);
}

void MagicWandTool::clickInsideSelection(const core::PointerEvent& event, core::ToolContext& context)
{
    select(event.location(), SelectionModeOption::newSelection, context);
}

void MagicWandTool::select(core::PointF at, SelectionModeOption mode, core::ToolContext& context)
{
    const WandOptions options = context.settings().get(SelectionSettings::wand);
    SelectionEditing::WandClick click;
    click.tolerance = std::clamp<std::int64_t>(options.tolerance, 0, 255);
    click.contiguous = options.contiguous;
    click.antiAlias = options.antiAlias;
    click.sampleAllLayers = options.sampleAllLayers;
    click.sampleSize = std::int64_t(options.sampleSize);
    core::DocumentEditing* document = &context.document();
    std::shared_ptr<void> alive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) alive = session->shared_from_this();
    run(context, [document, at, click, mode, alive]() {
        return SelectionEditing::magicWand(at, click, selectionMode(mode), *document);
    });
}

core::ViewRequest MagicWandTool::optionsView(core::ToolContext& context)
{
    return selectionOptionsView(optionsGroups(context), context);
}

std::vector<core::ToolOptionsGroup> MagicWandTool::optionsGroups(core::ToolContext& context)
{
    return WandOptionGroups::groups(context.settings(), context);
}

std::optional<core::LocalizedString> MagicWandTool::accessibilityHint() const
{
    return SelectionStrings::r("selection.hint.wand", "Click to select similar colors. Shift adds, Alt subtracts.");
}

} // namespace tavrin::selection
