#pragma once
// Hue/Saturation: master hue shift, saturation factor and lightness, an
// optional colorize with one hue, and six hue ranges with soft borders on the
// colour circle that adjust their own colours. Stored at version 2; every key
// is optional on reading (a missing one takes its default), but a range that
// is present carries all seven of its keys.
//
// Thread safety: values and pure functions; any thread.
#include "Core/Support/JsonFwd.h"
#include "Core/Support/CoreStrings.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Engine/PointwiseEffect.h"

#include <array>
#include <optional>

#include <memory>

class QWidget;

namespace tavrin::core {
class EditorContext;
}

namespace tavrin::effects {

/// The six ranges, in the order of all iteration; raw values 1 … 6.
enum class HueSaturationRangeKind { reds = 1, yellows, greens, cyans, blues, magentas };
inline constexpr std::array<HueSaturationRangeKind, 6> hueSaturationRangeKinds{
    HueSaturationRangeKind::reds,  HueSaturationRangeKind::yellows, HueSaturationRangeKind::greens,
    HueSaturationRangeKind::cyans, HueSaturationRangeKind::blues,   HueSaturationRangeKind::magentas};
/// The kind of raw value 1 … 6; none otherwise.
std::optional<HueSaturationRangeKind> hueSaturationRangeKind(std::int64_t raw);
core::LocalizedString title(HueSaturationRangeKind kind);

/// One range: its changes and four borders in degrees (0 = red).
struct HueSaturationRange {
    enum class Border { beginRamp, beginRange, endRange, endRamp };

    double hue = 0, saturation = 0, lightness = 0;
    double beginRamp = 0, beginRange = 0, endRange = 0, endRamp = 0;

    HueSaturationRange() = default;
    /// The default range of `kind`: ±15° of full strength, ±45° of fade
    /// around 60° × its position.
    explicit HueSaturationRange(HueSaturationRangeKind kind);
    bool operator==(const HueSaturationRange&) const = default;

    /// The distances of beginRange, endRange and endRamp from beginRamp along
    /// the circle; none unless the borders are finite and in that order.
    std::optional<std::array<double, 3>> offsets() const;
    double& operator[](Border border);
    double operator[](Border border) const;
    /// The value to store when the user drags `border` to `angle`: kept
    /// between its neighbours, the fade-out end at least (at most 1°) short of
    /// the fade-in start.
    double constrained(Border border, double angle) const;
};
/// Keys "hue", "saturation", "lightness", "beginRamp", "beginRange",
/// "endRange", "endRamp", all required.
void to_json(core::Json& j, const HueSaturationRange& v);
void from_json(const core::Json& j, HueSaturationRange& v);

struct HueSaturationParameters {
    double hue = 0, saturation = 0, lightness = 0;
    bool colorize = false;
    double colorizeHue = 0, colorizeSaturation = 25;
    HueSaturationRange reds{HueSaturationRangeKind::reds}, yellows{HueSaturationRangeKind::yellows},
        greens{HueSaturationRangeKind::greens}, cyans{HueSaturationRangeKind::cyans},
        blues{HueSaturationRangeKind::blues}, magentas{HueSaturationRangeKind::magentas};

    HueSaturationRange& operator[](HueSaturationRangeKind kind);
    const HueSaturationRange& operator[](HueSaturationRangeKind kind) const;
    bool operator==(const HueSaturationParameters&) const = default;
};
/// Every key optional on reading.
void to_json(core::Json& j, const HueSaturationParameters& v);
void from_json(const core::Json& j, HueSaturationParameters& v);

class HueSaturationAdjustment final : public PointwiseEffect<HueSaturationParameters> {
public:
    /// The editor of the record, built on the main thread.
    static QWidget* makeEditor(ParameterBinding<HueSaturationParameters> parameters, std::shared_ptr<core::EditorContext> context);
    const core::AdjustmentDescriptor& descriptor() const override;
    std::int64_t currentVersion() const override { return 2; }
    /// Version 1 is read by the same rules; any other version fails with
    /// ContentError::unsupportedVersion.
    Parameters migrate(const std::string& payload, std::int64_t fromVersion) const override;
    ColorCube::Transfer transfer(const Parameters& parameters) const override;
    /// The master and colorize settings alone.
    static ColorCube::Transfer masterTransfer(const Parameters& parameters);
};

} // namespace tavrin::effects
