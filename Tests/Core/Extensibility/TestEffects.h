#pragma once
// Small adjustments and layer effects for the tests of the extension
// interfaces, the effect resolver and the lookup-table cache.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Json.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::core::tests {

/// Parameters of the test adjustments and effects. Version 1 stored only
/// {"factor": x}; version 2 is this record.
struct GainParameters {
    float gain = 1;
    std::int64_t lattice = 65;
    std::int64_t margin = 0;
    std::string tag;
    bool operator==(const GainParameters&) const = default;
};

inline void to_json(Json& j, const GainParameters& v)
{
    Json out = Json::object();
    out["tag"] = v.tag;
    out["gain"] = json::number(v.gain);
    out["lattice"] = v.lattice;
    out["margin"] = v.margin;
    // Assigned only when whole: a throw above, inside the JSON value the
    // caller is still constructing, would otherwise leak what was built.
    j = std::move(out);
}

inline void from_json(const Json& j, GainParameters& v)
{
    v.gain = json::flt(j, "gain");
    v.lattice = json::int64(j, "lattice");
    v.margin = json::int64(j, "margin");
    v.tag = json::string(j, "tag");
}

/// The image with every straight colour mapped through `f` (alpha kept).
inline Image mapped(const Image& input, std::function<std::array<float, 3>(std::array<float, 3>)> f)
{
    const PixelRect extent = PixelRect::enclosing(input.extent());
    return Image::fromProvider(extent, [input, f](const PixelRect& region, float* out, std::int64_t stride) {
        const auto pixels = input.render(region, Threading::single);
        for (std::int64_t y = 0; y < region.height; ++y)
            for (std::int64_t x = 0; x < region.width; ++x) {
                const float* p = pixels.data() + (y * region.width + x) * 4;
                float* o = out + y * stride + x * 4;
                const float a = p[3];
                const float inv = a > 0 ? 1 / a : 0;
                const auto c = f({p[0] * inv, p[1] * inv, p[2] * inv});
                o[0] = c[0] * a;
                o[1] = c[1] * a;
                o[2] = c[2] * a;
                o[3] = a;
            }
    });
}

/// A pointwise adjustment whose colour function is given; counts its runs
/// and the migrations it was asked for.
class FunctionAdjustment : public TypedAdjustment<GainParameters> {
public:
    using Function = std::function<std::array<float, 3>(std::array<float, 3>, const GainParameters&)>;

    FunctionAdjustment(std::string id, Function f, bool separable = false, bool migrationFails = false)
        : descriptor_{std::move(id), {}, "slider.horizontal.3", 0, "tone"}, f_(std::move(f)), separable_(separable),
          migrationFails_(migrationFails)
    {
    }

    const AdjustmentDescriptor& descriptor() const override { return descriptor_; }
    AdjustmentKind kind() const override { return AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 2; }
    bool isChannelSeparable() const override { return separable_; }

    GainParameters migrate(const std::string& payload, std::int64_t fromVersion) const override
    {
        ++migrations;
        migratedFrom = fromVersion;
        if (migrationFails_) throw DecodingError::dataCorrupted("cannot migrate");
        const Json j = json::parse(payload);
        GainParameters p;
        p.gain = json::flt(j, "factor");
        return p;
    }
    std::int64_t margin(const GainParameters& p, double scale) const override
    {
        return std::int64_t(double(p.margin) * scale);
    }
    Image apply(const Image& image, const GainParameters& p, const FilterRenderContext&) const override
    {
        ++applications;
        const Function f = f_;
        return mapped(image, [f, p](std::array<float, 3> c) { return f(c, p); });
    }
    std::int64_t latticeSize(const GainParameters& p) const override { return p.lattice; }

    mutable std::atomic<int> applications{0};
    mutable std::atomic<int> migrations{0};
    mutable std::atomic<std::int64_t> migratedFrom{0};

private:
    AdjustmentDescriptor descriptor_;
    Function f_;
    bool separable_;
    bool migrationFails_;
};

/// A layer effect that answers its parameters' margin and, when `blend` is
/// set, a blend mode of its own.
class TestEffect : public TypedLayerEffect<GainParameters> {
public:
    TestEffect(std::string id, LayerEffectPlacement placement, std::int64_t order,
               std::optional<LayerBlendMode> blend = std::nullopt)
        : descriptor_{std::move(id), {}, "shadow", order, placement, LayerBlendMode::multiply}, blend_(blend)
    {
    }

    const LayerEffectDescriptor& descriptor() const override { return descriptor_; }
    std::int64_t currentVersion() const override { return 2; }
    GainParameters migrate(const std::string&, std::int64_t) const override
    {
        throw DecodingError::dataCorrupted("no older versions");
    }
    std::int64_t margin(const GainParameters& p, double scale) const override
    {
        return std::int64_t(double(p.margin) * scale);
    }
    Image render(const Image& alpha, const Image&, const GainParameters&, const FilterRenderContext&) const override
    {
        return alpha;
    }
    LayerBlendMode blendMode(const GainParameters& p) const override
    {
        return blend_ ? *blend_ : TypedLayerEffect::blendMode(p);
    }

private:
    LayerEffectDescriptor descriptor_;
    std::optional<LayerBlendMode> blend_;
};

} // namespace tavrin::core::tests
