#pragma once
// The four interfaces through which feature packages contribute image
// processing:
//   ImageFilter          a one-time, destructive filter applied to pixels;
//   Adjustment           a colour or tone adjustment kept in an adjustment
//                        layer and re-rendered at any time;
//   LayerEffect          a layer style drawn below or above a layer's content;
//   LayerContentHandler  the owner of a kind of content layer (text, shape, …)
//                        stored as data and turned into pixels on demand.
//
// An implementation is a type, not a piece of state: the registry keeps one
// immutable, stateless instance of each, shared through the `…Type` pointers
// below and keyed by its descriptor's identifier. Filters, adjustments and
// effects are written by deriving from TypedImageFilter<P>, TypedAdjustment<P>
// or TypedLayerEffect<P>, where P is the parameter record: a value with
// `to_json`/`from_json`, `operator==` and a default constructor holding the
// default settings. Those templates also give, once for every
// implementation, the operations on stored (OpaqueContent) parameters that the
// compositor, the edit context and the action player use without knowing P.
//
// Thread safety: descriptors, typeID, currentVersion, kind,
// isChannelSeparable, latticeSize, margin, apply, render, blendMode, migrate,
// transformed, canRender, status and every …Erased operation are pure and may
// be called from any thread at once (the compositor's tile work included);
// they never touch the user interface. editorID and accessibilitySummary are
// called on the main thread; rasterize runs wherever the edit runs.
//
// The core holds no widgets: each type names its editor by an identifier, and
// the user-interface library maps identifiers to the editors it builds.
#include "Core/Imaging/Image.h"
#include "Core/Extensibility/AdjustmentLattice.h"
#include "Core/Extensibility/EffectTypes.h"
#include "Core/Extensibility/StoredParameters.h"
#include "Core/Model/CanvasInfo.h"
#include "Core/Model/Layers.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/Task.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {

class EditContext;

// ------------------------------------------------------------ filters

class ImageFilter {
public:
    virtual ~ImageFilter() = default;
    ImageFilter(const ImageFilter&) = delete;
    ImageFilter& operator=(const ImageFilter&) = delete;

    /// Identity and menu place.
    virtual const FilterDescriptor& descriptor() const = 0;
    /// The editor of the filter's dialog; by default the filter's identifier.
    virtual std::string editorID() const { return descriptor().id; }

private:
    ImageFilter() = default;
    template <class P>
    friend class TypedImageFilter;
};

/// A filter whose settings are the record P. Filters have no version and no
/// migration: their parameters are never stored.
template <class P>
class TypedImageFilter : public ImageFilter {
public:
    using Parameters = P;

    /// Pixels by which the filter reads beyond the region it writes.
    virtual std::int64_t margin(const P& parameters, double scale) const = 0;
    /// The filtered image; may throw.
    virtual Image apply(const Image& image, const P& parameters, const FilterRenderContext& context) const = 0;
};

// ------------------------------------------------------------ adjustments

class Adjustment {
public:
    virtual ~Adjustment() = default;
    Adjustment(const Adjustment&) = delete;
    Adjustment& operator=(const Adjustment&) = delete;

    /// Identity and menu place.
    virtual const AdjustmentDescriptor& descriptor() const = 0;
    virtual AdjustmentKind kind() const = 0;
    /// Version of the stored parameter format.
    virtual std::int64_t currentVersion() const = 0;
    /// Each output channel depends only on the same input channel, so a
    /// pointwise adjustment may be baked as three curves instead of a 3D table.
    virtual bool isChannelSeparable() const { return false; }
    /// The editor of the adjustment's settings; by default its identifier.
    virtual std::string editorID() const { return descriptor().id; }

    // Operations on stored parameters (the compositor's view).

    /// `apply` with the parameters read from `content`; throws when they
    /// cannot be read (ContentError::unsupportedVersion for a newer version,
    /// the decoder's or the migration's error otherwise).
    virtual Image applyErased(const Image& image, const OpaqueContent& content,
                              const FilterRenderContext& context) const = 0;
    /// `margin` of the stored parameters; 0 when they cannot be read.
    virtual std::int64_t marginErased(const OpaqueContent& content, double scale) const = 0;
    /// `latticeSize` of the stored parameters, always in 2 … 65: a size
    /// outside is logged as a fault and replaced by 65; unreadable parameters
    /// give 65 without a log line.
    virtual std::int64_t latticeSizeErased(const OpaqueContent& content) const = 0;
    /// The stored parameters of a new adjustment layer: the defaults of the
    /// parameter record. Throws when they cannot be encoded.
    virtual OpaqueContent defaultContent() const = 0;
    /// The stored parameters read as `parameters` reads them (an older
    /// version migrated, a newer one refused) and stored again in the current
    /// format; throws what reading or encoding throws.
    virtual OpaqueContent normalizedContent(const OpaqueContent& content) const = 0;

private:
    Adjustment() = default;
    template <class P>
    friend class TypedAdjustment;
};

/// An adjustment whose settings are the record P.
template <class P>
class TypedAdjustment : public Adjustment {
    // The implementation's own migration, in the shape StoredParameters wants.
    auto migration() const
    {
        return [this](const std::string& payload, std::int64_t version) { return migrate(payload, version); };
    }

public:
    using Parameters = P;

    /// Reads parameters stored by the older `fromVersion`; may throw.
    virtual P migrate(const std::string& payload, std::int64_t fromVersion) const = 0;
    /// Pixels of neighbourhood a spatial adjustment needs.
    virtual std::int64_t margin(const P& parameters, double scale) const = 0;
    /// The adjusted image; does not fail.
    virtual Image apply(const Image& image, const P& parameters, const FilterRenderContext& context) const = 0;
    /// Points per side of the 3D table a pointwise adjustment is baked into.
    virtual std::int64_t latticeSize(const P&) const { return AdjustmentLattice::standard; }

    /// The parameters stored in `content` (see StoredParameters::decode).
    P parameters(const OpaqueContent& content) const
    {
        return StoredParameters::decode<P>(content, currentVersion(), migration());
    }
    /// `parameters` as stored content: this adjustment's id and current version.
    OpaqueContent content(const P& parameters) const
    {
        return StoredParameters::encode(descriptor().id, currentVersion(), parameters);
    }

    Image applyErased(const Image& image, const OpaqueContent& content,
                      const FilterRenderContext& context) const final
    {
        return apply(image, parameters(content), context);
    }
    std::int64_t marginErased(const OpaqueContent& content, double scale) const final
    {
        const auto p = StoredParameters::decodeIfPossible<P>(content, currentVersion(), migration());
        return p ? margin(*p, scale) : 0;
    }
    std::int64_t latticeSizeErased(const OpaqueContent& content) const final
    {
        const auto p = StoredParameters::decodeIfPossible<P>(content, currentVersion(), migration());
        if (!p) return AdjustmentLattice::standard;
        return AdjustmentLattice::checkedSize(descriptor().id, latticeSize(*p));
    }
    OpaqueContent defaultContent() const final { return content(P()); }
    OpaqueContent normalizedContent(const OpaqueContent& stored) const final { return content(parameters(stored)); }
};

// ------------------------------------------------------------ layer effects

class LayerEffect {
public:
    virtual ~LayerEffect() = default;
    LayerEffect(const LayerEffect&) = delete;
    LayerEffect& operator=(const LayerEffect&) = delete;

    /// Identity, placement, order, default blend mode.
    virtual const LayerEffectDescriptor& descriptor() const = 0;
    /// Version of the stored parameter format.
    virtual std::int64_t currentVersion() const = 0;
    /// The editor of the effect's settings; by default its identifier.
    virtual std::string editorID() const { return descriptor().id; }

    // Operations on stored parameters (the compositor's view).

    /// `margin` of the stored parameters; 0 when they cannot be read.
    virtual std::int64_t marginErased(const OpaqueContent& content, double scale) const = 0;
    /// `render` with the parameters read from `content`; throws when they
    /// cannot be read or the effect fails.
    virtual Image renderErased(const Image& alpha, const Image& color, const OpaqueContent& content,
                               const FilterRenderContext& context) const = 0;
    /// `blendMode` of the stored parameters; the descriptor's default blend
    /// mode when they cannot be read.
    virtual LayerBlendMode blendModeErased(const OpaqueContent& content) const = 0;

private:
    LayerEffect() = default;
    template <class P>
    friend class TypedLayerEffect;
};

/// A layer effect whose settings are the record P.
template <class P>
class TypedLayerEffect : public LayerEffect {
    // The implementation's own migration, in the shape StoredParameters wants.
    auto migration() const
    {
        return [this](const std::string& payload, std::int64_t version) { return migrate(payload, version); };
    }

public:
    using Parameters = P;

    /// Reads parameters stored by the older `fromVersion`; may throw.
    virtual P migrate(const std::string& payload, std::int64_t fromVersion) const = 0;
    /// Pixels by which the effect reaches beyond the layer's pixels.
    virtual std::int64_t margin(const P& parameters, double scale) const = 0;
    /// The effect's own image from the layer's coverage (`alpha`) and colour
    /// images, to be blended below or above the layer; may throw.
    virtual Image render(const Image& alpha, const Image& color, const P& parameters,
                         const FilterRenderContext& context) const = 0;
    /// How the effect's image is blended; by default the descriptor's.
    virtual LayerBlendMode blendMode(const P&) const { return descriptor().defaultBlendMode; }

    /// The parameters stored in `content` (see StoredParameters::decode).
    P parameters(const OpaqueContent& content) const
    {
        return StoredParameters::decode<P>(content, currentVersion(), migration());
    }
    /// `parameters` as stored content: this effect's id and current version.
    OpaqueContent content(const P& parameters) const
    {
        return StoredParameters::encode(descriptor().id, currentVersion(), parameters);
    }

    std::int64_t marginErased(const OpaqueContent& content, double scale) const final
    {
        const auto p = StoredParameters::decodeIfPossible<P>(content, currentVersion(), migration());
        return p ? margin(*p, scale) : 0;
    }
    Image renderErased(const Image& alpha, const Image& color, const OpaqueContent& content,
                       const FilterRenderContext& context) const final
    {
        return render(alpha, color, parameters(content), context);
    }
    LayerBlendMode blendModeErased(const OpaqueContent& content) const final
    {
        const auto p = StoredParameters::decodeIfPossible<P>(content, currentVersion(), migration());
        return p ? blendMode(*p) : descriptor().defaultBlendMode;
    }

};

// ------------------------------------------------------------ content layers

/// The owner of one kind of content layer. Its content is an OpaqueContent of
/// type `typeID()`.
class LayerContentHandler {
public:
    LayerContentHandler() = default;
    virtual ~LayerContentHandler() = default;
    LayerContentHandler(const LayerContentHandler&) = delete;
    LayerContentHandler& operator=(const LayerContentHandler&) = delete;

    /// The type identifier of the content this handler owns ("text.layer").
    virtual std::string typeID() const = 0;
    virtual std::int64_t currentVersion() const = 0;
    /// System symbol of such layers.
    virtual std::string symbol() const = 0;
    /// The editor of such layers' content; by default the content type identifier.
    virtual std::string editorID() const { return typeID(); }
    /// Brings stored content of an older version to `currentVersion`; may throw.
    virtual OpaqueContent migrate(const OpaqueContent& content) const = 0;
    /// The layer's pixels on `canvas`; may throw.
    virtual Task<TileGrid> rasterize(OpaqueContent content, CanvasInfo canvas, EditContext& context) const = 0;
    /// The content after `transform` (document coordinates), or nullopt when
    /// it cannot follow it (the caller then rasterizes, or fails with
    /// ContentError::needsRasterize).
    virtual std::optional<OpaqueContent> transformed(const OpaqueContent& content,
                                                     const AffineTransform& transform) const = 0;
    /// A short spoken description of the content.
    virtual std::string accessibilitySummary(const OpaqueContent& content) const = 0;
    /// Whether the content can be drawn now.
    virtual bool canRender(const OpaqueContent&) const { return true; }
    /// A warning to show on the layer, or none.
    virtual std::optional<LayerContentStatus> status(const OpaqueContent&) const { return std::nullopt; }
};

/// The shared, immutable implementation types as the registry and the
/// resolvers hold them.
using ImageFilterType = std::shared_ptr<const ImageFilter>;
using AdjustmentType = std::shared_ptr<const Adjustment>;
using LayerEffectType = std::shared_ptr<const LayerEffect>;
using LayerContentHandlerType = std::shared_ptr<const LayerContentHandler>;

} // namespace tavrin::core
