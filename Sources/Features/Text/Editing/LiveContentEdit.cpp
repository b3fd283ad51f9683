#include "Features/Text/Editing/LiveContentEdit.h"

#include "Features/Text/Model/ContentRasterGrid.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Support/CoreErrors.h"

#include <QString>

namespace tavrin::text {

namespace {

/// Thrown inside a commit's write when the document no longer matches the
/// final rendering; it never leaves `commit()`.
struct StaleCommit : std::exception {
    const char* what() const noexcept override { return "stale commit"; }
};

template <class M>
core::Task<void> liveEditCommitWrite(typename LiveContentEdit<M>::LayerContent noted, core::CanvasInfo canvas,
                                     bool blank, core::LayerID id, std::function<void(core::DocumentState&)> write,
                                     core::DocumentState& state)
{
    if (!(state.canvas == canvas)) throw StaleCommit();
    if (!(LiveContentEdit<M>::layerContent(id, state) == noted)) throw StaleCommit();
    if (blank) {
        if (state.findNode(id)) state.remove({id});
        co_return;
    }
    write(state);
}

} // namespace

bool isBlankText(const std::string& text)
{
    for (const QChar c : QString::fromStdString(text))
        if (!c.isSpace()) return false;
    return true;
}

std::optional<std::string> textAutoNaming(const TextLayerModel& model, const std::optional<TextLayerModel>& original,
                                          const std::optional<std::string>& name)
{
    if (name && original && *name != TextLayerModel::autoName(original->text)) return std::nullopt;
    return TextLayerModel::autoName(model.text);
}

template <RenderableContent M>
LiveContentEdit<M>::LiveContentEdit(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID, M model,
                                    std::optional<M> original, bool isNewLayer,
                                    core::LayerTreePosition insertPosition, core::LocalizedString title,
                                    std::string symbol, std::shared_ptr<core::StartedTask> after)
    : naming([](const M&, const std::optional<M>&, const std::optional<std::string>&) {
          return std::optional<std::string>();
      }),
      isBlank([](const M&) { return false; }), document_(std::move(document)), layerID_(layerID),
      isNewLayer_(isNewLayer), insertPosition_(std::move(insertPosition)), original_(std::move(original)),
      title_(std::move(title)), symbol_(std::move(symbol)), predecessor_(std::move(after)),
      model_(model.sanitized()), marker_(HistoryMarker::of(*document_)), expected_(original_), committed_(original_)
{
}

template <RenderableContent M>
LiveContentEdit<M>::~LiveContentEdit() = default;

template <RenderableContent M>
void LiveContentEdit<M>::set(const M& model)
{
    if (finished_) return;
    M next = model.sanitized();
    if (next == model_ && rendered_) return;
    model_ = std::move(next);
    ++generation_;
    scheduleRender();
}

template <RenderableContent M>
void LiveContentEdit<M>::scheduleRender()
{
    if (renderTask_ || finished_) return;
    renderTask_ = core::StartedTask::start(renderTaskBody(this->weak_from_this()));
}

template <RenderableContent M>
core::Task<void> LiveContentEdit<M>::renderTaskBody(std::weak_ptr<LiveContentEdit> weak)
{
    if (const std::shared_ptr<LiveContentEdit> self = weak.lock()) co_await self->renderLoop();
    if (const std::shared_ptr<LiveContentEdit> self = weak.lock()) self->renderTask_ = nullptr;
}

template <RenderableContent M>
core::Task<void> LiveContentEdit<M>::waitForPredecessor()
{
    if (!predecessor_) co_return;
    const std::shared_ptr<core::StartedTask> earlier = predecessor_;
    co_await core::StartedTask::wait(earlier);
    predecessor_ = nullptr;
}

template <RenderableContent M>
core::Task<void> LiveContentEdit<M>::renderLoop()
{
    co_await waitForPredecessor();
    if (finished_) co_return;
    if (sync() == SyncResult::lost) {
        loseLayer();
        co_return;
    }
    for (;;) {
        const std::uint64_t generation = generation_;
        const M model = model_;
        const core::CanvasInfo canvas = document_->state().canvas;
        core::TileGrid grid;
        try {
            grid = co_await ContentRaster::grid(model, canvas, memoryCheck());
        } catch (const core::CancellationError&) {
            co_return;
        } catch (const std::exception& error) {
            if (onError && !finished_) onError(error);
            co_return;
        }
        if (finished_) co_return;
        const bool idle = co_await document_->waitUntilIdle();
        if (!idle || finished_) co_return;
        const SyncResult result = sync();
        if (result == SyncResult::lost) {
            loseLayer();
            co_return;
        }
        if (result == SyncResult::unchanged && document_->state().canvas == canvas) {
            rendered_ = Rendered{model, canvas, grid};
            applyLive(model, grid);
            appliedGeneration_ = generation;
            if (generation == generation_) co_return;
        }
        // Otherwise the raster is dropped: the model or the canvas changed under it.
        if (finished_) co_return;
        if (sync() == SyncResult::lost) {
            loseLayer();
            co_return;
        }
    }
}

template <RenderableContent M>
void LiveContentEdit<M>::applyLive(const M& model, const core::TileGrid& grid)
{
    if (isNewLayer_ && isBlank && isBlank(model) && !document_->state().findNode(layerID_)) return;
    core::OpaqueContent payload;
    try {
        payload = content(model);
    } catch (const std::exception& error) {
        if (onError) onError(error);
        return;
    }
    if (!interactive_) interactive_ = document_->beginInteractive(title_, symbol_);
    interactive_->update([&](core::DocumentState& state) { apply(payload, model, grid, state); });
    if (document_->state().findNode(layerID_)) {
        expected_ = model;
        wasInserted_ = true;
    }
}

template <RenderableContent M>
void LiveContentEdit<M>::apply(const core::OpaqueContent& payload, const M& model, const core::TileGrid& grid,
                               core::DocumentState& state) const
{
    if (const core::LayerNode* node = state.findNode(layerID_)) {
        // A name this edit gave the layer itself counts as the name the
        // layer had before: otherwise the first keystroke's name would stick
        // and every later text be judged a name of the user's own.
        std::optional<std::string> current = node->name;
        if (givenName_ && node->name == *givenName_)
            current = startName_;
        else
            startName_ = node->name;
        const std::optional<std::string> name = naming ? naming(model, original_, current) : std::nullopt;
        if (name) givenName_ = *name;
        state.update(layerID_, [&](core::LayerNode& n) {
            n.kind = core::LayerKind::content(payload);
            if (name) n.name = *name;
        });
        std::optional<core::TileGrid> mask;
        if (const auto it = state.pixels.find(layerID_); it != state.pixels.end()) mask = it->second.mask;
        state.pixels[layerID_] = core::LayerPixels{grid, std::move(mask)};
    } else {
        if (!isNewLayer_) return;
        const std::optional<std::string> name = naming ? naming(model, std::nullopt, std::nullopt) : std::nullopt;
        const core::LayerNode inserted(layerID_, name.value_or(""), core::LayerKind::content(payload));
        startName_ = std::nullopt;
        givenName_ = inserted.name;
        // A reference layer deleted meanwhile leaves nothing to stand above:
        // the layer goes to the top instead of failing the edit.
        const core::LayerTreePosition at = insertPosition_.layer() && !state.findNode(*insertPosition_.layer())
                                               ? core::LayerTreePosition::top()
                                               : insertPosition_;
        state.insert(inserted, core::LayerPixels{grid, std::nullopt}, at);
    }
    if (state.activeLayerID != layerID_) state.setActiveLayer(layerID_);
}

template <RenderableContent M>
typename LiveContentEdit<M>::LayerContent LiveContentEdit<M>::layerContent(const core::LayerID& layer,
                                                                           const core::DocumentState& state)
{
    const core::LayerNode* node = state.findNode(layer);
    if (!node) return {LayerContent::Case::absent, std::nullopt};
    const core::OpaqueContent* payload = node->kind.payload();
    if (node->kind.kind() != core::LayerKind::Case::content || !payload || payload->typeID != M::typeID)
        return {LayerContent::Case::other, std::nullopt};
    try {
        return {LayerContent::Case::content, decode<M>(*payload)};
    } catch (const std::exception&) {
        return {LayerContent::Case::other, std::nullopt};
    }
}

template <RenderableContent M>
HistoryMarker LiveContentEdit<M>::currentMarker() const
{
    return HistoryMarker::of(*document_);
}

template <RenderableContent M>
void LiveContentEdit<M>::dropInteractive()
{
    // The core puts its committed value back when an open interactive edit
    // goes; every drop here follows a history move or this edit's own write,
    // after which the committed value already holds what is live.
    interactive_ = nullptr;
}

template <RenderableContent M>
typename LiveContentEdit<M>::SyncResult LiveContentEdit<M>::sync()
{
    const LayerContent current = layerContent(layerID_, document_->state());
    const HistoryMarker now = currentMarker();
    // The layer's model at the history position seen before a move: what an
    // undo or redo started from, so the merge below keeps every field the
    // user changed in this edit, applied live or not.
    std::optional<M> before;
    if (now != marker_) {
        before = committed_;
        // The history moved: the next live application begins a new
        // interactive edit from the document as it is now.
        dropInteractive();
        marker_ = now;
        committed_ = current.kind == LayerContent::Case::content ? current.model : std::nullopt;
    }
    if (current.kind == LayerContent::Case::absent) {
        if (isNewLayer_ && !wasInserted_) {
            expected_ = std::nullopt;
            return SyncResult::unchanged;
        }
        return SyncResult::lost;
    }
    if (current.kind == LayerContent::Case::other) return SyncResult::lost;
    const M& found = *current.model;
    if (expected_ && *expected_ == found) return SyncResult::unchanged;
    const M& base = before ? *before : expected_ ? *expected_ : found;
    M merged = rebased(model_, base, found);
    expected_ = found;
    if (merged == model_) return SyncResult::unchanged;
    model_ = std::move(merged);
    ++generation_;
    if (onRebase) onRebase(model_);
    return SyncResult::rebased;
}

template <RenderableContent M>
void LiveContentEdit<M>::loseLayer()
{
    const bool first = !finished_;
    finished_ = true;
    if (renderTask_) renderTask_->cancel();
    dropInteractive();
    if (first && onLayerLost) onLayerLost();
}

template <RenderableContent M>
core::EditContext::MemoryCheck LiveContentEdit<M>::memoryCheck() const
{
    auto* session = dynamic_cast<core::DocumentSession*>(document_.get());
    if (!session) return {};
    std::shared_ptr<core::EditContext> context = session->makeEditContext(session->state());
    return [context](std::int64_t bytes) { context->ensureAvailable(bytes); };
}

// ---------------------------------------------------------------- commit and cancel

template <RenderableContent M>
core::Task<bool> LiveContentEdit<M>::commit()
{
    if (finished_) co_return false;
    const std::shared_ptr<LiveContentEdit> keep = this->shared_from_this();
    finished_ = true;
    if (renderTask_) renderTask_->cancel();
    std::exception_ptr failure;
    try {
        const bool written = co_await commitAttempts();
        co_return written;
    } catch (...) {
        failure = std::current_exception();
    }
    if (interactive_) {
        co_await document_->waitUntilIdle();
        discardLiveNow();
    }
    std::rethrow_exception(failure);
}

template <RenderableContent M>
core::Task<bool> LiveContentEdit<M>::commitAttempts()
{
    co_await waitForPredecessor();
    int attempts = 0;
    if (sync() == SyncResult::lost) {
        dropInteractive();
        if (onLayerLost) onLayerLost();
        co_return false;
    }
    for (;;) {
        const bool blank = isBlank && isBlank(model_);
        const bool needed = committed_ ? !(*committed_ == model_) : (isNewLayer_ && !blank);
        if (!needed) {
            if (interactive_) {
                co_await document_->waitUntilIdle();
                discardLiveNow();
            }
            co_return false;
        }
        const core::CanvasInfo canvas = document_->state().canvas;
        const M model = model_;
        core::TileGrid grid = co_await finalGrid(model, canvas);
        const core::OpaqueContent payload = content(model);
        const LayerContent noted = expected_ ? LayerContent{LayerContent::Case::content, expected_}
                                             : LayerContent{LayerContent::Case::absent, std::nullopt};
        const std::shared_ptr<LiveContentEdit> self = this->shared_from_this();
        std::function<void(core::DocumentState&)> write = [self, payload, model, grid](core::DocumentState& state) {
            self->apply(payload, model, grid, state);
        };
        const core::LayerID id = layerID_;
        core::DocumentEditing::Body body = [noted, canvas, blank, id, write](core::DocumentState& state,
                                                                             core::EditContext&) {
            return liveEditCommitWrite<M>(noted, canvas, blank, id, write, state);
        };
        bool stale = false;
        try {
            co_await document_->perform(title_, symbol_, core::HistoryKind::edit, 0, nullptr, std::move(body));
        } catch (const StaleCommit&) {
            stale = true;
        }
        if (!stale) {
            // The written state holds the live changes; nothing is put back.
            dropInteractive();
            co_return true;
        }
        if (attempts == 2) throw core::EditError::conflict();
        ++attempts;
        if (sync() == SyncResult::lost) {
            dropInteractive();
            if (onLayerLost) onLayerLost();
            co_return false;
        }
    }
}

template <RenderableContent M>
core::Task<core::TileGrid> LiveContentEdit<M>::finalGrid(const M& model, const core::CanvasInfo& canvas)
{
    if (rendered_ && rendered_->model == model && rendered_->canvas == canvas) co_return rendered_->grid;
    core::TileGrid grid = co_await ContentRaster::grid(model, canvas, memoryCheck());
    co_return grid;
}

template <RenderableContent M>
std::shared_ptr<core::StartedTask> LiveContentEdit<M>::cancel()
{
    if (finished_) return nullptr;
    finished_ = true;
    if (renderTask_) renderTask_->cancel();
    if (!interactive_) return nullptr;
    if (document_->isTransactionActive()) return core::StartedTask::start(deferredDiscard(this->shared_from_this()));
    discardLiveNow();
    return nullptr;
}

template <RenderableContent M>
core::Task<void> LiveContentEdit<M>::deferredDiscard(std::shared_ptr<LiveContentEdit> self)
{
    if (!self->interactive_) co_return;
    co_await self->document_->waitUntilIdle();
    self->discardLiveNow();
}

template <RenderableContent M>
void LiveContentEdit<M>::discardLiveNow()
{
    if (!interactive_) return;
    if (currentMarker() == marker_)
        interactive_->cancel();
    // After a history move the committed value is newer than the live
    // changes; letting the edit go keeps it.
    interactive_ = nullptr;
}

template class LiveContentEdit<TextLayerModel>;
template class LiveContentEdit<ShapeLayerModel>;

} // namespace tavrin::text
