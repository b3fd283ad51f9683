#pragma once
// The small value types that image-processing extensions share with the
// compositor, the canvas and the menus: how a rendered image relates to the
// document, filter categories, the descriptors of filters, adjustments and
// layer effects, where a layer effect is drawn, a content layer's warning,
// interpolation modes and the temporary display forms of a layer.
//
// Thread safety: plain values; copy and read on any thread.
#include "Core/Imaging/Interpolation.h"
#include "Core/Imaging/Image.h"
#include "Core/Support/Geometry.h"
#include "Core/Model/Layers.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {

struct CanvasInfo;

// ------------------------------------------------------------ render context

/// How an image handed to an extension relates to the document.
struct FilterRenderContext {
    /// Rendered pixels per document pixel (1 at full size, 0.5 at half size);
    /// radii and distances are scaled by it.
    double scale = 1;
    /// Seed of any randomness, so repeated renders of one job give the same pixels.
    std::uint64_t seed = 0;
    /// The whole document in image coordinates.
    RectF documentExtent;
    /// Document coordinates (origin top left, y down) to image coordinates
    /// (origin bottom left, y up).
    AffineTransform documentToImage;

    FilterRenderContext() = default;
    FilterRenderContext(double scale, std::uint64_t seed, RectF documentExtent, AffineTransform documentToImage)
        : scale(scale), seed(seed), documentExtent(documentExtent), documentToImage(documentToImage) {}
    /// For a canvas W × H: extent (0, 0, W, H) and y′ = H − y.
    FilterRenderContext(const CanvasInfo& canvas, double scale, std::uint64_t seed);

    bool operator==(const FilterRenderContext&) const = default;
};

namespace LevelGeometry {
/// How filters render at `level` on `canvas`: scale 1 / 2^level, the seed, the
/// canvas in level engine space, and document coordinates (y down) mapped to
/// level engine coordinates (y up). At level ≤ 0 the scale is 1 and the map
/// is the plain flip with the canvas height.
FilterRenderContext filterContext(const CanvasInfo& canvas, int level, std::uint64_t seed);
} // namespace LevelGeometry

// ------------------------------------------------------------ filters

enum class FilterCategory : std::uint8_t { blur, sharpen, noise, distort, stylize, pixelate, render, other };

/// Every category, in declared order.
extern const std::array<FilterCategory, 8> allFilterCategories;
/// "blur", "sharpen", … .
std::string_view rawValue(FilterCategory category);
/// The category of exactly one of the raw texts; nullopt for any other text.
std::optional<FilterCategory> filterCategoryFromRawValue(std::string_view raw);
/// The raw text of the menu section "filter/<raw value>#main": the main
/// section of the category's own filter submenu.
std::string menuSection(FilterCategory category);

struct FilterDescriptor {
    std::string id;
    LocalizedString title;
    FilterCategory category = FilterCategory::other;
    /// Position within the category's submenu.
    std::int64_t order = 0;
    /// The filter has a dialog of settings.
    bool hasDialog = false;

    bool operator==(const FilterDescriptor&) const = default;
};

// ------------------------------------------------------------ adjustments

enum class AdjustmentKind : std::uint8_t {
    /// A pixel's output depends only on its own input colour: bakeable into a table.
    pointwise,
    /// The output depends on neighbouring pixels: rendered over a widened region.
    spatial,
};

struct AdjustmentDescriptor {
    std::string id;
    LocalizedString title;
    /// System symbol name.
    std::string symbol;
    std::int64_t order = 0;
    /// Bare section name in the "new adjustment layer" submenu: "tone", "color" or "other".
    std::string menuSection;

    bool operator==(const AdjustmentDescriptor&) const = default;
};

// ------------------------------------------------------------ layer effects

enum class LayerEffectPlacement : std::uint8_t {
    below,  ///< drawn under the layer's content
    above,  ///< drawn over it
};

std::string_view rawValue(LayerEffectPlacement placement);
std::optional<LayerEffectPlacement> layerEffectPlacementFromRawValue(std::string_view raw);
/// Coded as the raw text; decoding accepts only "below" and "above".
void to_json(Json& j, const LayerEffectPlacement& v);
void from_json(const Json& j, LayerEffectPlacement& v);

struct LayerEffectDescriptor {
    std::string id;
    LocalizedString title;
    std::string symbol;
    /// Drawing order among the effects of one placement, smaller first.
    std::int64_t order = 0;
    LayerEffectPlacement placement = LayerEffectPlacement::below;
    /// How the effect's image is blended unless its parameters say otherwise.
    LayerBlendMode defaultBlendMode = LayerBlendMode::normal;

    bool operator==(const LayerEffectDescriptor&) const = default;
};

// ------------------------------------------------------------ content layers

/// A warning shown on a content layer's row.
struct LayerContentStatus {
    std::string symbol;
    std::string message;

    auto operator<=>(const LayerContentStatus&) const = default;
};

// ------------------------------------------------------------ interpolation

extern const std::array<Interpolation, 4> allInterpolations;
std::string_view rawValue(Interpolation interpolation);
std::optional<Interpolation> interpolationFromRawValue(std::string_view raw);
/// Coded as the raw text; decoding accepts only the four raw texts.
void to_json(Json& j, const Interpolation& v);
void from_json(const Json& j, Interpolation& v);

// ------------------------------------------------------------ previews

/// A temporary way to show one layer without changing the document.
class LayerPreview {
public:
    enum class Kind : std::uint8_t {
        transformed,  ///< the layer's pixels resampled through a document transform
        image,        ///< the layer's pixels replaced by an image (live filter preview)
        maskOverlay,  ///< the layer's mask drawn as an overlay
        hidden,       ///< the layer is not drawn
    };

    static LayerPreview transformed(const AffineTransform& transform, Interpolation interpolation);
    static LayerPreview image(Image image);
    static LayerPreview maskOverlay(bool grayscale);
    static LayerPreview hidden();

    Kind kind() const { return kind_; }
    /// The transform of `transformed`; identity otherwise.
    const AffineTransform& transform() const { return transform_; }
    /// The interpolation of `transformed`; bilinear otherwise.
    Interpolation interpolation() const { return interpolation_; }
    /// The image of `image`; the empty image otherwise.
    const Image& previewImage() const { return image_; }
    /// Whether a `maskOverlay` shows grey values; false otherwise.
    bool grayscale() const { return grayscale_; }

private:
    LayerPreview() = default;

    Kind kind_ = Kind::hidden;
    AffineTransform transform_;
    Interpolation interpolation_ = Interpolation::bilinear;
    Image image_;
    bool grayscale_ = false;
};

// ------------------------------------------------------------ editors

/// A two-way binding to an editor's parameter record: the editor reads the
/// current value with `get` and writes a changed one with `set`.
template <class P>
struct ParameterBinding {
    std::function<P()> get;
    std::function<void(const P&)> set;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::LayerContentStatus> {
    std::size_t operator()(const tavrin::core::LayerContentStatus& v) const noexcept;
};
