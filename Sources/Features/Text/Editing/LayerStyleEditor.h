#pragma once
// Turns the changes made in the text and shape inspectors into one live edit
// of an existing layer and commits it some time after the user stops: every
// burst of changes shows at once and lands in the history as one entry,
// however many controls were touched. The editor knows no fields: callers
// hand it how to read the model from the layer and how to change it.
//
// Commits of one editor land in the order they started; a text editing
// session beginning on the layer starts a waiting commit at once.
//
// Thread safety: main thread only.
#include "Features/Text/Editing/LiveContentEdit.h"

#include "Core/Model/Layers.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin::text {

template <RenderableContent M>
class LayerStyleEditor : public std::enable_shared_from_this<LayerStyleEditor<M>> {
public:
    using Edit = LiveContentEdit<M>;
    /// The model stored in a layer; none when the layer is not of this kind.
    using Decode = std::function<std::optional<M>(const core::LayerNode& node)>;
    using Change = std::function<void(M& model)>;

    LayerStyleEditor(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID,
                     core::LocalizedString title, std::string symbol, std::chrono::milliseconds debounce);
    /// Releasing cancels nothing: a waiting commit keeps the editor alive until it starts.
    ~LayerStyleEditor();
    LayerStyleEditor(const LayerStyleEditor&) = delete;
    LayerStyleEditor& operator=(const LayerStyleEditor&) = delete;

    std::function<void(const std::exception&)> onError;
    typename Edit::Naming naming;

    const core::LayerID& layerID() const { return layerID_; }
    const std::shared_ptr<core::DocumentEditing>& document() const { return document_; }
    /// The open live edit holding changes not yet handed to a commit.
    const std::shared_ptr<Edit>& edit() const { return edit_; }
    /// The most recently started commit; kept after it ended.
    const std::shared_ptr<core::StartedTask>& commitTask() const { return commitTask_; }

    /// Applies `change` to the live model (opening a live edit from the
    /// layer when none is open) and schedules the commit: one turn later
    /// when `immediate`, else after the debounce. A missing layer or one of
    /// another kind drops the change; a locked one reports "The layer is locked.".
    void change(const Decode& decode, bool immediate, const Change& change);
    /// Hands the pending live edit, if any, to a new commit at once.
    void startCommit();

private:
    void scheduleCommit(std::chrono::milliseconds after);
    static core::Task<void> waitThenCommit(std::shared_ptr<LayerStyleEditor> self, std::chrono::milliseconds after);
    static core::Task<void> runCommit(std::shared_ptr<Edit> edit, std::shared_ptr<core::StartedTask> previous,
                                      std::function<void(const std::exception&)> report);

    std::shared_ptr<core::DocumentEditing> document_;
    core::LayerID layerID_;
    core::LocalizedString title_;
    std::string symbol_;
    std::chrono::milliseconds debounce_;
    std::shared_ptr<Edit> edit_;
    std::shared_ptr<core::StartedTask> waitTask_;
    std::shared_ptr<core::StartedTask> commitTask_;
};

extern template class LayerStyleEditor<TextLayerModel>;
extern template class LayerStyleEditor<ShapeLayerModel>;

using TextStyleEditor = LayerStyleEditor<TextLayerModel>;
using ShapeStyleEditor = LayerStyleEditor<ShapeLayerModel>;

} // namespace tavrin::text
