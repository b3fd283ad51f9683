#include "Core/Editing/EditContext.h"

#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"

#include <limits>

namespace tavrin::core {

namespace {

constexpr std::int64_t kMaxCountedPixels = (std::int64_t(1) << 59) - 1;
constexpr std::int64_t kOverflowLayerBytes = (std::int64_t(1) << 62) - 1;

} // namespace

EditContext::EditContext(const DocumentState& state, AdjustmentResolver resolver, HandlerMap handlers,
                         LayerEffectResolver effects, MemoryCheck memoryCheck)
    : canvas_(state.canvas), resolver_(std::move(resolver)), effects_(std::move(effects)),
      handlers_(std::move(handlers)), startState_(state), memoryCheck_(std::move(memoryCheck)),
      sources_(state.sources)
{
}

std::optional<DocumentSource> EditContext::source(const SourceID& id) const
{
    const auto it = sources_.find(id);
    if (it == sources_.end()) return std::nullopt;
    return it->second;
}

void EditContext::registerSource(const DocumentSource& source)
{
    if (!sources_.contains(source.id)) {
        const std::int64_t bytes = sourceBytes(source);
        if (bytes > 0 && memoryCheck_) memoryCheck_(bytes);
    }
    sources_.insert_or_assign(source.id, source);
    const SourceID ids[] = {source.id};
    SourceAvailability::registerSources(ids);
}

void EditContext::ensureAvailable(std::int64_t bytes) const
{
    if (bytes < 1 || !memoryCheck_) return;
    memoryCheck_(bytes);
}

void EditContext::ensureAvailable(const PixelRect& rect) const
{
    if (rect.width < 1 || rect.height < 1) return;
    ensureAvailable(layerBytes(rect));
}

std::int64_t EditContext::layerBytes(const PixelRect& rect)
{
    if (rect.width <= 0 || rect.height <= 0) return 0;
    std::int64_t count = 0;
    if (__builtin_mul_overflow(rect.width, rect.height, &count)) return kOverflowLayerBytes;
    return std::min(count, kMaxCountedPixels) * 8;
}

std::int64_t EditContext::sourceBytes(const DocumentSource& source)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t limit = std::int64_t(1) << 61;
    std::int64_t count = 0;
    if (__builtin_mul_overflow(source.pixelSize.width, source.pixelSize.height, &count) || count < -limit
        || count > limit - 1)
        return largest;
    const std::int64_t pixelBytes = count * 4;
    const std::int64_t dataBytes = source.data ? std::int64_t(source.data->size()) : 0;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(pixelBytes, dataBytes, &sum)) return largest;
    return sum;
}

EditContext::EditableGrid EditContext::editableGrid(const LayerID& layer, const DocumentState& state,
                                                    bool allowsHiddenLayer) const
{
    const LayerNode* node = DocumentState::find(layer, state.layers);
    if (!node) throw EditError::layerNotFound();
    if (node->locks.blocksPixelEdits()) throw EditError::layerLocked();
    if (!allowsHiddenLayer && !state.isEffectivelyVisible(layer)) throw EditError::hiddenLayer();

    const auto entry = state.pixels.find(layer);
    const LayerPixels* pixels = entry == state.pixels.end() ? nullptr : &entry->second;

    if (state.activeEditTarget == LayerEditTarget::mask && state.activeLayerID == layer) {
        if (!pixels || !pixels->mask) throw EditError::noMask();
        return {*pixels->mask, true};
    }
    switch (node->kind.kind()) {
    case LayerKind::Case::content:
        throw ContentError::needsRasterize();
    case LayerKind::Case::pixel:
        if (pixels && pixels->color) return {*pixels->color, false};
        return {TileGrid(TileFormat::rgba16Float), false};
    case LayerKind::Case::group:
    case LayerKind::Case::adjustment:
        if (pixels && pixels->mask) return {*pixels->mask, true};
        throw EditError::notPixelLayer();
    }
    throw EditError::notPixelLayer();
}

TileGrid EditContext::newGrid(TileFormat format, const Float4& fill) { return TileGrid(format, fill); }

CompositeInputs EditContext::compositeInputs(DocumentState state) const
{
    CompositeInputs inputs(std::move(state));
    inputs.resolver = resolver_;
    inputs.effectResolver = effects_;
    inputs.level = 0;
    inputs.skipsEmptyLayers = true;
    return inputs;
}

} // namespace tavrin::core
