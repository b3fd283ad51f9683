#pragma once
// The noise filters: Add Noise, Reduce Noise and Median.
//
// Add Noise adds seeded white noise (see EffectsCI::whiteNoise), uniform or
// Gaussian, to the straight colour; a pixel's noise depends only on its
// position and the seed, so the tiles of one render join without seams.
//
// Reduce Noise smooths the luma with an edge-preserving noise reduction and
// blurs the colour differences apart. The noise reduction of level L and
// sharpness k: every channel becomes the mean of the values of its 3 × 3
// window that lie within L of the centre value (the centre always counts), so
// steps larger than L are kept; the smoothed image s then becomes
// s + k × (s − the 3 × 3 box mean of s). It reads two pixels around each pixel.
//
// Median replaces every pixel by the per-channel median of the square window
// of (2r + 1)² pixels around it, exactly, for any pixel radius.
//
// Thread safety: stateless types and pure functions; any thread.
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

enum class NoiseDistribution : std::uint8_t { uniform, gaussian };
inline constexpr std::array<NoiseDistribution, 2> allNoiseDistributions{NoiseDistribution::uniform,
                                                                        NoiseDistribution::gaussian};
/// "uniform" or "gaussian".
std::string_view rawValue(NoiseDistribution distribution);

struct AddNoiseParameters {
    double amount = 12.5;                 ///< per cent, 0 … 400; non-finite counts as 12.5
    std::string distribution = "uniform"; ///< exactly "gaussian", or uniform
    bool monochromatic = false;
    std::int64_t seed = 0;                ///< 0: the render context's seed
    bool operator==(const AddNoiseParameters&) const = default;
};
void to_json(core::Json& j, const AddNoiseParameters& v);
void from_json(const core::Json& j, AddNoiseParameters& v);

struct ReduceNoiseParameters {
    double strength = 6;          ///< 0 … 10
    double preserveDetails = 60;  ///< per cent
    double colorNoise = 45;       ///< per cent
    bool operator==(const ReduceNoiseParameters&) const = default;
};
void to_json(core::Json& j, const ReduceNoiseParameters& v);
void from_json(const core::Json& j, ReduceNoiseParameters& v);

struct MedianParameters {
    double radius = 2;  ///< document pixels
    /// Non-finite: 2; else rounded (halves away from zero) and limited to 0 … 10.
    std::int64_t resolvedRadius() const;
    bool operator==(const MedianParameters&) const = default;
};
void to_json(core::Json& j, const MedianParameters& v);
void from_json(const core::Json& j, MedianParameters& v);

class AddNoiseFilter final : public core::TypedImageFilter<AddNoiseParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<AddNoiseParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
    /// The deviate (standard deviation 1/3, cut at 3) whose cumulative
    /// probability is `u` (limited to 0.0001 … 0.9999), in −1 … 1.
    static float gaussianFromUniform(float u);
};

class ReduceNoiseFilter final : public core::TypedImageFilter<ReduceNoiseParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<ReduceNoiseParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
    /// The edge-preserving noise reduction described above, on all four
    /// components, within the whole pixels enclosing `extent`.
    static core::Image noiseReduced(const core::Image& source, float level, float sharpness,
                                    const core::RectF& extent);
};

class MedianFilter final : public core::TypedImageFilter<MedianParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<MedianParameters> parameters, std::shared_ptr<core::EditorContext> context);
    static const core::FilterDescriptor& staticDescriptor();
    const core::FilterDescriptor& descriptor() const override { return staticDescriptor(); }
    std::int64_t margin(const Parameters& parameters, double scale) const override;
    core::Image apply(const core::Image& image, const Parameters& parameters,
                      const core::FilterRenderContext& context) const override;
};

} // namespace tavrin::effects
