#include "Features/Layers/Content/SolidFillModel.h"

#include "Features/Layers/LayersStrings.h"

#include "Core/Editing/EditContext.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Json.h"

#include <cmath>

namespace tavrin::layers {

namespace {

float solidFillChannel(float v)
{
    if (!std::isfinite(v) || v <= 0) return 0;
    return v > 1 ? 1 : v;
}

} // namespace

const core::RGBAColor SolidFillModel::defaultColor = core::RGBAColor::black;

void to_json(core::Json& j, const SolidFillModel& model)
{
    j = core::Json{{"color", {{"r", model.color.r}, {"g", model.color.g}, {"b", model.color.b}, {"a", model.color.a}}}};
}

void from_json(const core::Json& j, SolidFillModel& model)
{
    const core::Json& c = j.at("color");
    model.color = core::RGBAColor(c.at("r").get<float>(), c.at("g").get<float>(), c.at("b").get<float>(),
                                  c.at("a").get<float>());
}

SolidFillModel SolidFillModel::sanitized() const
{
    return SolidFillModel{core::RGBAColor(solidFillChannel(color.r), solidFillChannel(color.g),
                                          solidFillChannel(color.b), solidFillChannel(color.a))};
}

std::optional<SolidFillModel> SolidFillModel::decode(const core::OpaqueContent& content)
{
    try {
        return content.decode<SolidFillModel>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<SolidFillModel> SolidFillModel::of(const core::LayerNode* node)
{
    if (!node || node->kind.kind() != core::LayerKind::Case::content) return std::nullopt;
    const core::OpaqueContent* payload = node->kind.payload();
    if (!payload || payload->typeID != typeID) return std::nullopt;
    const std::optional<SolidFillModel> model = decode(*payload);
    if (!model) return std::nullopt;
    return model->sanitized();
}

std::optional<core::OpaqueContent> SolidFillModel::content() const
{
    try {
        return core::OpaqueContent::encoding(std::string(typeID), version, *this);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::TileGrid SolidFillModel::grid() const
{
    const std::array<float, 4> p = color.premultiplied();
    return core::TileGrid(core::TileFormat::rgba16Float, {p[0], p[1], p[2], p[3]});
}

std::string SolidFillHandler::typeID() const { return std::string(SolidFillModel::typeID); }

core::OpaqueContent SolidFillHandler::migrate(const core::OpaqueContent& content) const
{
    if (content.version > SolidFillModel::version) throw core::ContentError::unsupportedVersion(content.version);
    const SolidFillModel model = content.decode<SolidFillModel>().sanitized();
    return core::OpaqueContent::encoding(std::string(SolidFillModel::typeID), SolidFillModel::version, model);
}

core::Task<core::TileGrid> SolidFillHandler::rasterize(core::OpaqueContent content, core::CanvasInfo,
                                                       core::EditContext&) const
{
    // The colour is used as stored: a fill has no colour space of its own.
    co_return content.decode<SolidFillModel>().sanitized().grid();
}

std::optional<core::OpaqueContent> SolidFillHandler::transformed(const core::OpaqueContent& content,
                                                                 const core::AffineTransform&) const
{
    return content;
}

std::string SolidFillHandler::accessibilitySummary(const core::OpaqueContent& content) const
{
    const std::optional<SolidFillModel> model = SolidFillModel::decode(content);
    if (!model) return LayersStrings::s("layers.fill.unreadable", "Fill layer (unreadable)");
    return LayersStrings::s("layers.fill.summary", "Solid color, %@", {model->sanitized().color.hexString()});
}

bool SolidFillHandler::canRender(const core::OpaqueContent& content) const
{
    return SolidFillModel::decode(content).has_value();
}

} // namespace tavrin::layers
