#pragma once
// What the text and shape models share: packing into and out of a layer's
// opaque content, the three-way merge of concurrent edits, the pixel region
// that drawing covers, and the tile-aligned bitmap live edits draw into.
//
// A content model M provides: static `typeID`, `currentVersion` and
// `mergeFields()`; `inkBounds()` (document coordinates, null when nothing is
// drawn); `draw(QPainter&, const QColorSpace&)` in document pixels with y
// down; `transformed(const AffineTransform&)` (none when not possible); and
// JSON coding.
//
// Thread safety: plain values and pure functions; any thread.
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"

#include <QImage>

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QColorSpace;
class QPainter;

namespace tavrin::text {

/// The two ways unpacking refuses a payload.
class ContentModelError : public core::Error {
public:
    enum class Kind : std::uint8_t { wrongType, newerVersion };

    [[nodiscard]] static ContentModelError wrongType(std::string typeID);
    [[nodiscard]] static ContentModelError newerVersion(std::int64_t version);

    Kind kind() const { return kind_; }
    const std::string& typeID() const { return typeID_; }
    std::int64_t version() const { return version_; }
    bool operator==(const ContentModelError& o) const
    {
        return kind_ == o.kind_ && typeID_ == o.typeID_ && version_ == o.version_;
    }

private:
    ContentModelError(Kind kind, std::string typeID, std::int64_t version, const std::string& message);
    Kind kind_;
    std::string typeID_;
    std::int64_t version_ = 0;
};

/// One field of a model as the merge sees it: named by its JSON key.
template <class Model>
struct ContentMergeField {
    std::string name;
    /// Copies the changed model's value into the target when it differs from the base's.
    std::function<void(Model& target, const Model& changed, const Model& base)> keepChange;

    template <class Value>
    ContentMergeField(std::string name, Value Model::*field)
        : name(std::move(name)), keepChange([field](Model& target, const Model& changed, const Model& base) {
              if (!(changed.*field == base.*field)) target.*field = changed.*field;
          })
    {
    }
};

template <class M>
concept RenderableContent = requires(const M& m, QPainter& p, const QColorSpace& space,
                                     const core::AffineTransform& t) {
    { M::typeID } -> std::convertible_to<std::string_view>;
    { M::currentVersion } -> std::convertible_to<std::int64_t>;
    { m.inkBounds() } -> std::same_as<core::RectF>;
    m.draw(p, space);
    { m.transformed(t) } -> std::same_as<std::optional<M>>;
    { M::mergeFields() } -> std::same_as<const std::vector<ContentMergeField<M>>&>;
};

/// The model packed with its type identifier and current version; throws
/// the encoder's error when a number is not finite.
template <RenderableContent M>
core::OpaqueContent content(const M& model)
{
    return core::OpaqueContent::encoding(std::string(M::typeID), M::currentVersion, model);
}

/// The model in `content`: `wrongType` for another type, `newerVersion` for
/// a later version, else the decoder's own errors. Nothing is clamped.
template <RenderableContent M>
M decode(const core::OpaqueContent& content)
{
    if (content.typeID != M::typeID) throw ContentModelError::wrongType(content.typeID);
    if (content.version > M::currentVersion) throw ContentModelError::newerVersion(content.version);
    return content.decode<M>();
}

/// `changed` carried onto `current`: the fields `changed` altered since
/// `base` win, all others keep `current`'s values.
template <RenderableContent M>
M rebased(const M& changed, const M& base, const M& current)
{
    M result = current;
    for (const ContentMergeField<M>& field : M::mergeFields()) field.keepChange(result, changed, base);
    return result;
}

/// The ink bounds grown by a pixel, enclosed in whole pixels and clipped to
/// the canvas; none when there is nothing to draw on the canvas.
std::optional<core::PixelRect> rasterRegion(const core::RectF& inkBounds, const core::CanvasInfo& canvas);

template <RenderableContent M>
std::optional<core::PixelRect> rasterRegion(const M& model, const core::CanvasInfo& canvas)
{
    return rasterRegion(model.inkBounds(), canvas);
}

namespace ContentRaster {

struct Raster {
    /// Premultiplied half-float RGBA covering whole 256-pixel tiles.
    QImage image;
    /// The tile at the image's top-left pixel.
    core::TileCoord origin;
};

/// A transparent bitmap over the tiles `region` touches; `draw` paints in
/// document pixels (y down), clipped to the region. None when the bitmap
/// cannot be made.
std::optional<Raster> image(const core::PixelRect& region, const QColorSpace& colorSpace,
                            const std::function<void(QPainter&)>& draw);

} // namespace ContentRaster

} // namespace tavrin::text
