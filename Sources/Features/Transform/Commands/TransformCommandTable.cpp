// The transform command table.
#include "Features/Transform/Commands/TransformCommandTable.h"

#include "Core/Actions/ActionStepContext.h"
#include "Core/Actions/RecordedAction.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Extensibility/ShortcutKey.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/SystemInfo.h"
#include "Features/Transform/Actions/RecordedFreeTransform.h"
#include "Features/Transform/Actions/RecordedLayerOffset.h"
#include "Features/Transform/Commands/OffsetRotateCommands.h"
#include "Features/Transform/Commands/SizeCommands.h"
#include "Features/Transform/Tools/TransformCoordinator.h"
#include "Features/Transform/TransformSettings.h"
#include "Features/Transform/TransformStrings.h"

#include <cmath>

namespace tavrin::transform::TransformCommands {

namespace {

using S = TransformStrings;
using core::CommandContext;

bool isIdle(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) return false;
    if (auto* session = dynamic_cast<core::DocumentSession*>(document); session && session->isBlockedByJob())
        return false;
    return !TransformCoordinator::shared().isTransforming(document->id());
}

bool documentRule(CommandContext& context) { return isIdle(context); }

bool againRule(CommandContext& context)
{
    return context.document() && TransformCoordinator::shared().lastTransform(context.document()->id()) &&
           canStartTransform(context);
}

bool quarterTurnRule(CommandContext& context)
{
    return (context.document() && TransformCoordinator::shared().activeSession(context.document()->id())) ||
           canStartTransform(context);
}

bool cropRule(CommandContext& context) { return isIdle(context) && context.document()->selectionBounds(); }

/// The edit of a matrix applied to a layer or its selected pixels.
core::Task<void> matrixEdit(TransformTarget target, core::AffineTransform matrix, core::Interpolation interpolation,
                            bool rasterize, core::DocumentState& state, core::EditContext& edit)
{
    TransformOps::validate(target, state, rasterize);
    if (target.isSelection()) {
        const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
        if (rasterize && node && node->kind.kind() == core::LayerKind::Case::content &&
            state.activeEditTarget != core::LayerEditTarget::mask)
            co_await edit.rasterizeContentLayer(target.layerID(), state);
        co_await TransformOps::transformSelectionContent(target.layerID(), matrix, interpolation, state, edit);
    } else {
        const core::LayerNode* node = core::DocumentState::find(target.layerID(), state.layers);
        if (!node) throw core::EditError::layerNotFound();
        co_await TransformOps::transformNode(*node, matrix, interpolation, rasterize, state, edit);
    }
}

std::shared_ptr<void> holdSession(core::DocumentEditing* document)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(document)) return session->shared_from_this();
    return nullptr;
}

struct LayerTurn {
    std::string_view id;
    std::string_view key;
    std::string_view title;
    OrthogonalTransform turn;
    std::string_view section;
    std::int64_t order;
};
constexpr LayerTurn kLayerTurns[] = {
    {"transform.rotate180", "transform.cmd.rotate180", "Rotate 180°", OrthogonalTransform::rotate180,
     "edit/transform#rotate", 10},
    {"transform.rotate90CW", "transform.cmd.rotate90CW", "Rotate 90° Clockwise", OrthogonalTransform::rotate90CW,
     "edit/transform#rotate", 20},
    {"transform.rotate90CCW", "transform.cmd.rotate90CCW", "Rotate 90° Counter Clockwise",
     OrthogonalTransform::rotate90CCW, "edit/transform#rotate", 30},
    {"transform.flipHorizontal", "transform.cmd.flipH", "Flip Horizontal", OrthogonalTransform::flipHorizontal,
     "edit/transform#flip", 10},
    {"transform.flipVertical", "transform.cmd.flipV", "Flip Vertical", OrthogonalTransform::flipVertical,
     "edit/transform#flip", 20},
};

struct ImageTurn {
    std::string_view id;
    std::string_view key;
    std::string_view title;
    std::string_view historyKey;
    std::string_view historyTitle;
    OrthogonalTransform turn;
    std::string_view section;
    std::int64_t order;
};
constexpr ImageTurn kImageTurns[] = {
    {"transform.imageRotate180", "transform.cmd.imageRotate180", "180°", "transform.undo.imageRotate180",
     "Rotate Image 180°", OrthogonalTransform::rotate180, "image/rotation#rotate", 10},
    {"transform.imageRotate90CW", "transform.cmd.imageRotate90CW", "90° Clockwise", "transform.undo.imageRotate90CW",
     "Rotate Image 90° Clockwise", OrthogonalTransform::rotate90CW, "image/rotation#rotate", 20},
    {"transform.imageRotate90CCW", "transform.cmd.imageRotate90CCW", "90° Counter Clockwise",
     "transform.undo.imageRotate90CCW", "Rotate Image 90° Counter Clockwise", OrthogonalTransform::rotate90CCW,
     "image/rotation#rotate", 30},
    {"transform.imageFlipHorizontal", "transform.cmd.imageFlipH", "Flip Canvas Horizontal", "transform.undo.imageFlipH",
     "Flip Canvas Horizontal", OrthogonalTransform::flipHorizontal, "image/rotation#flip", 10},
    {"transform.imageFlipVertical", "transform.cmd.imageFlipV", "Flip Canvas Vertical", "transform.undo.imageFlipV",
     "Flip Canvas Vertical", OrthogonalTransform::flipVertical, "image/rotation#flip", 20},
};

struct AlignRow {
    TransformOps::AlignEdge edge;
    std::string_view id;
    std::string_view key;
    std::string_view title;
    std::string_view symbol;
};
constexpr AlignRow kAlignRows[] = {
    {TransformOps::AlignEdge::top, "transform.alignTop", "transform.align.top", "Align Top Edges",
     "align.vertical.top"},
    {TransformOps::AlignEdge::verticalCenter, "transform.alignVerticalCenter", "transform.align.vcenter",
     "Align Vertical Centers", "align.vertical.center"},
    {TransformOps::AlignEdge::bottom, "transform.alignBottom", "transform.align.bottom", "Align Bottom Edges",
     "align.vertical.bottom"},
    {TransformOps::AlignEdge::left, "transform.alignLeft", "transform.align.left", "Align Left Edges",
     "align.horizontal.left"},
    {TransformOps::AlignEdge::horizontalCenter, "transform.alignHorizontalCenter", "transform.align.hcenter",
     "Align Horizontal Centers", "align.horizontal.center"},
    {TransformOps::AlignEdge::right, "transform.alignRight", "transform.align.right", "Align Right Edges",
     "align.horizontal.right"},
};

std::function<core::Task<void>(CommandContext&)> startsFreeTransform(FreeTransformMode mode)
{
    return [mode](CommandContext& context) -> core::Task<void> {
        if (core::DocumentEditing* document = context.document())
            TransformCoordinator::shared().requestFreeTransform(mode, document->id(), context);
        co_return;
    };
}

core::Task<void> imageTurnEdit(OrthogonalTransform turn, core::DocumentState& state, core::EditContext& edit)
{
    co_await TransformOps::rotateCanvas(turn, state, edit);
}

core::Task<void> performImageTurn(std::string id, OrthogonalTransform turn, core::LocalizedString title,
                                  CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const auto hold = holdSession(document);
    auto turnEdit = [turn](core::DocumentState& state, core::EditContext& edit) {
        return imageTurnEdit(turn, state, edit);
    };
    co_await document->perform(title, std::string("rotate.right"), core::HistoryKind::edit, 0,
                               parameterless(id, core::RecordedTarget::document()),
                               turnEdit);
}

core::Task<void> performAlign(std::string id, TransformOps::AlignEdge edge, std::string symbol,
                              CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const auto hold = holdSession(document);
    auto alignEdit = [edge](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::align(edge, state, edit);
    };
    co_await document->perform(S::r("transform.undo.align", "Align"), symbol, core::HistoryKind::edit, 0,
                               parameterless(id, core::RecordedTarget::activeLayer()),
                               alignEdit);
}

core::Task<void> cropEdit(core::PixelRect bounds, bool deleteCropped, core::DocumentState& state,
                          core::EditContext& edit)
{
    const core::PixelRect rect = CropBox(bounds.rectF(), 0).pixelRect();
    if (rect.width < 1 || rect.height < 1 || rect.width > 65536 || rect.height > 65536)
        throw TransformError::invalidSize();
    co_await edit.crop(rect, 0, deleteCropped, state);
}

core::Task<void> performCrop(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const std::optional<core::PixelRect> bounds = document->selectionBounds();
    if (!bounds) co_return;
    const bool deleteCropped = context.settings().get(TransformSettings::deleteCroppedPixels);
    const core::PixelSize size = document->state().canvas.size;
    const double width = double(std::max<std::int64_t>(size.width, 1));
    const double height = double(std::max<std::int64_t>(size.height, 1));
    std::shared_ptr<const core::RecordedCommand> recording;
    try {
        recording = std::make_shared<const core::RecordedCommand>(core::RecordedCommand::encoding(
            std::string(cropToSelectionID), 1,
            RecordedCrop{double(bounds->x) / width, double(bounds->y) / height, double(bounds->width) / width,
                         double(bounds->height) / height, deleteCropped},
            core::RecordedTarget::document()));
    } catch (...) {
        recording = nullptr;
    }
    const auto hold = holdSession(document);
    const core::PixelRect rect = *bounds;
    auto cropChange = [rect, deleteCropped](core::DocumentState& state, core::EditContext& edit) {
        return cropEdit(rect, deleteCropped, state, edit);
    };
    co_await document->perform(S::r("transform.undo.crop", "Crop"), std::string("crop"), core::HistoryKind::edit, 0,
                               recording, cropChange);
}

} // namespace

// ------------------------------------------------------------ rules

bool canStartTransform(CommandContext& context)
{
    if (!isIdle(context)) return false;
    const core::DocumentState state = context.document()->state();
    const std::optional<TransformTarget> target = TransformTarget::current(state);
    if (!target) return false;
    try {
        TransformOps::validate(*target, state, true);
    } catch (...) {
        return false;
    }
    return true;
}

bool canTransformSelection(CommandContext& context)
{
    return isIdle(context) && context.document()->state().selection.has_value();
}

bool canAlign(CommandContext& context) { return isIdle(context) && context.document()->state().activeLayerID; }

std::shared_ptr<const core::RecordedCommand> parameterless(const std::string& commandID, core::RecordedTarget target)
{
    return std::make_shared<const core::RecordedCommand>(commandID, std::move(target));
}

// ------------------------------------------------------------ layer transforms

core::Task<bool> applyWithConfirmation(TransformTarget target, core::AffineTransform matrix,
                                       core::LocalizedString title, core::Interpolation interpolation,
                                       CommandContext& context, std::shared_ptr<const core::RecordedCommand> recording)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return false;
    const auto hold = holdSession(document);
    const std::optional<bool> decision = co_await TransformCoordinator::shared().rasterizeDecision(
        target, matrix, document->state(), context.registry());
    if (!decision) co_return false;
    const bool rasterize = *decision;
    auto matrixChange = [=](core::DocumentState& state, core::EditContext& edit) {
        return matrixEdit(target, matrix, interpolation, rasterize, state, edit);
    };
    co_await document->perform(std::move(title), std::string("arrow.up.and.down.and.arrow.left.and.right"),
                               core::HistoryKind::edit, 0, std::move(recording), matrixChange);
    co_return true;
}

double turnedAngle(double angle, OrthogonalTransform turn)
{
    double turned = angle;
    if (turn == OrthogonalTransform::rotate180) turned += 180;
    if (turn == OrthogonalTransform::rotate90CW) turned += 90;
    if (turn == OrthogonalTransform::rotate90CCW) turned -= 90;
    turned = std::fmod(turned, 360.0);
    if (turned > 180) turned -= 360;
    if (turned <= -180) turned += 360;
    return turned;
}

core::Task<void> orthogonalLayer(OrthogonalTransform turn, core::LocalizedString title, CommandContext& context,
                                 std::shared_ptr<const core::RecordedCommand> recording)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const auto hold = holdSession(document);
    if (const auto session = TransformCoordinator::shared().activeSession(document->id())) {
        FreeTransformBox box = session->box();
        if (turn == OrthogonalTransform::flipHorizontal)
            box.scaleX = -box.scaleX;
        else if (turn == OrthogonalTransform::flipVertical)
            box.scaleY = -box.scaleY;
        else
            box.angle = turnedAngle(box.angle, turn);
        session->setBox(box);
        co_return;
    }
    const core::DocumentState state = document->state();
    const std::optional<TransformTarget> target = TransformTarget::current(state);
    if (!target) throw core::EditError::noActiveLayer();
    TransformOps::validate(*target, state, true);
    const core::PixelRect bounds = co_await TransformOps::targetBounds(*target, state);
    const core::AffineTransform matrix = Orthogonal::matrix(turn, bounds.rectF());
    const core::DocumentID id = document->id();
    const bool applied = co_await applyWithConfirmation(*target, matrix, std::move(title),
                                                        core::Interpolation::nearest, context, std::move(recording));
    if (!applied) co_return;
    TransformCoordinator::shared().noteTransform(
        {matrix, Orthogonal::pivot(turn, bounds.rectF()), core::Interpolation::nearest}, id);
}

core::AffineTransform againMatrix(const core::AffineTransform& last, core::PointF pivot)
{
    const core::PointF moved = last.apply(pivot);
    const core::AffineTransform linear{last.a, last.b, last.c, last.d, 0, 0};
    return core::AffineTransform::translation(-moved.x, -moved.y)
        .concatenating(linear)
        .concatenating(core::AffineTransform::translation(2 * moved.x - pivot.x, 2 * moved.y - pivot.y));
}

core::Task<void> transformAgain(CommandContext& context)
{
    core::DocumentEditing* document = context.document();
    if (!document) co_return;
    const auto hold = holdSession(document);
    const core::DocumentID id = document->id();
    const std::optional<TransformCoordinator::LastTransform> last = TransformCoordinator::shared().lastTransform(id);
    if (!last) co_return;
    const std::optional<TransformTarget> target = TransformTarget::current(document->state());
    if (!target) throw core::EditError::noActiveLayer();
    const core::AffineTransform matrix = againMatrix(last->matrix, last->pivot);
    const bool applied = co_await applyWithConfirmation(*target, matrix, S::r("transform.undo.again", "Transform Again"),
                                                        last->interpolation, context);
    if (applied)
        TransformCoordinator::shared().noteTransform({matrix, last->matrix.apply(last->pivot), last->interpolation},
                                                     id);
}

// ------------------------------------------------------------ replays

core::Task<void> replayOrthogonalLayer(OrthogonalTransform turn, core::ActionStepContext& step)
{
    const std::optional<TransformTarget> target = TransformTarget::current(step.state);
    if (!target) throw core::EditError::noActiveLayer();
    const core::DocumentState measured = step.state;
    const core::PixelRect bounds = co_await TransformOps::targetBounds(*target, measured);
    const core::AffineTransform matrix = Orthogonal::matrix(turn, bounds.rectF());
    const TransformTarget t = *target;
    auto layerTurnReplayEdit = [=](core::DocumentState& state, core::EditContext& edit) {
        return matrixEdit(t, matrix, core::Interpolation::nearest, true, state, edit);
    };
    co_await step.update(layerTurnReplayEdit);
}

core::Task<void> replayAlign(TransformOps::AlignEdge edge, core::ActionStepContext& step)
{
    auto alignReplayEdit = [edge](core::DocumentState& state, core::EditContext& edit) {
        return TransformOps::align(edge, state, edit);
    };
    co_await step.update(alignReplayEdit);
}

core::Task<void> replayImageTurn(OrthogonalTransform turn, core::ActionStepContext& step)
{
    auto turnReplayEdit = [turn](core::DocumentState& state, core::EditContext& edit) {
        return imageTurnEdit(turn, state, edit);
    };
    co_await step.update(turnReplayEdit);
}

// ------------------------------------------------------------ the table

void registerIn(core::FeatureRegistry& registry)
{
    using core::CommandDescriptor;
    using core::MenuSectionID;
    using core::ShortcutKey;
    const std::string moveSymbol("arrow.up.and.down.and.arrow.left.and.right");
    const std::string freeSymbol("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left");
    const std::string scaleSymbol("arrow.down.left.and.arrow.up.right");

    registry.registerCommand(CommandDescriptor(std::string(freeTransformID), S::r("transform.cmd.free", "Free Transform"),
                                           freeSymbol, ShortcutKey::parsing("cmd+t"), {}, {}, canStartTransform,
                                           replayFreeTransform, startsFreeTransform(FreeTransformMode::free)));
    registry.registerMenuItem({std::string(freeTransformID), MenuSectionID("edit#transform"), 10});
    registry.registerMenuItem({std::string(freeTransformID), MenuSectionID("context.canvas.selection#main"), 60});

    registry.registerCommand(CommandDescriptor("transform.again", S::r("transform.cmd.again", "Again"), std::nullopt,
                                           ShortcutKey::parsing("shift+cmd+t"), {}, {}, againRule, {},
                                           transformAgain));
    registry.registerMenuItem({"transform.again", MenuSectionID("edit/transform#again"), 10});

    registry.registerCommand(CommandDescriptor(
        "transform.transformSelection", S::r("transform.cmd.transformSelection", "Transform Selection"),
        std::string("square.dashed"), std::nullopt, {}, {}, canTransformSelection, {},
        startsFreeTransform(FreeTransformMode::selectionMask)));
    registry.registerMenuItem({"transform.transformSelection", MenuSectionID("select#modify"), 60});

    registry.registerCommand(CommandDescriptor(std::string(scaleID), S::r("transform.cmd.scale", "Scale"), scaleSymbol,
                                           ShortcutKey::parsing("alt+cmd+s"), {}, {}, canStartTransform,
                                           replayFreeTransform, startsFreeTransform(FreeTransformMode::scale)));
    registry.registerMenuItem({std::string(scaleID), MenuSectionID("edit/transform#scaleRotate"), 10});

    registry.registerCommand(CommandDescriptor(std::string(rotateID), S::r("transform.cmd.rotate", "Rotate"),
                                           std::string("rotate.right"), std::nullopt, {}, {}, canStartTransform,
                                           replayFreeTransform, startsFreeTransform(FreeTransformMode::rotate)));
    registry.registerMenuItem({std::string(rotateID), MenuSectionID("edit/transform#scaleRotate"), 20});

    registry.registerCommand(CommandDescriptor(std::string(offsetLayerID), S::r("transform.cmd.offsetLayer", "Offset…"),
                                           moveSymbol, std::nullopt, {}, {}, canStartTransform, replayOffsetLayer,
                                           [](CommandContext& context) -> core::Task<void> {
                                               presentOffsetLayer(context);
                                               co_return;
                                           }));
    registry.registerMenuItem({std::string(offsetLayerID), MenuSectionID("edit/transform#scaleRotate"), 30});

    for (const LayerTurn& row : kLayerTurns) {
        const std::string id(row.id);
        const core::LocalizedString title = S::r(row.key, row.title);
        const OrthogonalTransform turn = row.turn;
        registry.registerCommand(CommandDescriptor(
        id, title, std::nullopt, std::nullopt, {}, {}, quarterTurnRule,
        [turn](core::ActionStepContext& step) { return replayOrthogonalLayer(turn, step); },
        [id, title, turn](CommandContext& context) {
            return orthogonalLayer(turn, title, context, parameterless(id, core::RecordedTarget::activeLayer()));
        }));
        registry.registerMenuItem({id, MenuSectionID(std::string(row.section)), row.order});
    }

    std::int64_t alignOrder = 10;
    for (const AlignRow& row : kAlignRows) {
        const std::string id(row.id);
        const std::string symbol(row.symbol);
        const TransformOps::AlignEdge edge = row.edge;
        registry.registerCommand(CommandDescriptor(
        id, S::r(row.key, row.title), symbol, std::nullopt, {}, {}, canAlign,
        [edge](core::ActionStepContext& step) { return replayAlign(edge, step); },
        [id, edge, symbol](CommandContext& context) { return performAlign(id, edge, symbol, context); }));
        registry.registerMenuItem({id, MenuSectionID("layer/align#main"), alignOrder});
        alignOrder += 10;
    }

    registerSizeCommands(registry);

    for (const ImageTurn& row : kImageTurns) {
        const std::string id(row.id);
        const core::LocalizedString history = S::r(row.historyKey, row.historyTitle);
        const OrthogonalTransform turn = row.turn;
        registry.registerCommand(CommandDescriptor(
        id, S::r(row.key, row.title), std::nullopt, std::nullopt, {}, {}, documentRule,
        [turn](core::ActionStepContext& step) { return replayImageTurn(turn, step); },
        [id, history, turn](CommandContext& context) { return performImageTurn(id, turn, history, context); }));
        registry.registerMenuItem({id, MenuSectionID(std::string(row.section)), row.order});
    }

    registry.registerCommand(CommandDescriptor(
        std::string(rotateCanvasID), S::r("transform.cmd.imageRotateArbitrary", "Arbitrary…"), std::nullopt,
        std::nullopt, {}, {}, documentRule, replayRotateCanvas, [](CommandContext& context) -> core::Task<void> {
        presentRotateCanvas(context);
        co_return;
        }));
    registry.registerMenuItem({std::string(rotateCanvasID), MenuSectionID("image/rotation#rotate"), 40});

    registry.registerCommand(CommandDescriptor(std::string(cropToSelectionID), S::r("transform.cmd.crop", "Crop"),
                                           std::string("crop"), std::nullopt, {}, {}, cropRule,
                                           replayCropToSelection, performCrop));
    registry.registerMenuItem({std::string(cropToSelectionID), MenuSectionID("image#crop"), 10});

    registry.registerToolbarItem({"transform.toolbar.scale", S::r("transform.toolbar.scale", "Scale"), scaleSymbol,
                              std::string(scaleID), 20});
    registry.registerToolbarItem({"transform.toolbar.free", S::r("transform.toolbar.free", "Free Transform"),
                              freeSymbol, std::string(freeTransformID), 30});
    registry.registerToolbarItem({"transform.toolbar.imageSize", S::r("transform.toolbar.imageSize", "Image Size"),
                              "aspectratio", std::string(imageSizeID), 40});
}

} // namespace tavrin::transform::TransformCommands
