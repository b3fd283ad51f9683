// Paste Into in Edit ▸ Paste Special, and the layer context menu made of
// commands the other registrations of the package have placed already.
#include "Features/Layers/Commands/LayerCommands.h"
#include "Features/Layers/Commands/PasteInto.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/IO/ClipboardImage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Pasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace tavrin::layers::LayerCommands
{

namespace
{

/// The system clipboard's last answer; none once it has changed. Asking the
/// clipboard of another program can wait on it, and menus ask often.
std::optional<bool>& contextMenuKnownImage()
{
    static std::optional<bool> known;
    return known;
}

core::Task<void> contextMenuPasteInto(core::CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    co_await PasteInto::perform(*document, core::AutomationEnvironment::pasteboard());
}

} // namespace

bool pasteboardHasImage(const core::Pasteboard& pasteboard)
{
    core::assertMainThread();
    if (!pasteboard.isGeneral() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return core::ClipboardImage::hasImage(pasteboard.mimeData());
    static const bool watching = [] {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { contextMenuKnownImage().reset(); });
        return true;
    }();
    (void)watching;
    std::optional<bool>& known = contextMenuKnownImage();
    if (!known) known = core::ClipboardImage::hasImage(pasteboard.mimeData());
    return *known;
}

void registerPasteInto(core::FeatureRegistry& registry)
{
    Options o;
    o.symbol = "doc.on.clipboard";
    o.shortcut = *core::ShortcutKey::parsing("alt+shift+cmd+v");
    o.enabled = [](const core::DocumentState& state) {
        return state.selection.has_value() && pasteboardHasImage(core::AutomationEnvironment::pasteboard());
    };
    o.perform = [](core::CommandContext& context, LayerActions&) { return contextMenuPasteInto(context); };
    add(registry, std::string(pasteIntoID), LayersStrings::r("layers.cmd.pasteInto", "Paste Into"), std::move(o));
    registry.registerMenuItem({std::string(pasteIntoID), core::MenuSectionID("edit/pasteSpecial#main"), 30});
}

void registerContextMenu(core::FeatureRegistry& registry)
{
    const auto place = [&registry](std::string_view id, const char* section, std::int64_t order) {
        registry.registerMenuItem({std::string(id), core::MenuSectionID(section), order});
    };
    place(propertiesID, "context.layer#main", 10);
    place(duplicateID, "context.layer#main", 20);
    place(deleteID, "context.layer#main", 30);
    place(renameID, "context.layer#main", 40);
    place("layers.clippingMask", "context.layer#main", 50);
    registry.registerSubmenu({"layers.contextRasterize", LayersStrings::r("layers.menu.rasterize", "Rasterize"),
                              core::MenuSectionID("context.layer#main"), 60, {"main"}});
    place(rasterizeID, "layers.contextRasterize#main", 10);
    place(mergeDownID, "context.layer#main", 70);
    place("layers.selectionFromTransparency", "context.layer#main", 80);
    place("layers.mask.add", "context.layer#mask", 10);
    place("layers.mask.editTarget", "context.layer#mask", 20);
    place("layers.mask.view", "context.layer#mask", 30);
    registry.registerSubmenu({"layers.contextMask", LayersStrings::r("layers.menu.layerMask", "Layer Mask"),
                              core::MenuSectionID("context.layer#mask"), 40, {"main"}});
    place("layers.mask.toggle", "layers.contextMask#main", 10);
    place("layers.mask.invert", "layers.contextMask#main", 20);
    place("layers.mask.apply", "layers.contextMask#main", 30);
    place("layers.mask.delete", "layers.contextMask#main", 40);
}

} // namespace tavrin::layers::LayerCommands
