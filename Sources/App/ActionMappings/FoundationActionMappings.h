#pragma once
// The program's side of Photoshop action import: the replay-only commands
// that translated Photoshop steps become (a stop with its message, quick mask
// on or off, a crop to a fraction of the canvas, the print resolution, fade
// and stepping back), their parameter records, and the step mappings of
// clipboard, stop, quick mask, document-property, crop, image-size, history
// and menu steps.
//
// Thread safety: registration and replays on the main thread; the records
// are plain values.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::app {

/// A Photoshop stop: its message and whether it offered to go on.
struct ActionStopParameters {
    std::string message;
    bool allowsContinue = false;
    bool operator==(const ActionStopParameters&) const = default;
};

struct ActionQuickMaskParameters {
    /// The quick mask state the step establishes.
    bool isActive = false;
    bool operator==(const ActionQuickMaskParameters&) const = default;
};

struct ActionCropParameters {
    /// A rectangle in fractions of the canvas, origin top left.
    struct Fraction {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        bool operator==(const Fraction&) const = default;
    };
    /// None: crop to the selection present when the step runs.
    std::optional<Fraction> rect;
    bool deletesCroppedPixels = true;
    bool operator==(const ActionCropParameters&) const = default;
};

struct ActionResolutionParameters {
    /// Pixels per inch as recorded; bounded when replayed.
    double dpi = 72;
    bool operator==(const ActionResolutionParameters&) const = default;
};

void to_json(nlohmann::json& j, const ActionStopParameters& v);
void from_json(const nlohmann::json& j, ActionStopParameters& v);
void to_json(nlohmann::json& j, const ActionQuickMaskParameters& v);
void from_json(const nlohmann::json& j, ActionQuickMaskParameters& v);
void to_json(nlohmann::json& j, const ActionCropParameters::Fraction& v);
void from_json(const nlohmann::json& j, ActionCropParameters::Fraction& v);
void to_json(nlohmann::json& j, const ActionCropParameters& v);
void from_json(const nlohmann::json& j, ActionCropParameters& v);
void to_json(nlohmann::json& j, const ActionResolutionParameters& v);
void from_json(const nlohmann::json& j, ActionResolutionParameters& v);

namespace FoundationActionMappings {

inline constexpr const char* stopID = "core.action.stop";
inline constexpr const char* quickMaskID = "core.action.quickMask";
inline constexpr const char* cropID = "core.action.crop";
inline constexpr const char* resolutionID = "core.action.imageResolution";

/// Registers the replay-only commands, then the step mappings. Main thread, once.
void registerIn(core::FeatureRegistry& registry);

} // namespace FoundationActionMappings
} // namespace tavrin::app
