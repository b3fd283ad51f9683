#pragma once
// Solid colour fill layers: a content layer of type "layers.fillSolid" whose
// payload holds one straight-alpha colour, and the content handler through
// which the document renders, migrates, transforms and describes it. The
// colour covers the whole plane: the grid stores no tiles, only its fill.
//
// Thread safety: values and a stateless handler; use from any thread.
#include "Core/Color/Color.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Model/Layers.h"
#include "Core/Support/JsonFwd.h"

#include <optional>
#include <string_view>

namespace tavrin::layers {

struct SolidFillModel {
    static constexpr std::string_view typeID = "layers.fillSolid";
    static constexpr std::int64_t version = 1;
    static const core::RGBAColor defaultColor;

    core::RGBAColor color = core::RGBAColor::black;

    /// Each channel (alpha too): not finite → 0, then clamped to 0…1.
    SolidFillModel sanitized() const;
    /// The sanitized model of a solid fill layer; none for any other node or
    /// an unreadable payload (the version is not examined).
    static std::optional<SolidFillModel> of(const core::LayerNode* node);
    /// The decoded payload, none when it is unreadable.
    static std::optional<SolidFillModel> decode(const core::OpaqueContent& content);
    /// The content record of this model; none when it cannot be encoded.
    std::optional<core::OpaqueContent> content() const;
    /// A grid without tiles whose fill is the premultiplied colour.
    core::TileGrid grid() const;

    bool operator==(const SolidFillModel&) const = default;
};

void to_json(core::Json& j, const SolidFillModel& model);
void from_json(const core::Json& j, SolidFillModel& model);

class SolidFillHandler final : public core::LayerContentHandler {
public:
    std::string typeID() const override;
    std::int64_t currentVersion() const override { return SolidFillModel::version; }
    std::string symbol() const override { return "square.fill"; }
    core::OpaqueContent migrate(const core::OpaqueContent& content) const override;
    core::Task<core::TileGrid> rasterize(core::OpaqueContent content, core::CanvasInfo canvas,
                                         core::EditContext& context) const override;
    std::optional<core::OpaqueContent> transformed(const core::OpaqueContent& content,
                                                   const core::AffineTransform& transform) const override;
    std::string accessibilitySummary(const core::OpaqueContent& content) const override;
    bool canRender(const core::OpaqueContent& content) const override;
};

} // namespace tavrin::layers
