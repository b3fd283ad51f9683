#include "Features/Paint/Tools/PaintingTools.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Model/ColorState.h"
#include "Features/Paint/PaintStrings.h"

namespace tavrin::paint {

using namespace core;

namespace {

/// The foreground colour in the options' paint mode.
BrushStrokeStyle paintingToolForegroundStyle(const StrokeToolBase& tool, const StrokeOptions& options,
                                             ToolContext& context)
{
    const StrokeSource source = StrokeSource::color(context.colors().foreground());
    switch (options.mode.kind) {
    case BrushPaintMode::Case::behind: return tool.makeStyle(source, StrokeMode::behind, LayerBlendMode::normal);
    case BrushPaintMode::Case::clear: return tool.makeStyle(source, StrokeMode::erase, LayerBlendMode::normal);
    case BrushPaintMode::Case::blend: break;
    }
    return tool.makeStyle(source, StrokeMode::paint, options.mode.blendMode);
}

} // namespace

std::optional<BrushStrokeStyle> BrushTool::strokeStyle(const PointerEvent&, const StrokeTarget&, ToolContext& context)
{
    return paintingToolForegroundStyle(*this, options_.value(), context);
}

LocalizedString PencilTool::undoTitle() const
{
    return PaintStrings::r("paint.undo.pencil", "Pencil Stroke");
}

std::optional<BrushStrokeStyle> PencilTool::strokeStyle(const PointerEvent&, const StrokeTarget&, ToolContext& context)
{
    return paintingToolForegroundStyle(*this, options_.value(), context);
}

LocalizedString EraserTool::undoTitle() const
{
    return PaintStrings::r("paint.undo.eraser", "Eraser");
}

std::optional<BrushStrokeStyle> EraserTool::strokeStyle(const PointerEvent&, const StrokeTarget& target,
                                                        ToolContext& context)
{
    const StrokeSource background = StrokeSource::color(context.colors().background());
    switch (target.kind) {
    case StrokeTarget::Kind::selection: return std::nullopt;
    case StrokeTarget::Kind::layerMask: return makeStyle(background, StrokeMode::paint, LayerBlendMode::normal);
    case StrokeTarget::Kind::layerPixels: break;
    }
    const LayerNode* node = context.document().state().findNode(target.layer);
    if (node && node->locks.contains(LayerLocks::transparency))
        return makeStyle(background, StrokeMode::paint, LayerBlendMode::normal);
    return makeStyle(StrokeSource::color(RGBAColor(0, 0, 0, 1)), StrokeMode::erase, LayerBlendMode::normal);
}

} // namespace tavrin::paint
