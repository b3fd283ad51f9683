// Editing and clearing a layer's styles, copying and pasting them through the
// program's one style clipboard, and hiding or showing all of them.
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Styles/LayerStyleClipboard.h"
#include "Features/Layers/Styles/LayerStyleOps.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

namespace tavrin::layers::LayerCommands
{

namespace
{

using core::DocumentState;
using core::LayerID;

bool styleCommandsActiveHasStyles(const DocumentState& state)
{
    const std::optional<core::LayerNode> active = state.activeLayer();
    return active && LayerStyleOps::hasStyles(*active);
}

core::Task<void> styleCommandsEdit(core::CommandContext& context)
{
    const std::vector<std::string> ids = LayerStyleDialog::commandIDs(context.registry());
    if (ids.empty()) co_return;
    co_await context.perform(ids.front());
}

core::Task<void> styleCommandsCopy(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const DocumentState& state = document->state();
    if (!state.activeLayerID) co_return;
    if (const core::LayerNode* node = state.findNode(*state.activeLayerID))
        LayerStyleClipboard::setStored(LayerStyleOps::combined(*node));
    // Copying commits nothing that could carry the step, so it goes to the
    // recorder directly.
    if (auto* session = dynamic_cast<core::DocumentSession*>(document);
        session && session->actionRecorder && session->actionRecorder->isRecording())
        session->actionRecorder->recordCommand(std::make_shared<const core::RecordedCommand>(
            std::string(styleCopyID), std::nullopt, core::RecordedTarget::activeLayer()));
}

core::Task<void> styleCommandsCopyStep(core::ActionStepContext& step)
{
    const LayerID layer = step.layer();
    if (const core::LayerNode* node = step.state.findNode(layer))
        LayerStyleClipboard::setStored(LayerStyleOps::combined(*node));
    co_return;
}

core::Task<void> styleCommandsClearBody(DocumentState& state, core::EditContext&)
{
    if (!state.activeLayerID) throw core::EditError::noActiveLayer();
    LayerStyleOps::removeAll(*state.activeLayerID, state);
    co_return;
}

core::Task<void> styleCommandsClearPerform(LayerActions& actions)
{
    const std::optional<LayerID> active = actions.document().state().activeLayerID;
    if (!active) co_return;
    co_await actions.deleteAllStyles(*active);
}

core::Task<void> styleCommandsReplace(LayerStyleOps::StyleList list, LayerID layer, DocumentState& state)
{
    LayerStyleOps::replaceAll(list, layer, state);
    co_return;
}

core::Task<void> styleCommandsPastePerform(LayerActions& actions)
{
    core::DocumentEditing& document = actions.document();
    const std::optional<LayerID> active = document.state().activeLayerID;
    if (!active) throw core::EditError::noActiveLayer();
    core::DocumentEditing::Body body = [list = LayerStyleClipboard::stored(), layer = *active](DocumentState& state,
                                                                                            core::EditContext&) {
        return styleCommandsReplace(list, layer, state);
    };
    co_await document.perform(LayersStrings::r("layers.undo.stylePaste", "Paste Layer Style"), "doc.on.clipboard",
                              core::HistoryKind::edit, 0, nullptr, std::move(body));
}

std::optional<core::OpaqueContent> styleCommandsPastePayload(const DocumentState&)
{
    try {
        return core::OpaqueContent::encoding(std::string(RecordedLayerStyles::contentTypeID), 1,
                                             RecordedLayerStyles(LayerStyleClipboard::stored()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Task<void> styleCommandsPasteStep(core::ActionStepContext& step)
{
    const RecordedLayerStyles recorded = step.decode<RecordedLayerStyles>();
    const LayerID layer = step.layer();
    // The clipboard is read when the step plays, not when it was recorded.
    LayerStyleOps::StyleList list = recorded.usesClipboard ? LayerStyleClipboard::stored() : recorded.list();
    auto body = [list = std::move(list), layer](DocumentState& state) {
        return styleCommandsReplace(list, layer, state);
    };
    co_await step.update(std::move(body));
}

core::Task<void> styleCommandsSetAll(bool enabled, LayerID layer, DocumentState& state)
{
    LayerStyleOps::setAllEnabled(enabled, layer, state);
    co_return;
}

core::Task<void> styleCommandsHideAllPerform(LayerActions& actions)
{
    core::DocumentEditing& document = actions.document();
    const DocumentState& state = document.state();
    const core::LayerNode* node = state.activeLayerID ? state.findNode(*state.activeLayerID) : nullptr;
    if (!node) throw core::EditError::noActiveLayer();
    const bool show = node->effects->empty();
    core::DocumentEditing::Body body = [show, layer = node->id](DocumentState& working, core::EditContext&) {
        return styleCommandsSetAll(show, layer, working);
    };
    // One title both ways, as the history has always shown it.
    co_await document.perform(LayersStrings::r("layers.undo.styleDisableAll", "Hide All Effects"), "eye.slash",
                              core::HistoryKind::edit, 0, nullptr, std::move(body));
}

std::optional<core::OpaqueContent> styleCommandsVisibilityPayload(const DocumentState& state)
{
    const std::optional<core::LayerNode> active = state.activeLayer();
    try {
        return core::OpaqueContent::encoding(std::string(RecordedVisibility::contentTypeID), 1,
                                             RecordedVisibility{active ? active->effects->empty() : false});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Task<void> styleCommandsHideAllStep(core::ActionStepContext& step)
{
    bool visible = false;
    try {
        visible = step.decode<RecordedVisibility>().isVisible;
    } catch (const std::exception&) {
        visible = false;
    }
    const LayerID layer = step.layer();
    auto body = [visible, layer](DocumentState& state) { return styleCommandsSetAll(visible, layer, state); };
    co_await step.update(std::move(body));
}

} // namespace

void registerStyles(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(styleEditID), LayersStrings::r("layers.cmd.styleEdit", "Edit Layer Style…"), "fx", std::nullopt,
        nullptr, nullptr,
        [](core::CommandContext& context) {
            return isEnabled(context, [](const DocumentState& state) { return state.activeLayer().has_value(); }) &&
                   !LayerStyleDialog::commandIDs(context.registry()).empty();
        },
        nullptr, styleCommandsEdit));
    {
        Options o;
        o.symbol = "trash";
        o.enabled = styleCommandsActiveHasStyles;
        o.replay = styleCommandsClearBody;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return styleCommandsClearPerform(actions); };
        add(registry, std::string(styleDeleteAllID), LayersStrings::r("layers.cmd.styleDeleteAll", "Clear Layer Style"),
            std::move(o));
    }
    registerStyleClipboard(registry);
    const auto place = [&registry](std::string_view id, const char* section, std::int64_t order) {
        registry.registerMenuItem({std::string(id), core::MenuSectionID(section), order});
    };
    place(styleEditID, "layer#style", 15);
    place(styleCopyID, "layer#style", 16);
    place(stylePasteID, "layer#style", 17);
    place(styleDisableAllID, "layer#style", 18);
    place(styleDeleteAllID, "layer#style", 20);
    place(styleEditID, "context.layer#main", 55);
    place(styleDeleteAllID, "context.layer#main", 56);
}

void registerStyleClipboard(core::FeatureRegistry& registry)
{
    registry.registerCommand(core::CommandDescriptor(
        std::string(styleCopyID), LayersStrings::r("layers.cmd.styleCopy", "Copy Layer Style"), "doc.on.doc",
        std::nullopt, nullptr, nullptr,
        [](core::CommandContext& context) { return isEnabled(context, styleCommandsActiveHasStyles); },
        styleCommandsCopyStep, styleCommandsCopy));
    {
        Options o;
        o.symbol = "doc.on.clipboard";
        o.enabled = [](const DocumentState& state) {
            return state.activeLayerID.has_value() && !LayerStyleClipboard::stored().empty();
        };
        o.parameters = styleCommandsPastePayload;
        o.step = styleCommandsPasteStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return styleCommandsPastePerform(actions); };
        add(registry, std::string(stylePasteID), LayersStrings::r("layers.cmd.stylePaste", "Paste Layer Style"),
            std::move(o));
    }
    {
        Options o;
        o.symbol = "eye.slash";
        o.dynamicTitle = [](const DocumentState& state) -> std::optional<std::string> {
            const std::optional<core::LayerNode> active = state.activeLayer();
            if (!active || !LayerStyleOps::hasStyles(*active) || !active->effects->empty()) return std::nullopt;
            return LayersStrings::s("layers.cmd.styleEnableAll", "Show All Effects");
        };
        o.enabled = styleCommandsActiveHasStyles;
        o.parameters = styleCommandsVisibilityPayload;
        o.step = styleCommandsHideAllStep;
        o.perform = [](core::CommandContext&, LayerActions& actions) { return styleCommandsHideAllPerform(actions); };
        add(registry, std::string(styleDisableAllID), LayersStrings::r("layers.cmd.styleDisableAll", "Hide All Effects"),
            std::move(o));
    }
}

} // namespace tavrin::layers::LayerCommands
