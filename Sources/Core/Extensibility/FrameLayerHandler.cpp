#include "Core/Extensibility/FrameLayerHandler.h"

#include "Core/Model/FrameMeasurement.h"
#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <cmath>

namespace tavrin::core {

std::shared_ptr<const FrameLayerHandler> FrameLayerHandler::shared()
{
    static const auto handler = std::make_shared<const FrameLayerHandler>();
    return handler;
}

FrameContent FrameLayerHandler::decode(const OpaqueContent& content)
{
    if (content.typeID != FrameContent::typeID) throw ContentError::missingHandler(content.typeID);
    if (content.version > FrameContent::currentVersion) throw ContentError::unsupportedVersion(content.version);
    return content.decode<FrameContent>().sanitized();
}

std::optional<FrameContent> FrameLayerHandler::content(const LayerNode* node)
{
    if (!node || node->kind.kind() != LayerKind::Case::content) return std::nullopt;
    const OpaqueContent* payload = node->kind.payload();
    if (!payload || payload->typeID != FrameContent::typeID) return std::nullopt;
    try {
        return decode(*payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

OpaqueContent FrameLayerHandler::migrate(const OpaqueContent& content) const
{
    return decode(content).sanitized().content();
}

std::optional<OpaqueContent> FrameLayerHandler::transformed(const OpaqueContent& content,
                                                            const AffineTransform& transform) const
{
    FrameContent frame;
    try {
        frame = decode(content);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Only a scale (mirroring allowed) plus a move keeps a frame a rectangle
    // with its image intact; anything else must turn the layer into pixels.
    const auto finite = [](double v) { return std::isfinite(v); };
    if (transform.b != 0 || transform.c != 0) return std::nullopt;
    if (!finite(transform.a) || !finite(transform.d) || transform.a == 0 || transform.d == 0) return std::nullopt;
    if (!finite(transform.tx) || !finite(transform.ty)) return std::nullopt;
    const RectF mapped = transform.apply(frame.frameRect());
    if (mapped.isNull() || !finite(mapped.x) || !finite(mapped.y) || !finite(mapped.width) || !finite(mapped.height))
        return std::nullopt;
    frame.rect = PixelRect::enclosing(mapped);
    frame.placement = frame.placement.concatenating(transform).sanitized();
    try {
        return frame.sanitized().content();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string FrameLayerHandler::accessibilitySummary(const OpaqueContent& content) const
{
    FrameContent frame;
    try {
        frame = decode(content);
    } catch (const std::exception&) {
        return CoreStrings::s("frame.a11y.unreadable", "Placeholder frame (unreadable)");
    }
    return FrameMeasurement::accessibilitySummary(frame, std::nullopt, RulerUnit::pixels);
}

bool FrameLayerHandler::canRender(const OpaqueContent& content) const
{
    try {
        const FrameContent frame = decode(content);
        return !frame.sourceID || SourceAvailability::isKnown(*frame.sourceID);
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<LayerContentStatus> FrameLayerHandler::status(const OpaqueContent& content) const
{
    if (canRender(content)) return std::nullopt;
    return LayerContentStatus{"exclamationmark.triangle.fill",
                              CoreStrings::s("frame.status.missingSource", "The image of this frame is missing")};
}

} // namespace tavrin::core
