// Setting the selection (or, in quick-mask mode, the quick-mask clip) and the
// flood fill that the bucket and the magic wand start from.
#include "Core/Editing/EditContext.h"

#include "Core/Imaging/MaskOps.h"
#include "Core/Support/Parallel.h"

namespace tavrin::core {

namespace {

/// The mask that replaces or combines with `current`; none when a combination
/// needs a current selection that is not there.
std::optional<TileGrid> resultingMask(const std::optional<Selection>& current, const TileGrid& mask,
                                      SelectionMode mode)
{
    switch (mode) {
    case SelectionMode::replace: return mask;
    case SelectionMode::add:
        if (!current) return mask;
        break;
    case SelectionMode::subtract:
    case SelectionMode::intersect:
        if (!current) return std::nullopt;
        break;
    }
    return MaskOps::combineSync(current->mask, mask, mode);
}

struct NewSelection {
    TileGrid mask;
    std::optional<PixelRect> bounds;
};

/// Combines off the main thread and measures the result within the canvas.
Task<std::optional<NewSelection>> computeSelection(std::optional<Selection> current, TileGrid mask,
                                                   SelectionMode mode, PixelRect canvas)
{
    if (!current && (mode == SelectionMode::subtract || mode == SelectionMode::intersect))
        co_return std::nullopt;
    auto body = [current = std::move(current), mask = std::move(mask), mode, canvas] {
        std::optional<NewSelection> result;
        std::optional<TileGrid> combined = resultingMask(current, mask, mode);
        if (!combined) return result;
        const std::optional<PixelRect> bounds = MaskOps::exactBoundsSync(*combined, canvas);
        result = NewSelection{std::move(*combined), bounds};
        return result;
    };
    std::optional<NewSelection> result = co_await runOffMain(std::move(body));
    co_return result;
}

} // namespace

Task<void> EditContext::setSelection(std::optional<TileGrid> mask, SelectionMode mode, DocumentState& state)
{
    if (state.isQuickMaskActive) {
        co_await setQuickMaskClip(std::move(mask), mode, state);
        co_return;
    }
    if (!mask) {
        if (state.selection) state.lastSelection = std::move(state.selection);
        state.selection.reset();
        co_return;
    }
    const std::optional<NewSelection> result =
        co_await computeSelection(state.selection, std::move(*mask), mode, state.canvas.rect());
    if (!result) co_return;
    if (!result->bounds) {
        if (state.selection) state.lastSelection = std::move(state.selection);
        state.selection.reset();
        co_return;
    }
    state.selection = Selection(result->mask, *result->bounds);
}

Task<void> EditContext::setQuickMaskClip(std::optional<TileGrid> mask, SelectionMode mode, DocumentState& state)
{
    if (!mask) {
        state.quickMaskClip.reset();
        co_return;
    }
    const std::optional<NewSelection> result =
        co_await computeSelection(state.quickMaskClip, std::move(*mask), mode, state.canvas.rect());
    if (!result) co_return;
    if (!result->bounds)
        state.quickMaskClip.reset();
    else
        state.quickMaskClip = Selection(result->mask, *result->bounds);
}

Task<TileGrid> EditContext::floodFill(TileGrid source, PointF seed, FloodFillOptions options)
{
    const PixelRect bounds = canvas_.rect();
    // The body is a named local: GCC 12 destroys a temporary lambda with
    // captures inside a co_await expression twice.
    auto body = [source = std::move(source), seed, options, bounds] {
        return FloodFill::run(source, seed, options, bounds);
    };
    TileGrid mask = co_await runOffMain(std::move(body));
    co_return mask;
}

} // namespace tavrin::core
