#pragma once
// What panels see of one layer: an observable mirror of the layer's settings,
// a summary of its kind, counters that grow when its pixels or its mask
// change, and whether the program can handle the layer and what its content
// handler says about it. The document model keeps one per layer of the
// current document value and refreshes it after every change; nothing else
// writes it. `LayerTreeItem` is the shape of the layers panel's tree.
//
// Each property notifies only when its own value changes, so a row is woken
// only by what it shows.
//
// Thread safety: main thread only.
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Model/DocumentSources.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Observation.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

namespace tavrin::core {

/// The kind of a layer as lists show it: the type identifier of a content or
/// adjustment payload, without the payload.
class LayerKindSummary {
public:
    enum class Case : std::uint8_t { pixel, content, adjustment, group };

    static LayerKindSummary pixel() { return LayerKindSummary(Case::pixel, {}); }
    static LayerKindSummary content(std::string typeID) { return LayerKindSummary(Case::content, std::move(typeID)); }
    static LayerKindSummary adjustment(std::string typeID)
    {
        return LayerKindSummary(Case::adjustment, std::move(typeID));
    }
    static LayerKindSummary group() { return LayerKindSummary(Case::group, {}); }
    /// The summary of a layer's kind.
    static LayerKindSummary of(const LayerKind& kind);

    Case kind() const { return case_; }
    /// The payload's type identifier; empty for pixel layers and groups.
    const std::string& typeID() const { return typeID_; }

    bool operator==(const LayerKindSummary&) const = default;

private:
    LayerKindSummary(Case c, std::string typeID) : case_(c), typeID_(std::move(typeID)) {}
    Case case_ = Case::pixel;
    std::string typeID_;
};

/// One row of the layers panel's tree.
struct LayerTreeItem {
    LayerID id;
    /// The items of a group's children, top-most first (an empty list for an
    /// empty group); none for a layer that is not a group.
    std::optional<std::vector<LayerTreeItem>> children;
    /// The group's stored expansion; false for other layers.
    bool isExpanded = false;

    bool operator==(const LayerTreeItem&) const = default;
};

class LayerViewModel {
public:
    /// Answers whether the program handles layers of a kind.
    using HandlerLookup = std::function<bool(const LayerKindSummary&)>;
    /// Answers what a content handler reports about a payload.
    using StatusLookup = std::function<std::optional<LayerContentStatus>(const OpaqueContent&)>;

    explicit LayerViewModel(LayerID id) : id_(std::move(id)) {}
    LayerViewModel(const LayerViewModel&) = delete;
    LayerViewModel& operator=(const LayerViewModel&) = delete;

    const LayerID& id() const { return id_; }
    const std::string& name() const { return name_.get(); }
    bool isVisible() const { return isVisible_.get(); }
    float opacity() const { return opacity_.get(); }
    LayerBlendMode blendMode() const { return blendMode_.get(); }
    LayerLocks locks() const { return locks_.get(); }
    bool isClipped() const { return isClipped_.get(); }
    const std::optional<LayerMaskInfo>& mask() const { return mask_.get(); }
    const LayerKindSummary& kind() const { return kind_.get(); }
    /// The keys of the layer's extension records.
    const std::set<std::string>& extensionKeys() const { return extensionKeys_.get(); }
    /// Grows by one with every change of the layer's colour grid.
    std::int64_t pixelRevision() const { return pixelRevision_.get(); }
    /// Grows by one with every change of the layer's mask grid.
    std::int64_t maskRevision() const { return maskRevision_.get(); }
    /// No loaded package handles the layer's content or adjustment type.
    bool isMissingHandler() const { return isMissingHandler_.get(); }
    const std::optional<LayerContentStatus>& contentStatus() const { return contentStatus_.get(); }

    const Observable<std::string>& nameProperty() const { return name_; }
    const Observable<bool>& isVisibleProperty() const { return isVisible_; }
    const Observable<float>& opacityProperty() const { return opacity_; }
    const Observable<LayerBlendMode>& blendModeProperty() const { return blendMode_; }
    const Observable<LayerLocks>& locksProperty() const { return locks_; }
    const Observable<bool>& isClippedProperty() const { return isClipped_; }
    const Observable<std::optional<LayerMaskInfo>>& maskProperty() const { return mask_; }
    const Observable<LayerKindSummary>& kindProperty() const { return kind_; }
    const Observable<std::set<std::string>>& extensionKeysProperty() const { return extensionKeys_; }
    const Observable<std::int64_t>& pixelRevisionProperty() const { return pixelRevision_; }
    const Observable<std::int64_t>& maskRevisionProperty() const { return maskRevision_; }
    const Observable<bool>& isMissingHandlerProperty() const { return isMissingHandler_; }
    const Observable<std::optional<LayerContentStatus>>& contentStatusProperty() const { return contentStatus_; }

    /// Brings the model up to `node`. `pixels` and `previousPixels` are the
    /// layer's grids in the new and the previous document value (none when
    /// the value holds no entry; with no previous value at all pass
    /// `hasPrevious` false and every grid counts as new). The status lookup
    /// is asked only when a content layer's payload differs from the one it
    /// was last asked about, with the document's sources as the scope.
    void refresh(const LayerNode& node, const LayerPixels* pixels, const LayerPixels* previousPixels,
                 bool hasPrevious, const HandlerLookup& handlerLookup, const StatusLookup& statusLookup,
                 const std::unordered_set<SourceID>& sources);

    /// Whether a layer's grid changed between two document values, judged
    /// from the tile maps and fills without reading pixels.
    static bool gridChanged(const std::optional<TileGrid>& grid, const std::optional<TileGrid>& previous);

private:
    LayerID id_;
    Observable<std::string> name_;
    Observable<bool> isVisible_{true};
    Observable<float> opacity_{1.0f};
    Observable<LayerBlendMode> blendMode_{LayerBlendMode::normal};
    Observable<LayerLocks> locks_;
    Observable<bool> isClipped_{false};
    Observable<std::optional<LayerMaskInfo>> mask_;
    Observable<LayerKindSummary> kind_{LayerKindSummary::pixel()};
    Observable<std::set<std::string>> extensionKeys_;
    Observable<std::int64_t> pixelRevision_{0};
    Observable<std::int64_t> maskRevision_{0};
    Observable<bool> isMissingHandler_{false};
    Observable<std::optional<LayerContentStatus>> contentStatus_;
    /// The payload the status was last asked for.
    std::optional<OpaqueContent> statusContent_;
};

/// The tree of the layers panel for a layer list stored bottom-up: items
/// top-most first, groups with their children, at every level.
std::vector<LayerTreeItem> makeLayerTree(const std::vector<LayerNode>& nodes);

} // namespace tavrin::core
