#include "Core/Extensibility/FrameLayerHandler.h"

#include "Core/Model/SourceAvailability.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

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

OpaqueContent FrameLayerHandler::migrate(const OpaqueContent& content) const
{
    return decode(content).sanitized().content();
}

Task<TileGrid> FrameLayerHandler::rasterize(OpaqueContent, CanvasInfo, EditContext&) const
{
    throw EditError::unsupported("frame");
    co_return TileGrid(TileFormat::rgba16Float);
}

std::optional<OpaqueContent> FrameLayerHandler::transformed(const OpaqueContent&, const AffineTransform&) const
{
    return std::nullopt;
}

std::string FrameLayerHandler::accessibilitySummary(const OpaqueContent& content) const
{
    try {
        decode(content);
    } catch (const std::exception&) {
        return CoreStrings::s("frame.a11y.unreadable", "Placeholder frame (unreadable)");
    }
    return CoreStrings::s("frame.a11y.frame", "Placeholder frame");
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
