#pragma once
// The stored content of gradient fill layers ("layers.fillGradient"): a linear
// or radial gradient with colour and opacity stops, midpoints, angle, scale,
// reversal and a centre offset. Every reader sanitizes a decoded model before
// it uses or stores it.
//
// Thread safety: plain values; use from any thread.
#include "Core/Color/Color.h"
#include "Core/Model/OpaqueContent.h"
#include "Core/Support/JsonFwd.h"

#include <string_view>
#include <vector>

namespace tavrin::layers {

struct GradientFillModel {
    static constexpr std::string_view typeID = "layers.fillGradient";
    static constexpr std::int64_t version = 1;

    enum class Kind : std::uint8_t { linear, radial };

    struct ColorStop {
        float location = 0;
        float midpoint = 0.5f;
        core::RGBAColor color;
        bool operator==(const ColorStop&) const = default;
    };
    struct AlphaStop {
        float location = 0;
        float midpoint = 0.5f;
        float opacity = 1;
        bool operator==(const AlphaStop&) const = default;
    };

    Kind kind = Kind::linear;
    std::vector<ColorStop> stops;
    std::vector<AlphaStop> alphaStops;
    double angle = 90;
    float scale = 1;
    bool isReversed = false;
    float offsetX = 0;
    float offsetY = 0;
    bool alignsWithLayer = true;

    bool operator==(const GradientFillModel&) const = default;

    /// Linear, black at 0 to white at 1, opaque, angle 90 (bottom to top).
    static GradientFillModel defaultModel();
    /// Every number finite and in range, both stop lists non-empty and
    /// sorted by location (stably); see the implementation for each rule.
    GradientFillModel sanitized() const;
    /// The content record of this model; throws when it cannot be encoded.
    core::OpaqueContent content() const;
};

void to_json(core::Json& j, const GradientFillModel& model);
/// Every key required; "kind" must be "linear" or "radial".
void from_json(const core::Json& j, GradientFillModel& model);

} // namespace tavrin::layers
