#pragma once
// Records and replays of the program's image-menu steps translated from
// Photoshop actions: resampling the image to a new size, Apply Image and
// Convert Mode.
//
// Thread safety: plain values.
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
class Image;
struct ForeignStep;
} // namespace tavrin::core

namespace tavrin::app {

struct ActionImageResampleParameters {
    /// One edge of the target size: absolute pixels, points (72 per inch), or
    /// a multiple of the current canvas edge.
    struct Edge {
        enum class Kind : std::uint8_t { pixels, points, factor };
        Kind kind = Kind::pixels;
        double value = 0;
        static Edge pixels(double v) { return {Kind::pixels, v}; }
        static Edge points(double v) { return {Kind::points, v}; }
        static Edge factor(double v) { return {Kind::factor, v}; }
        bool operator==(const Edge&) const = default;
    };

    std::optional<Edge> width;
    std::optional<Edge> height;
    bool keepsAspectRatio = true;
    /// "nearest", "bilinear", "bicubic" or "lanczos"; any other text means bicubic.
    std::string interpolation = "bicubic";
    /// The resolution to set after resampling; none leaves it.
    std::optional<double> dpi;

    /// The pixel size asked for on a canvas of `canvas` at `dpi`; none when
    /// neither edge gives a usable value.
    std::optional<core::PixelSize> targetSize(core::PixelSize canvas, double dpi) const;
    /// Rounded half away from zero into 1 … 300,000; 1 when not finite.
    static std::int64_t edgeInPixels(double value);

    bool operator==(const ActionImageResampleParameters&) const = default;
};

/// Photoshop's Apply Image on the target layer, computed against a named layer.
struct ActionApplyImageParameters {
    enum class Calculation : std::uint8_t { add, subtract };
    std::string sourceLayer;
    Calculation calculation = Calculation::add;
    /// The divisor of the sum; positive and finite as recorded.
    double scale = 1;
    /// Added after the division, in 8-bit levels.
    double offset = 0;
    bool invertsSource = false;
    bool operator==(const ActionApplyImageParameters&) const = default;
};

struct ActionConvertModeParameters {
    enum class Mode : std::uint8_t { rgb, grayscale };
    Mode mode = Mode::rgb;
    bool operator==(const ActionConvertModeParameters&) const = default;
};

void to_json(nlohmann::json& j, const ActionApplyImageParameters& v);
void from_json(const nlohmann::json& j, ActionApplyImageParameters& v);
void to_json(nlohmann::json& j, const ActionConvertModeParameters& v);
void from_json(const nlohmann::json& j, ActionConvertModeParameters& v);
void to_json(nlohmann::json& j, const ActionImageResampleParameters::Edge& v);
/// Exactly one case key of "pixels", "points", "factor", holding {"_0": number}.
void from_json(const nlohmann::json& j, ActionImageResampleParameters::Edge& v);
void to_json(nlohmann::json& j, const ActionImageResampleParameters& v);
void from_json(const nlohmann::json& j, ActionImageResampleParameters& v);

namespace ImageMenuActionMappings {
inline constexpr const char* resampleID = "core.action.imageResample";
inline constexpr const char* convertModeID = "core.action.convertMode";
inline constexpr const char* applyImageID = "core.action.applyImage";
/// Registers the image-menu replay commands and step mappings. Main thread, once.
void registerIn(core::FeatureRegistry& registry);
/// The convert-mode and conditional mappings.
void registerStepMappings(core::FeatureRegistry& registry);
void registerApplyImageMapping(core::FeatureRegistry& registry);

/// Apply Image on straight colour: (T + S) / scale + offset / 255 for add,
/// (T − S) / scale + offset / 255 for subtract, S taken as 1 − S when the
/// source is inverted; clamped to 0 … 1 and given the target's alpha.
core::Image applyImageCombined(const core::Image& target, const core::Image& source,
                               const ActionApplyImageParameters& parameters);
/// Every colour channel 0.299 R + 0.587 G + 0.114 B of the straight colour; alpha kept.
core::Image desaturated(const core::Image& image);

// Texts of Apply Image and conditional steps, each built from the step.
std::optional<std::string> applyImageSource(const core::ForeignStep& step);
std::optional<std::string> applyImageCalculation(const core::ForeignStep& step);
std::optional<std::string> applyImageChannelCode(const core::ForeignStep& step);
std::string reasonApplyImage(const core::ForeignStep& step);
std::string reasonApplyImageField(const std::string& key);
std::string reasonApplyImageChannel(const core::ForeignStep& step);
std::string reasonApplyImageWithoutCalculation(const core::ForeignStep& step);
std::string reasonApplyImageWithoutNumbers(const core::ForeignStep& step);
std::optional<std::string> conditionName(const core::ForeignStep& step);
bool conditionIsColorDepth(const core::ForeignStep& step);
std::optional<std::string> conditionalTargetAction(const core::ForeignStep& step);
std::string reasonConditional(const core::ForeignStep& step);
} // namespace ImageMenuActionMappings

} // namespace tavrin::app
