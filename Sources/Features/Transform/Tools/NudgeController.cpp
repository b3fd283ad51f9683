// Whole-pixel moves of the active layer and their arrow-key nudges.
#include "Features/Transform/Tools/NudgeController.h"

#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/ToolProtocols.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/Operations/TransformOps.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform {

namespace {

core::Task<void> translationEdit(TransformTarget target, core::AffineTransform matrix, bool rasterize,
                                 std::optional<core::LayerID> selectLayer, std::vector<core::LayerID> shownPreviews,
                                 core::DocumentState& state, core::EditContext& edit)
{
    if (selectLayer) state.setActiveLayer(*selectLayer);
    if (matrix.tx != 0 || matrix.ty != 0) {
        TransformOps::validate(target, state, rasterize);
        if (target.isSelection()) {
            const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
            if (rasterize && node && node->kind.kind() == core::LayerKind::Case::content &&
                state.activeEditTarget != core::LayerEditTarget::mask)
                co_await edit.rasterizeContentLayer(target.layerID(), state);
            co_await TransformOps::transformSelectionContent(target.layerID(), matrix, core::Interpolation::nearest,
                                                             state, edit);
        } else {
            const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
            if (!node) throw core::EditError::layerNotFound();
            co_await TransformOps::transformNode(*node, matrix, core::Interpolation::nearest, rasterize, state, edit);
        }
    }
    edit.clearPreviewsOnCommit(shownPreviews);
}

void reportMoveFailure(core::ToolContext* context, const std::exception_ptr& error)
{
    if (!context || !error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        context->report(e);
    }
}

} // namespace

void LayerTranslations::hidePreview(TransformPreview& preview, core::ToolContext* context)
{
    if (!preview.shown) return;
    preview.shown = false;
    if (context)
        for (const core::LayerID& id : preview.layerIDs()) context->setPreview(std::nullopt, id);
}

core::Task<void> LayerTranslations::commit(core::DocumentEditing& document, core::FeatureRegistry& registry,
                                           LayerTranslation move, std::function<core::ToolContext*()> current)
{
    std::shared_ptr<void> keepAlive;
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) keepAlive = session->shared_from_this();
    const core::AffineTransform matrix = core::AffineTransform::translation(double(move.dx), double(move.dy));
    const std::optional<bool> decision =
        co_await TransformCoordinator::shared().rasterizeDecision(move.target, matrix, document.state(), registry);
    if (!decision) {
        if (move.preview) hidePreview(*move.preview, current());
        co_return;
    }
    std::shared_ptr<const core::RecordedCommand> recording;
    if (move.recordsOffset && !move.selectLayer)
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(TransformCommands::offsetLayerID), 1,
            RecordedLayerOffset{double(move.dx), double(move.dy), "pixels"}, core::RecordedTarget::activeLayer()));
    std::vector<core::LayerID> shown;
    if (move.preview && move.preview->shown) shown = move.preview->layerIDs();
    const bool rasterize = *decision;
    core::DocumentEditing::Body body = [target = move.target, matrix, rasterize, select = move.selectLayer,
                                        shown](core::DocumentState& state, core::EditContext& edit) {
        return translationEdit(target, matrix, rasterize, select, shown, state, edit);
    };
    std::exception_ptr failure;
    try {
        co_await document.perform(move.title, std::string("arrow.up.and.down.and.arrow.left.and.right"),
                                  core::HistoryKind::edit, 0, recording, std::move(body));
    } catch (...) {
        failure = std::current_exception();
    }
    core::ToolContext* context = current();
    if (move.preview) hidePreview(*move.preview, context);
    reportMoveFailure(context, failure);
}

// ------------------------------------------------------------ nudges

NudgeController::NudgeController(std::shared_ptr<WorkSlot> work) : work_(std::move(work))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(std::chrono::milliseconds(400));
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (context_) flush(*context_);
    });
}

void NudgeController::add(std::int64_t dx, std::int64_t dy, core::ToolContext& context)
{
    if (!pending_) {
        const core::DocumentState state = context.document().state();
        const std::optional<core::LayerNode> active = state.activeLayer();
        try {
            if (!active) throw core::EditError::noActiveLayer();
            const TransformTarget target =
                state.selection ? TransformTarget::selection(active->id) : TransformTarget::layer(active->id);
            TransformOps::validate(target, state, true);
            pending_ = Pending{target, std::make_shared<TransformPreview>(target, state), 0, 0};
        } catch (const std::exception& e) {
            context.report(e);
            return;
        }
        if (!pending_->preview->isPrepared()) {
            auto prepare = [](std::weak_ptr<NudgeController> weak, std::shared_ptr<TransformPreview> preview,
                              core::ToolContext* ctx, core::DocumentState value) -> core::Task<void> {
                co_await preview->prepareOrLog(ctx->document(), std::move(value));
                const auto self = weak.lock();
                if (!self || !self->pending_ || self->pending_->preview != preview || self->context_ != ctx) co_return;
                preview->show(core::AffineTransform::translation(double(self->pending_->dx), double(self->pending_->dy)),
                              core::Interpolation::nearest, true, *ctx);
            };
            core::startOnMain(prepare(weak_from_this(), pending_->preview, &context, state));
        }
    }
    context_ = &context;
    pending_->dx += dx;
    pending_->dy += dy;
    if (pending_->preview->isPrepared())
        pending_->preview->show(core::AffineTransform::translation(double(pending_->dx), double(pending_->dy)),
                                core::Interpolation::nearest, true, context);
    timer_.start();
}

void NudgeController::flush(core::ToolContext& context)
{
    timer_.stop();
    if (!pending_) return;
    Pending nudge = std::move(*pending_);
    pending_.reset();
    if (nudge.dx == 0 && nudge.dy == 0) {
        LayerTranslations::hidePreview(*nudge.preview, &context);
        return;
    }
    core::ToolContext* ctx = &context;
    std::weak_ptr<NudgeController> weak = weak_from_this();
    auto current = [weak, ctx]() -> core::ToolContext* {
        const auto self = weak.lock();
        return self && self->context_ == ctx ? ctx : nullptr;
    };
    work_->task = core::startOnMain(LayerTranslations::commit(
        context.document(), context.registry(),
        {nudge.target, nudge.dx, nudge.dy, nudge.preview, std::nullopt, true,
         TransformStrings::r("transform.undo.nudge", "Nudge")},
        current));
}

void NudgeController::discard(core::ToolContext& context)
{
    timer_.stop();
    if (pending_) LayerTranslations::hidePreview(*pending_->preview, &context);
    pending_.reset();
}

} // namespace tavrin::transform
