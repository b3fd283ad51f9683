#include "Features/Paint/PaintPackage.h"

#include "Core/Extensibility/BrushMaskSource.h"
#include "Core/Extensibility/WellKnownID.h"
#include "Core/IO/FeatureRegistry.h"
#include "Features/Paint/Commands/ColorCommands.h"
#include "Features/Paint/Commands/DefinePatternCommand.h"
#include "Features/Paint/Commands/FillCommands.h"
#include "Features/Paint/Commands/GradientCommand.h"
#include "Features/Paint/Commands/PhotoshopImportCommands.h"
#include "Features/Paint/Commands/StrokeSelectionCommands.h"
#include "Features/Paint/Import/PaintActionMappings.h"
#include "Features/Paint/Model/BrushSelection.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Tools/CloneTools.h"
#include "Features/Paint/Tools/BucketTool.h"
#include "Features/Paint/Tools/EyedropperTool.h"
#include "Features/Paint/Tools/GradientTool.h"
#include "Features/Paint/Tools/PaintingTools.h"
#include "Features/Paint/UI/PresetsPanel.h"

namespace tavrin::paint {

using namespace core;

const std::array<std::string_view, 4>& PaintPackage::toolIDs()
{
    static const std::array<std::string_view, 4> ids{WellKnownID::Tool::eyedropper, "paint.brush", "paint.pencil",
                                                     WellKnownID::Tool::eraser};
    return ids;
}

void PaintPackage::registerIn(FeatureRegistry& registry)
{
    BrushMaskSource::setProvider([](const std::string& id) -> std::shared_ptr<const BrushTipMask> {
        const auto uuid = Uuid::parse(id);
        if (!uuid) return nullptr;
        BrushCatalog& catalog = BrushCatalog::shared();
        if (!catalog.isLoaded().peek()) catalog.reload();
        return catalog.mask(*uuid);
    });

    const std::string eyedropper(WellKnownID::Tool::eyedropper);
    const std::string eraser(WellKnownID::Tool::eraser);
    registry.registerToolGroup({ToolGroupID(eyedropper), PaintStrings::r("paint.group.eyedropper", "Eyedropper"), 240, U'i'});
    registry.registerToolGroup({ToolGroupID("paint.brush"), PaintStrings::r("paint.group.brush", "Brush/Pencil"), 300, U'b'});
    registry.registerToolGroup({ToolGroupID(eraser), PaintStrings::r("paint.group.eraser", "Eraser"), 310, U'e'});
    registry.registerToolGroup(
        {ToolGroupID("paint.gradient"), PaintStrings::r("paint.group.gradient", "Gradient/Paint Bucket"), 320, U'g'});

    registry.registerTool({eyedropper, PaintStrings::r("paint.tool.eyedropper", "Eyedropper"), "eyedropper",
                           ToolGroupID(eyedropper), 0, [] { return std::make_unique<EyedropperTool>(); }});
    registry.registerTool({"paint.brush", PaintStrings::r("paint.tool.brush", "Brush"), "paintbrush.pointed",
                           ToolGroupID("paint.brush"), 0,
                           [] { return std::make_unique<BrushTool>(PaintSettings::brush); }});
    registry.registerTool({"paint.pencil", PaintStrings::r("paint.tool.pencil", "Pencil"), "pencil",
                           ToolGroupID("paint.brush"), 10,
                           [] { return std::make_unique<PencilTool>(PaintSettings::pencil); }});
    registry.registerTool({eraser, PaintStrings::r("paint.tool.eraser", "Eraser"), "eraser", ToolGroupID(eraser), 0,
                           [] { return std::make_unique<EraserTool>(PaintSettings::eraser); }});
    registerRetouchTools(registry);
    registry.registerTool({"paint.gradient", PaintStrings::r("paint.tool.gradient", "Gradient"), "square.lefthalf.filled",
                           ToolGroupID("paint.gradient"), 0, [] { return std::make_unique<GradientTool>(); }});
    registry.registerTool({"paint.bucket", PaintStrings::r("paint.tool.bucket", "Paint Bucket"), "drop.halffull",
                           ToolGroupID("paint.gradient"), 10, [] { return std::make_unique<BucketTool>(); }});

    FillCommands::registerIn(registry);
    StrokeSelectionCommands::registerIn(registry);
    DefinePatternCommand::registerIn(registry);
    ColorCommands::registerIn(registry);
    GradientCommand::registerIn(registry);
    PhotoshopImportCommands::registerIn(registry);
    PaintActionMappings::registerAll(registry);
    PresetsPanelView::registerPanels(registry);
}

} // namespace tavrin::paint
