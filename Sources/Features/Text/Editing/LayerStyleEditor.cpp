#include "Features/Text/Editing/LayerStyleEditor.h"

#include "Core/Support/CoreErrors.h"

#include <QCoroTimer>
#include <QTimer>

namespace tavrin::text {

template <RenderableContent M>
LayerStyleEditor<M>::LayerStyleEditor(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID,
                                      core::LocalizedString title, std::string symbol,
                                      std::chrono::milliseconds debounce)
    : naming([](const M&, const std::optional<M>&, const std::optional<std::string>&) {
          return std::optional<std::string>();
      }),
      document_(std::move(document)), layerID_(layerID), title_(std::move(title)), symbol_(std::move(symbol)),
      debounce_(debounce)
{
}

template <RenderableContent M>
LayerStyleEditor<M>::~LayerStyleEditor() = default;

template <RenderableContent M>
void LayerStyleEditor<M>::change(const Decode& decode, bool immediate, const Change& change)
{
    const core::LayerNode* node = document_->state().findNode(layerID_);
    if (!node) return;
    if (node->locks.blocksPixelEdits()) {
        if (onError) onError(core::EditError::layerLocked());
        return;
    }
    if (!edit_ || edit_->isFinished()) {
        const std::optional<M> model = decode ? decode(*node) : std::nullopt;
        if (!model) return;
        auto edit = std::make_shared<Edit>(document_, layerID_, *model, *model, false, core::LayerTreePosition::top(),
                                           title_, symbol_, nullptr);
        const std::weak_ptr<LayerStyleEditor> weak = this->weak_from_this();
        edit->onError = [weak](const std::exception& error) {
            if (const auto self = weak.lock(); self && self->onError) self->onError(error);
        };
        edit->naming = naming;
        edit_ = std::move(edit);
    }
    M next = edit_->model();
    if (change) change(next);
    edit_->set(next.sanitized());
    scheduleCommit(immediate ? std::chrono::milliseconds(0) : debounce_);
}

template <RenderableContent M>
void LayerStyleEditor<M>::scheduleCommit(std::chrono::milliseconds after)
{
    if (waitTask_) waitTask_->cancel();
    const std::weak_ptr<LayerStyleEditor> weak = this->weak_from_this();
    ActiveContentEditing::shared().registerPending(layerID_, this, [weak] {
        if (const auto self = weak.lock()) self->startCommit();
    });
    waitTask_ = core::StartedTask::start(waitThenCommit(this->shared_from_this(), after));
}

template <RenderableContent M>
core::Task<void> LayerStyleEditor<M>::waitThenCommit(std::shared_ptr<LayerStyleEditor> self,
                                                     std::chrono::milliseconds after)
{
    // A zero wait still yields one turn, so changes made in the same turn
    // join the commit.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(after);
    co_await timer;
    if (core::isCancelled()) co_return;
    self->startCommit();
}

template <RenderableContent M>
void LayerStyleEditor<M>::startCommit()
{
    if (waitTask_) waitTask_->cancel();
    waitTask_ = nullptr;
    ActiveContentEditing::shared().clearPending(layerID_, this);
    if (!edit_) return;
    std::shared_ptr<Edit> edit = std::exchange(edit_, nullptr);
    commitTask_ = core::StartedTask::start(runCommit(std::move(edit), commitTask_, onError));
}

template <RenderableContent M>
core::Task<void> LayerStyleEditor<M>::runCommit(std::shared_ptr<Edit> edit,
                                                std::shared_ptr<core::StartedTask> previous,
                                                std::function<void(const std::exception&)> report)
{
    co_await core::StartedTask::wait(std::move(previous));
    try {
        (void)co_await edit->commit();
    } catch (const core::CancellationError&) {
    } catch (const std::exception& error) {
        if (report) report(error);
    }
}

template class LayerStyleEditor<TextLayerModel>;
template class LayerStyleEditor<ShapeLayerModel>;

} // namespace tavrin::text
