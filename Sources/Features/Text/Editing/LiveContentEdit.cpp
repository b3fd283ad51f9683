#include "Features/Text/Editing/LiveContentEdit.h"

#include "Features/Text/Handlers/ContentHandlerSupport.h"

#include "Core/Editing/EditContext.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Extensibility/LayerEffectResolver.h"

#include <QCoroSignal>
#include <QString>

namespace tavrin::text {

void Completion::finish()
{
    if (done_) return;
    done_ = true;
    Q_EMIT finished();
}

core::Task<void> Completion::wait(std::shared_ptr<Completion> completion)
{
    if (!completion || completion->isDone()) co_return;
    co_await qCoro(completion.get(), &Completion::finished);
}

LiveContentEdit::LiveContentEdit(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID,
                                 bool isNewLayer, core::LayerTreePosition insertPosition,
                                 std::optional<TextLayerModel> original, core::LocalizedString title,
                                 std::shared_ptr<Completion> predecessor, TextLayerModel model)
    : naming(&LiveContentEdit::autoNaming), document_(std::move(document)), layerID_(layerID),
      isNewLayer_(isNewLayer), insertPosition_(insertPosition), original_(std::move(original)),
      title_(std::move(title)), predecessor_(std::move(predecessor)), model_(std::move(model)),
      shown_(original_)
{
}

LiveContentEdit::~LiveContentEdit()
{
    if (interactive_ && !interactive_->isDone()) interactive_->cancel();
    if (idle_) idle_->finish();
}

bool LiveContentEdit::isBlank(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    for (QChar c : s)
        if (!c.isSpace()) return false;
    return true;
}

std::optional<std::string> LiveContentEdit::autoNaming(const TextLayerModel& model,
                                                       const std::optional<TextLayerModel>& original,
                                                       const std::optional<std::string>& name)
{
    if (name && original && *name != TextLayerModel::autoName(original->text)) return std::nullopt;
    return TextLayerModel::autoName(model.text);
}

void LiveContentEdit::set(const TextLayerModel& model)
{
    if (finished_) return;
    model_ = model;
    ++generation_;
    if (rendering_) return;
    if (shown_ && *shown_ == model_) {
        appliedGeneration_ = generation_;
        return;
    }
    rendering_ = true;
    idle_ = std::make_shared<Completion>();
    core::startOnMain(renderLoop(shared_from_this()));
}

core::Task<void> LiveContentEdit::idle()
{
    if (!rendering_) co_return;
    const std::shared_ptr<Completion> done = idle_;
    co_await Completion::wait(done);
}

core::Task<void> LiveContentEdit::renderLoop(std::shared_ptr<LiveContentEdit> self)
{
    co_await Completion::wait(self->predecessor_);
    while (!self->finished_ && self->appliedGeneration_ != self->generation_) {
        const std::uint64_t generation = self->generation_;
        const TextLayerModel model = self->model_.sanitized();
        try {
            if (self->isNewLayer_ && !self->wasInserted_ && isBlank(model.text)) {
                // A blank new text is not inserted.
            } else if (!(self->shown_ && *self->shown_ == model)) {
                const core::DocumentState state = self->document_->state();
                core::EditContext context(state, {}, {}, {});
                core::TileGrid grid = co_await ContentHandlerSupport::rasterize(model, state.canvas, context);
                if (self->finished_) break;
                self->apply(model, grid);
            }
        } catch (const std::exception& error) {
            if (self->onError) self->onError(error);
        }
        self->appliedGeneration_ = generation;
    }
    self->rendering_ = false;
    if (self->idle_) self->idle_->finish();
}

void LiveContentEdit::apply(const TextLayerModel& model, const core::TileGrid& grid)
{
    const core::DocumentState& live = document_->state();
    const core::LayerNode* node = live.findNode(layerID_);
    if (!node && (!isNewLayer_ || wasInserted_)) {
        // Deleted, undone away or replaced meanwhile: the edit ends here.
        finished_ = true;
        if (interactive_ && !interactive_->isDone()) interactive_->cancel();
        if (!lost_) {
            lost_ = true;
            if (onLayerLost) onLayerLost();
        }
        return;
    }
    if (!interactive_) interactive_ = document_->beginInteractive(title_, std::string("textformat"));
    const core::OpaqueContent payload = content(model);
    const std::optional<std::string> currentName = node ? std::optional(node->name) : std::nullopt;
    const std::optional<std::string> name = naming ? naming(model, original_, currentName) : std::nullopt;
    const core::LayerID id = layerID_;
    const core::LayerTreePosition at = insertPosition_;
    interactive_->update([&](core::DocumentState& state) {
        if (state.findNode(id)) {
            state.update(id, [&](core::LayerNode& n) {
                n.kind = core::LayerKind::content(payload);
                if (name) n.name = *name;
            });
            std::optional<core::TileGrid> mask = state.pixels.count(id) ? state.pixels[id].mask : std::nullopt;
            state.pixels[id] = core::LayerPixels{grid, std::move(mask)};
            return;
        }
        const core::LayerNode inserted(id, name.value_or(TextLayerModel::autoName(model.text)),
                                       core::LayerKind::content(payload));
        const core::LayerTreePosition where = at.layer() && !state.findNode(*at.layer())
                                                  ? core::LayerTreePosition::top()
                                                  : at;
        state.insert(inserted, core::LayerPixels{grid, std::nullopt}, where);
        state.setActiveLayer(id);
    });
    wasInserted_ = wasInserted_ || isNewLayer_;
    shown_ = model;
}

namespace {

/// The edit body of a commit: the final model and its pixels written into
/// the layer, the layer inserted or removed as the text asks.
core::Task<void> liveEditWrite(TextLayerModel model, core::LayerID id, bool isNewLayer, core::LayerTreePosition at,
                               std::optional<TextLayerModel> original, LiveContentEdit::Naming naming,
                               core::DocumentState& state, core::EditContext& context)
{
    const core::LayerNode* node = state.findNode(id);
    if (!isNewLayer && !node) co_return;
    if (!isNewLayer && LiveContentEdit::isBlank(model.text)) {
        state.remove({id});
        co_return;
    }
    const core::OpaqueContent payload = content(model);
    core::TileGrid grid = co_await ContentHandlerSupport::rasterize(model, state.canvas, context);
    node = state.findNode(id);
    const std::optional<std::string> currentName = node ? std::optional(node->name) : std::nullopt;
    const std::optional<std::string> name = naming ? naming(model, original, currentName) : std::nullopt;
    if (node) {
        state.update(id, [&](core::LayerNode& n) {
            n.kind = core::LayerKind::content(payload);
            if (name) n.name = *name;
        });
        std::optional<core::TileGrid> mask = state.pixels.count(id) ? state.pixels[id].mask : std::nullopt;
        state.pixels[id] = core::LayerPixels{std::move(grid), std::move(mask)};
        co_return;
    }
    const core::LayerNode inserted(id, name.value_or(TextLayerModel::autoName(model.text)),
                                   core::LayerKind::content(payload));
    const core::LayerTreePosition where =
        at.layer() && !state.findNode(*at.layer()) ? core::LayerTreePosition::top() : at;
    state.insert(inserted, core::LayerPixels{std::move(grid), std::nullopt}, where);
    state.setActiveLayer(id);
}

} // namespace

core::Task<void> LiveContentEdit::commit()
{
    if (finished_) co_return;
    const std::shared_ptr<LiveContentEdit> keep = shared_from_this();
    co_await Completion::wait(predecessor_);
    co_await idle();
    if (finished_) co_return;
    finished_ = true;
    const TextLayerModel final = model_.sanitized();
    const bool nothing = isNewLayer_ ? isBlank(final.text) : (original_ && *original_ == final);
    if (nothing) {
        if (interactive_) interactive_->cancel();
        co_return;
    }
    core::DocumentEditing::Body body = [final, id = layerID_, isNew = isNewLayer_, at = insertPosition_,
                                        original = original_, rule = naming](core::DocumentState& state,
                                                                              core::EditContext& context) {
        return liveEditWrite(final, id, isNew, at, original, rule, state, context);
    };
    try {
        co_await document_->perform(title_, std::string("textformat"), core::HistoryKind::edit, 0, nullptr,
                                    std::move(body));
    } catch (...) {
        // The live preview goes; the layer keeps its last committed state.
        if (interactive_) interactive_->cancel();
        throw;
    }
    // The history now holds the result: this only ends the live edit.
    if (interactive_) interactive_->cancel();
}

std::shared_ptr<Completion> LiveContentEdit::cancel()
{
    auto done = std::make_shared<Completion>();
    if (!finished_) {
        finished_ = true;
        if (interactive_) interactive_->cancel();
    }
    done->finish();
    return done;
}

} // namespace tavrin::text
