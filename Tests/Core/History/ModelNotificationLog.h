#pragma once
// Counts the notifications of every published property of a document model
// and of its layer models, so tests can check exactly what a change woke.
#include "Core/History/DocumentModel.h"

#include <map>
#include <string>
#include <vector>

namespace tavrin::core::testing {

using Counts = std::map<std::string, int>;

/// Watches the model and the layer models it holds when the log starts.
class NotificationLog {
public:
    explicit NotificationLog(const DocumentModel& model)
    {
        watch("revision", model.revisionProperty());
        watch("canvas", model.canvasProperty());
        watch("layerTree", model.layerTreeProperty());
        watch("activeLayerID", model.activeLayerIDProperty());
        watch("activeEditTarget", model.activeEditTargetProperty());
        watch("selectedLayerIDs", model.selectedLayerIDsProperty());
        watch("selectionBounds", model.selectionBoundsProperty());
        watch("isQuickMaskActive", model.isQuickMaskActiveProperty());
        watch("quickMaskClipBounds", model.quickMaskClipBoundsProperty());
        watch("isBlockedByJob", model.isBlockedByJobProperty());
        watch("holdpoints", model.history().holdpointsProperty());
        for (const LayerNode& node : model.state().allNodes()) {
            const auto layer = model.layer(node.id);
            const std::string n = node.name + ".";
            watch(n + "name", layer->nameProperty());
            watch(n + "isVisible", layer->isVisibleProperty());
            watch(n + "opacity", layer->opacityProperty());
            watch(n + "blendMode", layer->blendModeProperty());
            watch(n + "locks", layer->locksProperty());
            watch(n + "isClipped", layer->isClippedProperty());
            watch(n + "mask", layer->maskProperty());
            watch(n + "kind", layer->kindProperty());
            watch(n + "extensionKeys", layer->extensionKeysProperty());
            watch(n + "pixelRevision", layer->pixelRevisionProperty());
            watch(n + "maskRevision", layer->maskRevisionProperty());
            watch(n + "isMissingHandler", layer->isMissingHandlerProperty());
            watch(n + "contentStatus", layer->contentStatusProperty());
        }
    }

    std::map<std::string, int> counts;

private:
    template <class T>
    void watch(const std::string& name, const Observable<T>& property)
    {
        subscriptions_.push_back(property.observe([this, name] { ++counts[name]; }));
    }
    std::vector<Subscription> subscriptions_;
};

} // namespace tavrin::core::testing
