#pragma once
// The content handler of frame layers ("core.frame"), built into the core:
// every feature registry holds it from the moment it is made.
//
// Frame pixels are drawn by the edit context of the running edit (the
// drawing lives with the edit context); every other operation is a pure
// function of the payload.
//
// Thread safety: no state; every operation but `rasterize` may run on any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/FrameContent.h"
#include "Core/Model/Layers.h"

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
    /// The frame of a content layer of type "core.frame" that decodes; none
    /// for a missing node, any other layer or an unreadable payload.
    static std::optional<FrameContent> content(const LayerNode* node);
    static std::optional<FrameContent> content(const std::optional<LayerNode>& node)
    {
        return content(node ? &*node : nullptr);
    }

    std::string typeID() const override { return FrameContent::typeID; }
    std::int64_t currentVersion() const override { return FrameContent::currentVersion; }
    std::string symbol() const override { return "photo.badge.plus"; }
    /// Decoded, sanitized and written anew as version 1.
    OpaqueContent migrate(const OpaqueContent& content) const override;
    /// The placed image drawn into the frame (rounded corners, placement,
    /// converted into the document's colour space), clipped to the canvas; an
    /// empty grid for an empty frame, a frame off the canvas or a source that
    /// is missing or cannot be decoded. Throws the decoding errors and the
    /// memory check's refusal. Main thread.
    Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo canvas, EditContext& context) const override;
    /// Follows a scale (possibly mirroring) plus translation; none for any
    /// other transform or an unreadable payload.
    std::optional<OpaqueContent> transformed(const OpaqueContent& content,
                                             const AffineTransform& transform) const override;
    std::string accessibilitySummary(const OpaqueContent& content) const override;
    /// False only for a frame whose placed image is not available.
    bool canRender(const OpaqueContent& content) const override;
    /// A warning for a frame whose placed image is missing.
    std::optional<LayerContentStatus> status(const OpaqueContent& content) const override;
};

} // namespace tavrin::core
