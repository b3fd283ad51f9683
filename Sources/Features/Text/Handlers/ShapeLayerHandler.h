#pragma once
// The content handler of shape layers ("text.shape"): how the core migrates,
// draws, transforms and describes them without knowing shapes.
//
// Thread safety: no state; `rasterize` on the main thread, the rest anywhere.
#include "Core/Extensibility/EffectInterfaces.h"

#include <memory>

namespace tavrin::text {

class ShapeLayerHandler final : public core::LayerContentHandler {
public:
    static std::shared_ptr<const ShapeLayerHandler> shared();

    std::string typeID() const override { return "text.shape"; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "square.on.circle"; }
    /// Above version 1: ContentError::unsupportedVersion; else decoded and written again unchanged.
    core::OpaqueContent migrate(const core::OpaqueContent& content) const override;
    core::Task<core::TileGrid> rasterize(core::OpaqueContent content, core::CanvasInfo canvas,
                                         core::EditContext& context) const override;
    std::optional<core::OpaqueContent> transformed(const core::OpaqueContent& content,
                                                   const core::AffineTransform& transform) const override;
    /// "Shape layer: Rectangle, 100 × 50 px", or "Shape layer (unreadable)".
    std::string accessibilitySummary(const core::OpaqueContent& content) const override;
};

} // namespace tavrin::text
