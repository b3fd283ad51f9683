#include "Core/Extensibility/EffectTypes.h"

#include "Core/Model/CanvasInfo.h"
#include "Core/Storage/LevelGeometry.h"
#include "Core/Support/Json.h"

#include <cmath>

namespace tavrin::core {

FilterRenderContext::FilterRenderContext(const CanvasInfo& canvas, double scale, std::uint64_t seed)
    : scale(scale), seed(seed)
{
    const double width = double(canvas.size.width);
    const double height = double(canvas.size.height);
    documentExtent = RectF{0, 0, width, height};
    documentToImage = AffineTransform{1, 0, 0, -1, 0, height};
}

// ------------------------------------------------------------ filter categories

const std::array<FilterCategory, 8> allFilterCategories = {
    FilterCategory::blur,    FilterCategory::sharpen,  FilterCategory::noise,  FilterCategory::distort,
    FilterCategory::stylize, FilterCategory::pixelate, FilterCategory::render, FilterCategory::other,
};

std::string_view rawValue(FilterCategory category)
{
    switch (category) {
    case FilterCategory::blur: return "blur";
    case FilterCategory::sharpen: return "sharpen";
    case FilterCategory::noise: return "noise";
    case FilterCategory::distort: return "distort";
    case FilterCategory::stylize: return "stylize";
    case FilterCategory::pixelate: return "pixelate";
    case FilterCategory::render: return "render";
    case FilterCategory::other: return "other";
    }
    return "other";
}

std::optional<FilterCategory> filterCategoryFromRawValue(std::string_view raw)
{
    for (FilterCategory c : allFilterCategories)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

std::string menuSection(FilterCategory category)
{
    std::string section = "filter/";
    section += rawValue(category);
    section += "#main";
    return section;
}

// ------------------------------------------------------------ placements

std::string_view rawValue(LayerEffectPlacement placement)
{
    return placement == LayerEffectPlacement::above ? "above" : "below";
}

std::optional<LayerEffectPlacement> layerEffectPlacementFromRawValue(std::string_view raw)
{
    if (raw == "below") return LayerEffectPlacement::below;
    if (raw == "above") return LayerEffectPlacement::above;
    return std::nullopt;
}

void to_json(Json& j, const LayerEffectPlacement& v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, LayerEffectPlacement& v)
{
    const std::string raw = json::toString(j);
    const auto placement = layerEffectPlacementFromRawValue(raw);
    if (!placement) throw DecodingError::dataCorrupted("unknown layer effect placement \"" + raw + "\"");
    v = *placement;
}

// ------------------------------------------------------------ interpolation

const std::array<Interpolation, 4> allInterpolations = {
    Interpolation::nearest, Interpolation::bilinear, Interpolation::bicubic, Interpolation::lanczos};

std::string_view rawValue(Interpolation interpolation)
{
    switch (interpolation) {
    case Interpolation::nearest: return "nearest";
    case Interpolation::bilinear: return "bilinear";
    case Interpolation::bicubic: return "bicubic";
    case Interpolation::lanczos: return "lanczos";
    }
    return "bilinear";
}

std::optional<Interpolation> interpolationFromRawValue(std::string_view raw)
{
    for (Interpolation i : allInterpolations)
        if (rawValue(i) == raw) return i;
    return std::nullopt;
}

void to_json(Json& j, const Interpolation& v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, Interpolation& v)
{
    const std::string raw = json::toString(j);
    const auto interpolation = interpolationFromRawValue(raw);
    if (!interpolation) throw DecodingError::dataCorrupted("unknown interpolation \"" + raw + "\"");
    v = *interpolation;
}

// ------------------------------------------------------------ previews

LayerPreview LayerPreview::transformed(const AffineTransform& transform, Interpolation interpolation)
{
    LayerPreview p;
    p.kind_ = Kind::transformed;
    p.transform_ = transform;
    p.interpolation_ = interpolation;
    return p;
}

LayerPreview LayerPreview::image(Image image)
{
    LayerPreview p;
    p.kind_ = Kind::image;
    p.image_ = std::move(image);
    return p;
}

LayerPreview LayerPreview::maskOverlay(bool grayscale)
{
    LayerPreview p;
    p.kind_ = Kind::maskOverlay;
    p.grayscale_ = grayscale;
    return p;
}

LayerPreview LayerPreview::hidden()
{
    return LayerPreview();
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::LayerContentStatus>::operator()(
    const tavrin::core::LayerContentStatus& v) const noexcept
{
    const std::size_t h = std::hash<std::string>{}(v.symbol);
    return h * 1000003u ^ std::hash<std::string>{}(v.message);
}

namespace tavrin::core::LevelGeometry {

FilterRenderContext filterContext(const CanvasInfo& canvas, int level, std::uint64_t seed)
{
    const double width = double(canvas.size.width);
    const double height = double(canvas.size.height);
    const RectF extent{0, 0, width, height};
    const AffineTransform flip{1, 0, 0, -1, 0, height};
    if (level <= 0) return {1, seed, extent, flip};
    const AffineTransform t = documentToLevelEngine(canvas.size.height, level);
    return {std::ldexp(1.0, -level), seed, t.apply(extent), flip.concatenating(t)};
}

} // namespace tavrin::core::LevelGeometry
