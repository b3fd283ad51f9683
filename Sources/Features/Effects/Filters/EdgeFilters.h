#pragma once
// The Sobel edge detector and the two filters built on it: Find Edges draws
// edges dark on white, Sharpen Edges sharpens only where the edge strength
// passes a threshold.
//
// Thread safety: stateless types and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

namespace EffectsCI {
/// Opaque, on the input's extent: per colour channel the smaller of 1 and
/// (|horizontal Sobel| + |vertical Sobel|) / 4 of the straight colour, with the
/// canvas edge repeated.
core::Image sobelPerChannel(const core::Image& image, const core::FilterRenderContext& context);
/// The luma (601 weights) of `sobelPerChannel` in all three colour channels.
core::Image sobelMagnitude(const core::Image& image, const core::FilterRenderContext& context);
} // namespace EffectsCI

struct FindEdgesParameters {
    bool operator==(const FindEdgesParameters&) const = default;
};
/// The empty object; decoding reads nothing and accepts any payload.
void to_json(core::Json& j, const FindEdgesParameters& v);
void from_json(const core::Json& j, FindEdgesParameters& v);

struct SharpenEdgesParameters {
    double amount = 100;  ///< per cent, 0 … 1000; non-finite counts as 100
    double threshold = 8; ///< per cent of full edge strength, 0 … 100; non-finite counts as 8
    bool operator==(const SharpenEdgesParameters&) const = default;
};
void to_json(core::Json& j, const SharpenEdgesParameters& v);
void from_json(const core::Json& j, SharpenEdgesParameters& v);

/// One minus the edge strength per channel: flat areas white.
class FindEdgesFilter final : public core::TypedImageFilter<FindEdgesParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<FindEdgesParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters&, double) const override { return 1; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

/// Sharpen where the Sobel magnitude of the input passes the threshold.
class SharpenEdgesFilter final : public core::TypedImageFilter<SharpenEdgesParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<SharpenEdgesParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters&, double) const override { return 2; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

} // namespace tavrin::effects
