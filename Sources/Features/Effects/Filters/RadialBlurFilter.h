#pragma once
// Radial Blur: the average of 8, 16 or 32 copies of the image turned about a
// centre (spin) or scaled about it (zoom), spread evenly and symmetrically so
// that the canvas corner farthest from the centre moves by the amount in all.
//
// Thread safety: stateless type and pure functions; any thread.
#include "Core/Extensibility/EffectInterfaces.h"
#include "Core/Support/JsonFwd.h"
#include "Features/Effects/Editors/EditorBinding.h"

#include <array>
#include <string>
#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

enum class RadialBlurMethod : std::uint8_t { spin, zoom };
inline constexpr std::array<RadialBlurMethod, 2> allRadialBlurMethods{RadialBlurMethod::spin, RadialBlurMethod::zoom};
std::string_view rawValue(RadialBlurMethod method);

enum class RadialBlurQuality : std::uint8_t { draft, good, best };
inline constexpr std::array<RadialBlurQuality, 3> allRadialBlurQualities{
    RadialBlurQuality::draft, RadialBlurQuality::good, RadialBlurQuality::best};
std::string_view rawValue(RadialBlurQuality quality);
/// "Draft", "Good", "Best" under "effects.quality.<raw value>".
core::LocalizedString title(RadialBlurQuality quality);

struct RadialBlurParameters {
    std::string method = "spin";  ///< exactly "zoom", or spin
    double amount = 10;           ///< document pixels at the farthest corner, 0 … 100; non-finite counts as 10
    double centerX = 50;          ///< per cent of the width from the left edge, −100 … 200
    double centerY = 50;          ///< per cent of the height from the top edge, −100 … 200
    std::string quality = "good"; ///< "draft" 8, "best" 32, anything else 16 copies
    bool operator==(const RadialBlurParameters&) const = default;
};
void to_json(core::Json& j, const RadialBlurParameters& v);
void from_json(const core::Json& j, RadialBlurParameters& v);

class RadialBlurFilter final : public core::TypedImageFilter<RadialBlurParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<RadialBlurParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;

    /// The blur centre in image space (y up) for the document rectangle.
    static core::PointF center(const Parameters& parameters, const core::RectF& documentExtent);
    /// The distance from the centre to the farthest document corner.
    static double maxRadius(const Parameters& parameters, const core::RectF& documentExtent);
    /// 8, 16 or 32.
    static int copies(const Parameters& parameters);
};

} // namespace tavrin::effects
