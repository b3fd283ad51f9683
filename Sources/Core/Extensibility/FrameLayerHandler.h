#pragma once
// The content handler of frame layers ("core.frame"), built into the core:
// every feature registry holds it from the moment it is made.
//
// Frame pixels are drawn by the edit context, which does not exist yet: until
// it does, `rasterize` fails with EditError::unsupported and `transformed`
// answers none (the caller then treats the layer as one that cannot follow
// the transform as content).
//
// Thread safety: no state; every operation but `rasterize` may run on any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/FrameContent.h"

#include <memory>

namespace tavrin::core {

class FrameLayerHandler final : public LayerContentHandler {
public:
    /// The one shared instance.
    static std::shared_ptr<const FrameLayerHandler> shared();

    /// The sanitized frame of `content`. Throws ContentError::missingHandler
    /// for another type, ContentError::unsupportedVersion above version 1 and
    /// the decoder's error for a damaged payload.
    static FrameContent decode(const OpaqueContent& content);

    std::string typeID() const override { return FrameContent::typeID; }
    std::int64_t currentVersion() const override { return FrameContent::currentVersion; }
    std::string symbol() const override { return "photo.badge.plus"; }
    /// Decoded, sanitized and written anew as version 1.
    OpaqueContent migrate(const OpaqueContent& content) const override;
    Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo canvas, EditContext& context) const override;
    std::optional<OpaqueContent> transformed(const OpaqueContent& content,
                                             const AffineTransform& transform) const override;
    std::string accessibilitySummary(const OpaqueContent& content) const override;
    /// False only for a frame whose placed image is not available.
    bool canRender(const OpaqueContent& content) const override;
    /// A warning for a frame whose placed image is missing.
    std::optional<LayerContentStatus> status(const OpaqueContent& content) const override;
};

} // namespace tavrin::core
