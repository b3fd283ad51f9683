#pragma once
// One editing pass over one text or shape layer: every new model is rendered
// away from the main thread and shown in the document at once through one
// interactive edit (no history entry); the pass ends in `commit()`, which
// writes the final model as exactly one history entry, or in `cancel()`,
// which puts the document back while its history has not moved.
//
// At most one raster is computed at a time: models that arrive meanwhile are
// folded into the next pass, which renders the newest. Before a raster is
// applied the edit waits until the document is idle and reconciles itself
// with what happened outside: a history move drops the interactive edit, a
// vanished layer ends the edit, and a change of the layer's content by
// someone else is merged field by field into the edit's own model.
//
// Successive edits of one layer are serialised: an edit is handed the
// earlier edit's commit and waits for it before it touches the document.
//
// Thread safety: main thread only; the rasterizing runs on workers on copies.
#include "Features/Text/Editing/ActiveContentEditing.h"
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Editing/EditContext.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/StartedTask.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {
class InteractiveEdit;
}

namespace tavrin::text {

template <RenderableContent M>
class LiveContentEdit : public std::enable_shared_from_this<LiveContentEdit<M>> {
public:
    using Model = M;
    /// The name to give the layer from the new model, the model when the
    /// edit began and the layer's current name; none leaves the name alone.
    using Naming = std::function<std::optional<std::string>(const M& model, const std::optional<M>& original,
                                                            const std::optional<std::string>& name)>;

    /// What the document holds under the edited layer's id.
    struct LayerContent {
        enum class Case : std::uint8_t { content, absent, other };
        Case kind = Case::absent;
        std::optional<M> model;
        bool operator==(const LayerContent&) const = default;
    };
    enum class SyncResult : std::uint8_t { unchanged, rebased, lost };
    struct Rendered {
        M model;
        core::CanvasInfo canvas;
        core::TileGrid grid;
    };

    /// Starts nothing and touches no document state; `after` is an earlier
    /// edit's commit of the same layer that must end first.
    LiveContentEdit(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID, M model,
                    std::optional<M> original, bool isNewLayer, core::LayerTreePosition insertPosition,
                    core::LocalizedString title, std::string symbol, std::shared_ptr<core::StartedTask> after);
    LiveContentEdit(const LiveContentEdit&) = delete;
    LiveContentEdit& operator=(const LiveContentEdit&) = delete;
    /// Neither commits nor cancels: owners end every edit themselves.
    ~LiveContentEdit();

    Naming naming;
    /// Whether a model counts as blank: a blank new layer is never inserted
    /// or created, and an existing layer committed blank is removed.
    std::function<bool(const M&)> isBlank;
    /// Rasterizing and encoding failures.
    std::function<void(const std::exception&)> onError;
    /// Called once when the layer is gone or no longer holds this kind of content.
    std::function<void()> onLayerLost;
    /// Each model made by merging an outside change into the edit's own.
    std::function<void(const M&)> onRebase;

    const core::LayerID& layerID() const { return layerID_; }
    const M& model() const { return model_; }
    const std::optional<M>& original() const { return original_; }
    bool isNewLayer() const { return isNewLayer_; }
    bool isFinished() const { return finished_; }
    bool wasInserted() const { return wasInserted_; }
    const core::LocalizedString& title() const { return title_; }
    std::uint64_t generation() const { return generation_; }
    std::uint64_t appliedGeneration() const { return appliedGeneration_; }
    const std::optional<Rendered>& rendered() const { return rendered_; }
    /// The running render task, if any.
    const std::shared_ptr<core::StartedTask>& renderTask() const { return renderTask_; }
    bool isRendering() const { return renderTask_ && !renderTask_->isFinished(); }

    /// Takes a new model (sanitized); an equal model once a raster exists renders nothing.
    void set(const M& model);
    /// Writes the newest model as one history entry; false when nothing had
    /// to be written, the edit had ended or the layer is gone. Throws
    /// EditError::conflict after three stale attempts and passes on
    /// rendering, encoding and edit errors; the live changes are then discarded.
    core::Task<bool> commit();
    /// Discards the live changes; when the document is in the middle of an
    /// edit, the discard waits for it and the returned task ends with it.
    std::shared_ptr<core::StartedTask> cancel();

    static LayerContent layerContent(const core::LayerID& layer, const core::DocumentState& state);

private:
    void scheduleRender();
    static core::Task<void> renderTaskBody(std::weak_ptr<LiveContentEdit> weak);
    core::Task<void> renderLoop();
    core::Task<void> waitForPredecessor();
    void applyLive(const M& model, const core::TileGrid& grid);
    void apply(const core::OpaqueContent& payload, const M& model, const core::TileGrid& grid,
               core::DocumentState& state) const;
    SyncResult sync();
    void loseLayer();
    core::Task<bool> commitAttempts();
    core::Task<core::TileGrid> finalGrid(const M& model, const core::CanvasInfo& canvas);
    void discardLiveNow();
    static core::Task<void> deferredDiscard(std::shared_ptr<LiveContentEdit> self);
    void dropInteractive();
    HistoryMarker currentMarker() const;
    core::EditContext::MemoryCheck memoryCheck() const;

    std::shared_ptr<core::DocumentEditing> document_;
    core::LayerID layerID_;
    bool isNewLayer_;
    core::LayerTreePosition insertPosition_;
    std::optional<M> original_;
    core::LocalizedString title_;
    std::string symbol_;
    std::shared_ptr<core::StartedTask> predecessor_;
    M model_;
    bool finished_ = false;
    std::shared_ptr<core::InteractiveEdit> interactive_;
    HistoryMarker marker_;
    std::optional<M> expected_;
    std::optional<M> committed_;
    bool wasInserted_ = false;
    std::optional<Rendered> rendered_;
    std::shared_ptr<core::StartedTask> renderTask_;
    std::uint64_t generation_ = 0;
    std::uint64_t appliedGeneration_ = 0;
    // The name this edit last gave the layer and the name it replaced.
    mutable std::optional<std::string> givenName_;
    mutable std::optional<std::string> startName_;
};

extern template class LiveContentEdit<TextLayerModel>;
extern template class LiveContentEdit<ShapeLayerModel>;

using TextLiveEdit = LiveContentEdit<TextLayerModel>;
using ShapeLiveEdit = LiveContentEdit<ShapeLayerModel>;

/// True when the text is empty or only white space (line breaks included).
bool isBlankText(const std::string& text);
/// The automatic name of a text layer, unless the layer carries a name of the user's own.
std::optional<std::string> textAutoNaming(const TextLayerModel& model, const std::optional<TextLayerModel>& original,
                                          const std::optional<std::string>& name);

} // namespace tavrin::text
