#include "Features/Layers/Model/LayerPanelMemory.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/Contexts.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/AutomationEnvironment.h"

#include <algorithm>
#include <vector>

namespace tavrin::layers {

namespace {

/// One document's entry. A session is shared, so its lifetime is followed
/// through a weak pointer; the address alone could be taken by a document
/// opened after it went. A document that is not shared is known by its
/// address together with its identifier, which no other document has.
struct PanelMemoryEntry {
    std::weak_ptr<const void> lifetime;
    bool followsLifetime = false;
    const core::DocumentEditing* address = nullptr;
    core::DocumentID id;
    std::shared_ptr<LayerPanelMemory> memory;
};

std::vector<PanelMemoryEntry>& panelMemoryTable()
{
    static std::vector<PanelMemoryEntry> table;
    return table;
}

std::weak_ptr<const void> panelMemoryLifetime(core::DocumentEditing& document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) return session->weak_from_this();
    return {};
}

bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

std::shared_ptr<LayerPanelMemory> LayerPanelMemory::of(core::DocumentEditing& document)
{
    auto& table = panelMemoryTable();
    std::erase_if(table, [](const PanelMemoryEntry& e) { return e.followsLifetime && e.lifetime.expired(); });

    const std::weak_ptr<const void> lifetime = panelMemoryLifetime(document);
    const bool followsLifetime = !lifetime.expired();
    for (const PanelMemoryEntry& entry : table) {
        const bool match = followsLifetime ? entry.followsLifetime && sameOwner(entry.lifetime, lifetime)
                                           : !entry.followsLifetime && entry.address == &document &&
                                                 entry.id == document.id();
        if (match) return entry.memory;
    }
    PanelMemoryEntry entry{lifetime, followsLifetime, &document, document.id(), std::make_shared<LayerPanelMemory>()};
    table.push_back(entry);
    return entry.memory;
}

bool LayerPanelMemory::expandsAllStyleLists()
{
    static const bool expands = [] {
        const auto& arguments = core::AutomationEnvironment::processArguments();
        return std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                           [](const std::string& a) { return a == "-QVLayersExpandStyles" || a == "-QVUISnapshots"; });
    }();
    return expands;
}

bool LayerPanelMemory::isShowingMask(const std::optional<core::LayerID>& layer) const
{
    return layer && layer == maskViewLayer;
}

void LayerPanelMemory::showMask(const std::optional<core::LayerID>& layer, bool grayscale,
                                core::CommandContext& context)
{
    const std::optional<core::LayerID> old = maskViewLayer;
    if (old && layer != old) context.setPreview(std::nullopt, *old);
    maskViewLayer = layer;
    maskViewGrayscale = grayscale;
    if (layer) context.setPreview(core::LayerPreview::maskOverlay(grayscale), *layer);
}

void LayerPanelMemory::toggleMaskView(const core::LayerID& layer, bool grayscale, core::CommandContext& context)
{
    if (maskViewLayer == layer && maskViewGrayscale == grayscale)
        showMask(std::nullopt, true, context);
    else
        showMask(layer, grayscale, context);
}

} // namespace tavrin::layers
