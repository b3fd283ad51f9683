#pragma once
// What the layers panel remembers about one open document without storing it
// in the document: which style lists are expanded, which layer is soloed with
// the visibility to restore, and whether the canvas shows a layer's mask
// instead of the image. One memory per open document, outside the document
// value and the undo history; it outlives the panel's views, is never saved,
// and starts empty in every run. It does not look its ids up in the document:
// a remembered layer may since have been deleted.
//
// The table of memories holds its documents weakly: a memory lives as long as
// its document, and a document opened later never takes over the memory of
// one that has gone (entries of gone documents are pruned).
//
// Thread safety: main thread only, like the panel and the session it talks to.
#include "Core/Model/Layers.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tavrin::core {
class CommandContext;
class DocumentEditing;
} // namespace tavrin::core

namespace tavrin::layers {

class LayerPanelMemory {
public:
    /// Layers whose list of style rows is expanded in the outline.
    std::unordered_set<core::LayerID> expandedStyles;
    /// The visibility to restore when the current solo is undone, as the solo operation answered it.
    std::optional<std::unordered_map<core::LayerID, bool>> soloVisibility;
    /// The layer the panel's solo shows alone.
    std::optional<core::LayerID> soloLayer;
    /// The layer whose mask the canvas shows.
    std::optional<core::LayerID> maskViewLayer;
    /// The mask view's mode: the mask itself in grey, or (false) a red tint
    /// over the parts of the image the mask hides.
    bool maskViewGrayscale = true;

    /// The document's memory, made empty on first use.
    static std::shared_ptr<LayerPanelMemory> of(core::DocumentEditing& document);
    /// True when "-QVLayersExpandStyles" or "-QVUISnapshots" is among the launch
    /// arguments: every style list is then shown expanded. Fixed at first use.
    static bool expandsAllStyleLists();

    /// Whether the canvas shows the mask of `layer` (false for no layer).
    bool isShowingMask(const std::optional<core::LayerID>& layer) const;
    /// Shows the mask of `layer` in the given mode, moving the view from
    /// another layer (whose preview goes first), or switches it off for no
    /// layer; the mode is stored either way.
    void showMask(const std::optional<core::LayerID>& layer, bool grayscale, core::CommandContext& context);
    /// Shows the mask of `layer` in that mode, or hides the mask view (and
    /// returns to grey) when exactly that is shown already.
    void toggleMaskView(const core::LayerID& layer, bool grayscale, core::CommandContext& context);
};

} // namespace tavrin::layers
