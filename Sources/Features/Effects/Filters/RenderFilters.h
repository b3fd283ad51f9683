#pragma once
// The render filters: Clouds (a two-colour fractal noise laid over the canvas,
// or blended with the image by difference) and Vignette (darkening or
// lightening towards the canvas corners). Both place their pattern by the
// canvas, never by the region being rendered, so tiles join seamlessly.
//
// Thread safety: stateless types and pure functions; any thread.
#include "Core/Color/Color.h"
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

struct CloudsParameters {
    core::RGBAColor fromColor = core::RGBAColor::black;  ///< where the noise is 0
    core::RGBAColor toColor = core::RGBAColor::white;    ///< where the noise is 1
    bool difference = false;      ///< blend the clouds with the image by difference
    std::int64_t seed = 0;        ///< 0: the render context's seed
    bool usesToolColors = false;  ///< read by the commands, not by the filter
    bool operator==(const CloudsParameters&) const = default;
};
void to_json(core::Json& j, const CloudsParameters& v);
/// Every key is optional (a missing one takes its default); a key of the
/// wrong type fails.
void from_json(const core::Json& j, CloudsParameters& v);

struct VignetteParameters {
    double amount = -50;   ///< −100 … 100 per cent; below 0 darkens, above 0 lightens
    double midpoint = 50;  ///< 0 … 100 per cent of the way from the centre to the corners
    bool operator==(const VignetteParameters&) const = default;
};
void to_json(core::Json& j, const VignetteParameters& v);
void from_json(const core::Json& j, VignetteParameters& v);

class CloudsFilter final : public core::TypedImageFilter<CloudsParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<CloudsParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

class VignetteFilter final : public core::TypedImageFilter<VignetteParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<VignetteParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters&, double) const override { return 0; }
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

} // namespace tavrin::effects
