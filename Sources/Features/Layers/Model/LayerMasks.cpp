// Layer masks: adding them from five sources, removing, applying, inverting
// and copying them, their settings, the edit target, and selections made from
// layers.
#include "Features/Layers/Model/LayerOps.h"

#include "Core/Compositing/CompositeSource.h"
#include "Core/Editing/EditContext.h"
#include "Core/Imaging/MaskOps.h"
#include "Core/Support/CoreErrors.h"

#include <algorithm>
#include <cmath>

namespace tavrin::layers::LayerOps {

using core::EditContext;
using core::LayerEditTarget;
using core::LayerKind;
using core::LayerNode;
using core::LayerPixels;
using core::PixelRect;
using core::Task;
using core::TileGrid;

namespace {

const core::Float4 layerMasksTransparent{0, 0, 0, 0};

/// The mask grid of a layer's pixel entry, if any.
std::optional<TileGrid> layerMasksGrid(const LayerID& id, const DocumentState& state)
{
    const auto it = state.pixels.find(id);
    if (it == state.pixels.end()) return std::nullopt;
    return it->second.mask;
}

std::optional<TileGrid> layerMasksColor(const LayerID& id, const DocumentState& state)
{
    const auto it = state.pixels.find(id);
    if (it == state.pixels.end()) return std::nullopt;
    return it->second.color;
}

/// The kind checks shared by a mask from transparency and applying a mask.
void layerMasksRequireEditablePixels(const LayerNode& node)
{
    switch (node.kind.kind()) {
    case LayerKind::Case::content: throw core::ContentError::needsRasterize();
    case LayerKind::Case::adjustment:
    case LayerKind::Case::group: throw core::EditError::notPixelLayer();
    case LayerKind::Case::pixel: break;
    }
    if (node.locks.blocksPixelEdits()) throw core::EditError::layerLocked();
}

core::RenderOptions layerMasksReplace()
{
    return core::RenderOptions(core::RenderBlend::replace, std::nullopt, std::nullopt);
}

/// Stores `mask` as the layer's mask with fresh settings, and `color` as its
/// colour grid when given; the active layer's edit target becomes the mask.
void layerMasksStore(const LayerID& id, TileGrid mask, std::optional<TileGrid> color, DocumentState& state)
{
    LayerPixels& pixels = state.pixels[id];
    pixels.mask = std::move(mask);
    if (color) pixels.color = std::move(*color);
    state.update(id, [](LayerNode& n) { n.mask = core::LayerMaskInfo{true, true, 1}; });
    if (state.activeLayerID == id) state.activeEditTarget = LayerEditTarget::mask;
}

} // namespace

Task<void> addMask(MaskSource source, LayerID id, DocumentState& state, EditContext& edit)
{
    const LayerNode* found = state.findNode(id);
    if (!found) throw core::EditError::layerNotFound();
    const LayerNode node = *found;
    switch (source) {
    case MaskSource::revealAll: layerMasksStore(id, TileGrid::mask(1), std::nullopt, state); co_return;
    case MaskSource::hideAll: layerMasksStore(id, TileGrid::mask(0), std::nullopt, state); co_return;
    case MaskSource::revealSelection:
        if (!state.selection) throw core::EditError::emptySelection();
        layerMasksStore(id, state.selection->mask, std::nullopt, state);
        co_return;
    case MaskSource::hideSelection: {
        if (!state.selection) throw core::EditError::emptySelection();
        TileGrid inverse = co_await core::MaskOps::invert(state.selection->mask);
        layerMasksStore(id, std::move(inverse), std::nullopt, state);
        co_return;
    }
    case MaskSource::fromTransparency: break;
    }
    layerMasksRequireEditablePixels(node);
    const TileGrid color =
        layerMasksColor(id, state).value_or(EditContext::newGrid(core::TileFormat::rgba16Float, layerMasksTransparent));
    TileGrid mask = co_await core::MaskOps::fromAlpha(color);
    std::optional<TileGrid> opaque;
    if (const std::optional<PixelRect> bounds = color.occupiedBounds()) {
        // What was transparent shows through the mask alone from now on; the
        // colours keep their straight values.
        const core::RectF engine = core::DocumentGeometry::engineRect(*bounds, state.canvas.size.height);
        core::Image image = edit.image(color, *bounds).unpremultiplyingAlpha().settingAlphaOne(engine);
        opaque = co_await edit.render(std::move(image),
                                      EditContext::newGrid(core::TileFormat::rgba16Float, layerMasksTransparent),
                                      *bounds, layerMasksReplace());
    }
    layerMasksStore(id, std::move(mask), std::move(opaque), state);
}

void deleteMask(const LayerID& id, DocumentState& state)
{
    const LayerNode* node = state.findNode(id);
    if (!node || (!node->mask && !layerMasksGrid(id, state))) return;
    if (const auto it = state.pixels.find(id); it != state.pixels.end()) it->second.mask.reset();
    if (node->mask) state.update(id, [](LayerNode& n) { n.mask.reset(); });
    if (state.activeLayerID == id) state.activeEditTarget = LayerEditTarget::pixels;
}

Task<void> applyMask(LayerID id, DocumentState& state, EditContext& edit)
{
    const LayerNode* found = state.findNode(id);
    const std::optional<TileGrid> mask = layerMasksGrid(id, state);
    if (!found || !found->mask || !mask) throw core::EditError::noMask();
    const LayerNode node = *found;
    layerMasksRequireEditablePixels(node);
    const std::optional<TileGrid> color = layerMasksColor(id, state);
    std::optional<PixelRect> bounds;
    if (color) bounds = color->occupiedBounds();
    if (bounds) {
        core::Image effective = edit.image(*mask, *bounds);
        const float d = std::max(node.mask->density, 0.0f);
        if (d < 1) {
            // d·m + (1 − d): density 0 leaves the layer as it is.
            core::ColorMatrix weigh;
            weigh.red = {d, 0, 0, 0};
            weigh.green = {0, d, 0, 0};
            weigh.blue = {0, 0, d, 0};
            weigh.alpha = {0, 0, 0, 1};
            weigh.bias = {1 - d, 1 - d, 1 - d, 0};
            effective = effective.applyingColorMatrix(weigh);
        }
        const core::Image layer = edit.image(*color, *bounds);
        const core::Image clear = core::Image::solid({0, 0, 0, 0}).cropped(layer.extent());
        core::Image masked = layer.blendedWithMask(clear, effective);
        TileGrid applied = co_await edit.render(
            std::move(masked), EditContext::newGrid(core::TileFormat::rgba16Float, layerMasksTransparent), *bounds,
            layerMasksReplace());
        state.pixels[id].color = std::move(applied);
    }
    deleteMask(id, state);
}

Task<void> invertMask(LayerID id, DocumentState& state, EditContext&)
{
    const std::optional<TileGrid> mask = layerMasksGrid(id, state);
    if (!mask) throw core::EditError::noMask();
    TileGrid inverse = co_await core::MaskOps::invert(*mask);
    state.pixels[id].mask = std::move(inverse);
}

void duplicateMask(const LayerID& from, const LayerID& to, DocumentState& state)
{
    const LayerNode* source = state.findNode(from);
    const LayerNode* target = state.findNode(to);
    if (!source || !target) throw core::EditError::layerNotFound();
    const std::optional<TileGrid> mask = layerMasksGrid(from, state);
    if (!source->mask || !mask) throw core::EditError::noMask();
    if (target->locks.contains(core::LayerLocks::all)) throw core::EditError::layerLocked();
    const core::LayerMaskInfo settings = *source->mask;
    state.pixels[to].mask = *mask;
    state.update(to, [settings](LayerNode& n) { n.mask = settings; });
    if (state.activeLayerID == to) state.activeEditTarget = LayerEditTarget::mask;
}

void setMaskEnabled(bool enabled, const LayerID& id, DocumentState& state)
{
    const LayerNode* node = state.findNode(id);
    if (!node || !node->mask || node->mask->isEnabled == enabled) return;
    state.update(id, [enabled](LayerNode& n) { n.mask->isEnabled = enabled; });
}

void setMaskDensity(float density, const LayerID& id, DocumentState& state)
{
    const LayerNode* node = state.findNode(id);
    if (!node || !node->mask) return;
    const float value = std::isfinite(density) ? std::clamp(density, 0.0f, 1.0f) : 1.0f;
    state.update(id, [value](LayerNode& n) { n.mask->density = value; });
}

void setEditTarget(LayerEditTarget target, const LayerID& id, DocumentState& state)
{
    if (!state.findNode(id)) return;
    if (state.activeLayerID != id) state.setActiveLayer(id);
    state.activeEditTarget =
        target == LayerEditTarget::mask && layerMasksGrid(id, state) ? LayerEditTarget::mask : LayerEditTarget::pixels;
}

Task<void> selectionFromLayer(LayerID id, core::SelectionMode mode, DocumentState& state, EditContext& edit)
{
    const LayerNode* found = state.findNode(id);
    if (!found) throw core::EditError::layerNotFound();
    const LayerKind::Case kind = found->kind.kind();
    TileGrid mask = TileGrid::mask(0);
    if (kind == LayerKind::Case::group) {
        const PixelRect canvas(0, 0, state.canvas.size.width, state.canvas.size.height);
        TileGrid composite = co_await edit.composite(state, core::CompositeSource::layer(id), canvas);
        mask = co_await core::MaskOps::fromAlpha(std::move(composite));
    } else if (kind == LayerKind::Case::adjustment) {
        mask = layerMasksGrid(id, state).value_or(TileGrid::mask(1));
    } else {
        const TileGrid color = layerMasksColor(id, state).value_or(
            EditContext::newGrid(core::TileFormat::rgba16Float, layerMasksTransparent));
        mask = co_await core::MaskOps::fromAlpha(color);
    }
    co_await edit.setSelection(std::move(mask), mode, state);
}

bool hasMask(const std::optional<LayerID>& id, const DocumentState& state)
{
    if (!id) return false;
    const LayerNode* node = state.findNode(*id);
    return node && node->mask && layerMasksGrid(*id, state).has_value();
}

bool canAddMask(MaskSource source, const std::optional<LayerID>& id, const DocumentState& state)
{
    if (!id) return false;
    const LayerNode* node = state.findNode(*id);
    if (!node || hasMask(id, state)) return false;
    switch (source) {
    case MaskSource::revealAll:
    case MaskSource::hideAll: return true;
    case MaskSource::revealSelection:
    case MaskSource::hideSelection: return state.selection.has_value();
    case MaskSource::fromTransparency:
        return node->kind.kind() == LayerKind::Case::pixel && !node->locks.blocksPixelEdits();
    }
    return false;
}

bool canApplyMask(const std::optional<LayerID>& id, const DocumentState& state)
{
    if (!id || !hasMask(id, state)) return false;
    const LayerNode* node = state.findNode(*id);
    return node->kind.kind() == LayerKind::Case::pixel && !node->locks.blocksPixelEdits();
}

} // namespace tavrin::layers::LayerOps
