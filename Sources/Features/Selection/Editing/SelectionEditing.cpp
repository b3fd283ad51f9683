#include "Features/Selection/Editing/SelectionEditing.h"

#include "Core/Editing/EditContext.h"
#include "Core/Imaging/Interpolation.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Model/HistoryKind.h"
#include "Core/Storage/TileRef.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Selection/SelectionStrings.h"

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

using namespace core;

LocalizedString SelectionModification::undoTitle() const
{
    switch (kind) {
    case Kind::expand: return SelectionStrings::r("selection.undo.expand", "Expand");
    case Kind::contract: return SelectionStrings::r("selection.undo.contract", "Contract");
    case Kind::feather: return SelectionStrings::r("selection.undo.feather", "Feather");
    case Kind::border: return SelectionStrings::r("selection.undo.border", "Border");
    case Kind::smooth: return SelectionStrings::r("selection.undo.smooth", "Smooth");
    }
    return SelectionStrings::r("selection.undo.expand", "Expand");
}

namespace SelectionEditing {

namespace {

/// Thrown by an edit body whose selection came out identical; no entry is committed.
struct SelectionEditUnchanged {};

const std::string dashedSymbol = "rectangle.dashed";

bool fillAboveZero(const TileGrid& grid) { return grid.fill()[0] > 0; }

/// The record a selection edit writes: the quick-mask clip while the quick
/// mask is on (where `setSelection` puts its result), else the selection.
const std::optional<Selection>& editedRecord(const DocumentState& state)
{
    return state.isQuickMaskActive ? state.quickMaskClip : state.selection;
}

std::string layerHasNoMaskText()
{
    return SelectionStrings::s("selection.reason.layerHasNoMask",
                               "This step works on the layer mask, but this layer has no mask – an earlier step of "
                               "the action did not create one. The step is skipped instead of hitting the layer "
                               "pixels.");
}

double nonNegative(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

std::int64_t wholeAmount(double value)
{
    if (!std::isfinite(value)) return 0;
    // Far beyond any canvas; keeps the conversion defined.
    return std::int64_t(std::clamp(value, -1.0e9, 1.0e9));
}

Task<void> selectAllBody(DocumentState& state, EditContext& edit)
{
    co_await edit.setSelection(TileGrid::mask(1), SelectionMode::replace, state);
}

/// The mask cut to the canvas: what intersecting it with `canvasFrame` gives
/// for coverages within 0…1. A mask that is 0 beyond its tiles keeps every
/// tile wholly on the canvas as it is and rewrites only the tiles the canvas
/// edge crosses, instead of a pixel pass over the whole mask.
Task<TileGrid> limitedToCanvas(TileGrid mask, const CanvasInfo& canvas)
{
    if (mask.fill()[0] != 0)
        co_return co_await MaskOps::combine(std::move(mask), canvasFrame(canvas), SelectionMode::intersect);
    const PixelRect rect = canvas.rect();
    TileGrid out = TileGrid::mask(0);
    for (const auto& [coord, ref] : mask.tiles()) {
        const PixelRect tile = coord.rect();
        if (rect.contains(tile))
            out.setEntry(coord, ref);
        else if (const std::optional<PixelRect> part = rect.intersection(tile))
            out.setEntry(coord, out.tileRef(mask.readMask(*part), coord));
    }
    co_return out;
}

Task<void> deselectBody(DocumentState& state, EditContext& edit)
{
    co_await edit.setSelection(std::nullopt, SelectionMode::replace, state);
}

Task<void> pathBody(QPainterPath path, bool antiAlias, double feather, SelectionMode mode, DocumentState& state,
                    EditContext& edit)
{
    TileGrid mask = co_await MaskOps::fill(std::move(path), true, state.canvas.size);
    if (!antiAlias) mask = co_await MaskOps::threshold(std::move(mask), 0.5f);
    if (std::isfinite(feather) && feather > 0) mask = co_await MaskOps::feather(std::move(mask), feather);
    co_await edit.setSelection(std::move(mask), mode, state);
}

} // namespace

Task<SelectionChange> change(DocumentEditing& document, LocalizedString title, std::optional<std::string> symbol,
                             EditBody body)
{
    auto bounds = std::make_shared<std::optional<PixelRect>>();
    DocumentEditing::Body wrapped = [body = std::move(body), bounds](DocumentState& state,
                                                                     EditContext& edit) -> Task<void> {
        const std::optional<Selection> before = editedRecord(state);
        co_await body(state, edit);
        const std::optional<Selection>& after = editedRecord(state);
        if (same(before, after)) throw SelectionEditUnchanged{};
        *bounds = after ? std::optional<PixelRect>(after->bounds) : std::nullopt;
    };
    try {
        co_await document.perform(std::move(title), std::move(symbol), HistoryKind::selection, 0, nullptr,
                                  std::move(wrapped));
    } catch (const SelectionEditUnchanged&) {
        co_return SelectionChange::unchanged();
    }
    co_return SelectionChange::changed(*bounds);
}

Task<SelectionChange> selectAll(DocumentEditing& document)
{
    co_return co_await change(document, SelectionStrings::r("selection.undo.all", "Select All"),
                              std::string("checkmark.rectangle"), selectAllBody);
}

Task<SelectionChange> deselect(DocumentEditing& document)
{
    if (!editedRecord(document.state())) co_return SelectionChange::unchanged();
    co_return co_await change(document, SelectionStrings::r("selection.undo.deselect", "Deselect"), dashedSymbol,
                              deselectBody);
}

Task<SelectionChange> inverse(DocumentEditing& document)
{
    if (!editedRecord(document.state())) co_return SelectionChange::unchanged();
    co_return co_await change(document, SelectionStrings::r("selection.undo.inverse", "Inverse"), dashedSymbol,
                              applyInverse);
}

Task<SelectionChange> reselect(DocumentEditing& document)
{
    if (!document.state().lastSelection) co_return SelectionChange::unchanged();
    co_return co_await change(document, SelectionStrings::r("selection.undo.reselect", "Reselect"), dashedSymbol,
                              applyReselect);
}

Task<SelectionChange> modify(SelectionModification modification, DocumentEditing& document)
{
    const std::optional<Selection>& current = editedRecord(document.state());
    if (!current) co_return SelectionChange::unchanged();
    // An unbounded selection without stored tiles (Select All) covers the
    // whole canvas: only Border can change it.
    if (!current->mask.occupiedBounds() && fillAboveZero(current->mask) &&
        modification.kind != SelectionModification::Kind::border)
        co_return SelectionChange::unchanged();
    EditBody body = [modification](DocumentState& state, EditContext& edit) {
        return applyModify(modification, state, edit);
    };
    co_return co_await change(document, modification.undoTitle(), dashedSymbol, std::move(body));
}

Task<SelectionChange> translate(std::int64_t dx, std::int64_t dy, DocumentEditing& document)
{
    if ((dx == 0 && dy == 0) || !editedRecord(document.state())) co_return SelectionChange::unchanged();
    dx = std::clamp<std::int64_t>(dx, -DocumentLimits::maxCoordinate, DocumentLimits::maxCoordinate);
    dy = std::clamp<std::int64_t>(dy, -DocumentLimits::maxCoordinate, DocumentLimits::maxCoordinate);
    EditBody body = [dx, dy](DocumentState& state, EditContext& edit) { return applyTranslate(dx, dy, state, edit); };
    co_return co_await change(document, SelectionStrings::r("selection.undo.move", "Move Selection"),
                              std::string("arrow.up.and.down.and.arrow.left.and.right"), std::move(body));
}

Task<SelectionChange> apply(QPainterPath path, bool antiAlias, double feather, SelectionMode mode,
                            DocumentEditing& document, LocalizedString title, std::optional<std::string> symbol)
{
    EditBody body = [path = std::move(path), antiAlias, feather, mode](DocumentState& state, EditContext& edit) {
        return pathBody(path, antiAlias, feather, mode, state, edit);
    };
    co_return co_await change(document, std::move(title), std::move(symbol), std::move(body));
}

Task<void> applyReselect(DocumentState& state, EditContext&)
{
    if (!state.lastSelection) co_return;
    std::optional<Selection> current = std::move(state.selection);
    state.selection = state.lastSelection;
    if (current) state.lastSelection = std::move(current);
}

Task<void> applyInverse(DocumentState& state, EditContext& edit)
{
    const std::optional<Selection>& current = editedRecord(state);
    if (!current) co_return;
    TileGrid inverted = co_await MaskOps::invert(current->mask);
    co_await edit.setSelection(std::move(inverted), SelectionMode::replace, state);
}

Task<void> applyModify(SelectionModification modification, DocumentState& state, EditContext& edit)
{
    const std::optional<Selection>& current = editedRecord(state);
    if (!current) co_return;
    const TileGrid m = current->mask;
    const PixelSize canvas = state.canvas.size;
    TileGrid result;
    switch (modification.kind) {
    case SelectionModification::Kind::expand:
        result = co_await MaskOps::grow(m, std::max<std::int64_t>(wholeAmount(modification.amount), 0));
        break;
    case SelectionModification::Kind::contract: {
        const std::int64_t a = std::max<std::int64_t>(wholeAmount(modification.amount), 0);
        result = co_await MaskOps::grow(extendedBeyondCanvas(m, a, canvas), -a);
        break;
    }
    case SelectionModification::Kind::feather: {
        const double r = nonNegative(modification.amount);
        result = extendedBeyondCanvas(m, featherReach(r), canvas);
        // Only the canvas is kept below, so only the canvas is feathered.
        if (r > 0) result = co_await MaskOps::feather(std::move(result), r, state.canvas.rect());
        break;
    }
    case SelectionModification::Kind::border: {
        const std::int64_t w = std::max<std::int64_t>(wholeAmount(modification.amount), 1);
        TileGrid b = m;
        if (fillAboveZero(m)) b = co_await MaskOps::combine(m, canvasFrame(state.canvas), SelectionMode::intersect);
        TileGrid outer = co_await MaskOps::grow(b, (w + 1) / 2);
        TileGrid inner = co_await MaskOps::grow(b, -(w / 2));
        result = co_await MaskOps::combine(std::move(outer), std::move(inner), SelectionMode::subtract);
        break;
    }
    case SelectionModification::Kind::smooth: {
        const double radius = 1.5 * double(std::max<std::int64_t>(wholeAmount(modification.amount), 1));
        TileGrid feathered = co_await MaskOps::feather(extendedBeyondCanvas(m, featherReach(radius), canvas), radius,
                                                       state.canvas.rect());
        result = co_await MaskOps::threshold(std::move(feathered), 0.5f);
        break;
    }
    }
    result = co_await limitedToCanvas(std::move(result), state.canvas);
    co_await edit.setSelection(std::move(result), SelectionMode::replace, state);
}

Task<void> applyTranslate(std::int64_t dx, std::int64_t dy, DocumentState& state, EditContext& edit)
{
    const std::optional<Selection>& current = editedRecord(state);
    if (!current) co_return;
    TileGrid mask = current->mask;
    if (fillAboveZero(mask)) mask = co_await MaskOps::combine(mask, canvasFrame(state.canvas), SelectionMode::intersect);
    // Stored bounds lie within the canvas: a move that carries them wholly
    // off it leaves no selection, without shifting pixels nobody will see
    // (and without asking for memory for an absurd offset).
    const PixelRect& b = current->bounds;
    const PixelSize canvas = state.canvas.size;
    if (b.x + dx >= canvas.width || b.y + dy >= canvas.height || b.x + b.width + dx <= 0 ||
        b.y + b.height + dy <= 0) {
        co_await edit.setSelection(std::nullopt, SelectionMode::replace, state);
        co_return;
    }
    mask = co_await edit.transform(std::move(mask), AffineTransform::translation(double(dx), double(dy)),
                                   Interpolation::nearest);
    co_await edit.setSelection(std::move(mask), SelectionMode::replace, state);
}

void applyEditTarget(LayerEditTarget target, const LayerID& layer, DocumentState& state)
{
    if (!state.findNode(layer)) throw EditError::layerNotFound();
    if (target == LayerEditTarget::mask) {
        const LayerPixels* pixels = state.pixels.get(layer);
        if (!pixels || !pixels->mask) throw EditError::unsupported(layerHasNoMaskText());
    }
    if (state.activeLayerID != layer) state.setActiveLayer(layer);
    state.activeEditTarget = target;
}

Task<void> applyFromLayerMask(const LayerID& layer, SelectionMode mode, DocumentState& state, EditContext& edit)
{
    if (!state.findNode(layer)) throw EditError::layerNotFound();
    const LayerPixels* pixels = state.pixels.get(layer);
    if (!pixels || !pixels->mask) throw EditError::unsupported(layerHasNoMaskText());
    TileGrid mask = *pixels->mask;
    co_await edit.setSelection(std::move(mask), mode, state);
}

TileGrid extendedBeyondCanvas(const TileGrid& grid, std::int64_t margin, PixelSize canvas)
{
    if (margin < 1 || !grid.occupiedBounds() || canvas.width <= 0 || canvas.height <= 0) return grid;
    const std::int64_t w = canvas.width;
    const std::int64_t h = canvas.height;
    const std::int64_t m = margin;
    // The four edges of the canvas, read once; every strip repeats them outward.
    const MaskBuffer top = grid.readMask(PixelRect(0, 0, w, 1));
    const MaskBuffer bottom = grid.readMask(PixelRect(0, h - 1, w, 1));
    const MaskBuffer left = grid.readMask(PixelRect(0, 0, 1, h));
    const MaskBuffer right = grid.readMask(PixelRect(w - 1, 0, 1, h));
    auto horizontal = [&](const MaskBuffer& edge, std::int64_t y) {
        MaskBuffer strip{PixelRect(-m, y, w + 2 * m, m), {}};
        strip.values.resize(std::size_t((w + 2 * m) * m));
        for (std::int64_t row = 0; row < m; ++row) {
            float* out = strip.values.data() + row * (w + 2 * m);
            std::fill(out, out + m, edge.values.front());
            std::copy(edge.values.begin(), edge.values.end(), out + m);
            std::fill(out + m + w, out + 2 * m + w, edge.values.back());
        }
        return strip;
    };
    auto vertical = [&](const MaskBuffer& edge, std::int64_t x) {
        MaskBuffer strip{PixelRect(x, 0, m, h), {}};
        strip.values.resize(std::size_t(m * h));
        for (std::int64_t row = 0; row < h; ++row)
            std::fill(strip.values.data() + row * m, strip.values.data() + (row + 1) * m, edge.values[std::size_t(row)]);
        return strip;
    };
    // An edge that reads as the fill all along would repeat the fill: its
    // strip would change nothing, so no tile is built for it.
    const float fill = grid.fill()[0];
    auto repeatsFill = [fill](const MaskBuffer& edge) {
        return std::all_of(edge.values.begin(), edge.values.end(), [fill](float v) { return v == fill; });
    };
    TileGrid out = grid;
    if (!repeatsFill(top)) out = out.writing(horizontal(top, -m));
    if (!repeatsFill(bottom)) out = out.writing(horizontal(bottom, h));
    if (!repeatsFill(left)) out = out.writing(vertical(left, -m));
    if (!repeatsFill(right)) out = out.writing(vertical(right, w));
    return out;
}

std::int64_t featherReach(double radius)
{
    if (!(radius > 0)) return 0;
    const double reach = std::ceil(3.0 * std::min(radius, 1.0e9) / 2.56);
    return std::max<std::int64_t>(std::int64_t(reach), 1) + 1;
}

TileGrid canvasFrame(const CanvasInfo& canvas)
{
    TileGrid frame = TileGrid::mask(0);
    const PixelRect rect = canvas.rect();
    if (rect.isEmpty()) return frame;
    for (const TileCoord& coord : rect.tileCoords()) {
        const PixelRect tile = coord.rect();
        if (rect.contains(tile)) {
            frame.setEntry(coord, TileRef::solid(Float4{1, 0, 0, 0}));
        } else if (const std::optional<PixelRect> part = rect.intersection(tile)) {
            const MaskBuffer ones{*part, std::vector<float>(std::size_t(part->width * part->height), 1.0f)};
            frame.setEntry(coord, frame.tileRef(ones, coord));
        }
    }
    return frame;
}

bool same(const std::optional<Selection>& a, const std::optional<Selection>& b)
{
    if (!a || !b) return !a && !b;
    const Float4& fa = a->mask.fill();
    const Float4& fb = b->mask.fill();
    for (int i = 0; i < 4; ++i)
        if (fa[i] != fb[i]) return false;
    if (a->bounds.x != b->bounds.x || a->bounds.y != b->bounds.y || a->bounds.width != b->bounds.width ||
        a->bounds.height != b->bounds.height)
        return false;
    return a->mask.changedTiles(b->mask).empty();
}

} // namespace SelectionEditing

namespace SelectionAnnouncer {

std::string text(const std::optional<PixelRect>& bounds)
{
    if (!bounds) return SelectionStrings::s("selection.a11y.none", "No selection");
    return SelectionStrings::s("selection.a11y.bounds", "Selection: %lld × %lld pixels at %lld, %lld",
                               {FormatArg(bounds->width), FormatArg(bounds->height), FormatArg(bounds->x),
                                FormatArg(bounds->y)});
}

} // namespace SelectionAnnouncer

} // namespace tavrin::selection
