#include "Features/Text/Handlers/ShapeLayerHandler.h"

#include "Features/Text/Handlers/ContentHandlerSupport.h"
#include "Features/Text/Model/ShapeLayerModel.h"
#include "Features/Text/TextStrings.h"

#include "Core/Support/CoreErrors.h"

namespace tavrin::text {

std::shared_ptr<const ShapeLayerHandler> ShapeLayerHandler::shared()
{
    static const auto handler = std::make_shared<const ShapeLayerHandler>();
    return handler;
}

core::OpaqueContent ShapeLayerHandler::migrate(const core::OpaqueContent& stored) const
{
    if (stored.version > ShapeLayerModel::currentVersion) throw core::ContentError::unsupportedVersion(stored.version);
    return content(decode<ShapeLayerModel>(stored));
}

core::Task<core::TileGrid> ShapeLayerHandler::rasterize(core::OpaqueContent stored, core::CanvasInfo canvas,
                                                        core::EditContext& context) const
{
    const ShapeLayerModel model = decode<ShapeLayerModel>(stored).sanitized();
    core::TileGrid grid = co_await ContentHandlerSupport::rasterize(model, std::move(canvas), context);
    co_return grid;
}

std::optional<core::OpaqueContent> ShapeLayerHandler::transformed(const core::OpaqueContent& stored,
                                                                  const core::AffineTransform& transform) const
{
    try {
        const std::optional<ShapeLayerModel> moved = decode<ShapeLayerModel>(stored).transformed(transform);
        if (!moved) return std::nullopt;
        return content(*moved);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ShapeLayerHandler::accessibilitySummary(const core::OpaqueContent& stored) const
{
    ShapeLayerModel model;
    try {
        model = decode<ShapeLayerModel>(stored).sanitized();
    } catch (const std::exception&) {
        return TextStrings::s("text.a11y.shapeUnreadable", "Shape layer (unreadable)");
    }
    const QRectF box = model.documentPath().boundingRect();
    return TextStrings::s("text.a11y.shapeSummary", "Shape layer: %@, %lld × %lld px",
                          {ShapeLayerModel::title(model.kind), ShapeLayerModel::wholePixels(box.width()),
                           ShapeLayerModel::wholePixels(box.height())});
}

} // namespace tavrin::text
