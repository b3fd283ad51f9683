// Cut: a copy of the active layer, then its selected pixels cleared as one step.
#include "App/Clipboard/Clipboard.h"

#include "App/AppStrings.h"
#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Pasteboard.h"

namespace tavrin::app::Clipboard {

using namespace core;

namespace {

Task<void> clearActiveLayer(DocumentState& state, EditContext& edit)
{
    if (!state.activeLayerID) throw EditError::noActiveLayer();
    co_await clearPixels(*state.activeLayerID, state, edit);
}

} // namespace

Task<void> cut(CommandContext& context)
{
    co_await copy(context, false);
    DocumentEditing* document = context.document();
    if (!document) co_return;
    // Handed to the edit itself: when the clearing fails the step goes with it.
    auto recording = std::make_shared<const RecordedCommand>("core.cut", RecordedTarget::activeLayer());
    const LocalizedString title = AppStrings::r("history.cut", "Cut");
    const std::optional<std::string> symbol = "scissors";
    co_await document->perform(title, symbol, HistoryKind::edit, 0, std::move(recording), clearActiveLayer);
}

Task<void> clearPixels(LayerID layer, DocumentState& state, EditContext& edit)
{
    EditContext::EditableGrid editable = edit.editableGrid(layer, state, false);
    const PixelRect region = state.selection ? state.selection->bounds : PixelRect(state.canvas.size);
    // A cleared mask hides the layer; cleared colour pixels are transparent.
    const Image colour = Image::solid({0, 0, 0, editable.isMask ? 1.0f : 0.0f});
    RenderOptions options(RenderBlend::mixWithSelection, state.selection, layer);
    TileGrid cleared = co_await edit.render(colour, std::move(editable.grid), region, std::move(options));
    if (!state.pixels.contains(layer)) co_return;
    LayerPixels& pixels = state.pixels.at(layer);
    if (editable.isMask)
        pixels.mask = std::move(cleared);
    else
        pixels.color = std::move(cleared);
}

Task<void> replayCut(ActionStepContext& step)
{
    if (!step.renderer) throw EditError::unsupported("renderer");
    const LayerID layer = step.layer();
    co_await writeToPasteboard(step.state, *step.renderer, false, layer, AutomationEnvironment::pasteboard());
    auto clear = [layer](DocumentState& state, EditContext& edit) { return clearPixels(layer, state, edit); };
    co_await step.update(std::move(clear));
}

} // namespace tavrin::app::Clipboard
