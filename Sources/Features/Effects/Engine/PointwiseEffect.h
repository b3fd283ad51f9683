#pragma once
// Adjustments that map each pixel's colour alone. Each implements only its
// transfer, a function from an RGB triple to an RGB triple built from its
// parameter record; the engine here turns it into an image operation: it
// samples the transfer into three 4096-sample channel curves when the
// adjustment treats the channels independently, otherwise into a colour
// table of `latticeSize` points per side (65 unless the adjustment says
// otherwise, a size outside 2 … 65 taken as 65), caches the table under the
// descriptor id and the parameters' JSON with sorted keys (ColorCube), and
// applies it to the image.
//
// A parameter record that cannot be encoded (a NaN or an infinity in it) has
// no exact key: its table is built for that one call and never cached, so no
// such record is ever drawn with another one's table.
//
// Thread safety: as the core's Adjustment: pure, any thread. Transfers only
// read what they captured.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/Json.h"
#include "Features/Effects/Engine/ColorCube.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::effects {

namespace PointwiseEngine {

/// The common apply: `transfer` sampled as curves (`separable`) or as a
/// colour table of `lattice` points per side, cached under `tag` and
/// `payload` when there is a payload, then applied to `image`.
core::Image apply(const core::Image& image, const std::string& tag, const std::optional<std::string>& payload,
                  bool separable, std::int64_t lattice, const ColorCube::Transfer& transfer);

} // namespace PointwiseEngine

template <class P>
class PointwiseEffect : public core::TypedAdjustment<P> {
public:
    /// The colour mapping of `parameters`, safe to call from any thread. Its
    /// inputs lie in 0 … 1; its outputs may lie anywhere (the engine clamps).
    virtual ColorCube::Transfer transfer(const P& parameters) const = 0;

    core::AdjustmentKind kind() const final { return core::AdjustmentKind::pointwise; }
    std::int64_t currentVersion() const override { return 1; }
    /// The stored JSON read as the current record, whatever its version.
    P migrate(const std::string& payload, std::int64_t) const override { return core::json::parse(payload).get<P>(); }
    std::int64_t margin(const P&, double) const final { return 0; }

    /// The render context is not used.
    core::Image apply(const core::Image& image, const P& parameters, const core::FilterRenderContext&) const final
    {
        std::optional<std::string> payload;
        try {
            payload = core::OpaqueContent::encoding(this->descriptor().id, currentVersion(), parameters).payload;
        } catch (const std::exception&) {
            payload.reset();
        }
        return PointwiseEngine::apply(image, this->descriptor().id, payload, this->isChannelSeparable(),
                                      this->latticeSize(parameters), transfer(parameters));
    }
};

} // namespace tavrin::effects
