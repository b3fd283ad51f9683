#include "Features/Layers/Actions/InteractiveSession.h"

#include "Features/Layers/LayersStrings.h"
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Jobs/InteractiveEdit.h"
#include "Core/Model/DocumentState.h"

namespace tavrin::layers {

InteractiveSession::InteractiveSession(std::shared_ptr<core::DocumentEditing> document, core::LocalizedString title,
                                       std::optional<std::string> symbol)
    : document_(std::move(document)), title_(std::move(title)), symbol_(std::move(symbol))
{
}

// A session dropped while live leaves its edit to the edit's own end (it
// cancels itself); owners that must keep what is shown commit first.
InteractiveSession::~InteractiveSession() = default;

void InteractiveSession::update(const std::function<void(core::DocumentState&)>& change)
{
    if (!edit_) edit_ = document_->beginInteractive(title_, symbol_);
    if (edit_) edit_->update(change);
}

void InteractiveSession::commit()
{
    if (!edit_) return;
    auto edit = std::move(edit_);
    edit_.reset();
    edit->commit();
}

void InteractiveSession::cancel()
{
    if (!edit_) return;
    auto edit = std::move(edit_);
    edit_.reset();
    edit->cancel();
}

OpacityScrubber::OpacityScrubber(std::shared_ptr<core::DocumentEditing> document,
                                 std::optional<std::vector<core::LayerID>> targets)
    : session_(document, LayersStrings::r("layers.undo.opacity", "Layer Opacity"), "circle.lefthalf.filled")
{
    const core::DocumentState& state = document->state();
    ids_ = targets ? std::move(*targets) : LayerOps::targets(state);
    if (state.activeLayerID)
        if (const core::LayerNode* active = state.findNode(*state.activeLayerID)) startValue_ = active->opacity;
}

void OpacityScrubber::update(float opacity)
{
    const std::vector<core::LayerID>& ids = ids_;
    session_.update([opacity, &ids](core::DocumentState& state) { LayerOps::setOpacity(opacity, ids, state); });
}

} // namespace tavrin::layers
