#pragma once
// The option records of the selection tools, kept between uses and between
// runs in the settings store, with their enumerations and the limits the
// marquee record is brought into before use.
//
// Thread safety: plain values.
#include "Core/Model/Selection.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/JsonFwd.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::selection {

/// How a new shape combines with the existing selection; stored as its raw text.
enum class SelectionModeOption : std::uint8_t { newSelection, add, subtract, intersect };
/// How the marquee's rectangle follows the pointer.
enum class MarqueeStyle : std::uint8_t { normal, fixedRatio, fixedSize };
/// The side of the square the magic wand averages; stored as that number.
enum class WandSampleSize : std::uint8_t { point = 1, threeByThree = 3, fiveByFive = 5 };

inline constexpr std::array<SelectionModeOption, 4> allSelectionModeOptions{
    SelectionModeOption::newSelection, SelectionModeOption::add, SelectionModeOption::subtract,
    SelectionModeOption::intersect};
inline constexpr std::array<MarqueeStyle, 3> allMarqueeStyles{MarqueeStyle::normal, MarqueeStyle::fixedRatio,
                                                              MarqueeStyle::fixedSize};
inline constexpr std::array<WandSampleSize, 3> allWandSampleSizes{WandSampleSize::point, WandSampleSize::threeByThree,
                                                                  WandSampleSize::fiveByFive};

std::string_view rawValue(SelectionModeOption mode);
std::optional<SelectionModeOption> selectionModeOption(std::string_view raw);
std::string_view rawValue(MarqueeStyle style);
std::optional<MarqueeStyle> marqueeStyle(std::string_view raw);
std::optional<WandSampleSize> wandSampleSize(std::int64_t raw);
core::LocalizedString title(SelectionModeOption mode);
core::LocalizedString title(MarqueeStyle style);
core::LocalizedString title(WandSampleSize size);
/// The core's combining mode of the option.
core::SelectionMode selectionMode(SelectionModeOption mode);

struct MarqueeOptions {
    SelectionModeOption mode = SelectionModeOption::newSelection;
    double feather = 0;
    bool antiAlias = true;
    MarqueeStyle style = MarqueeStyle::normal;
    double ratioWidth = 1;
    double ratioHeight = 1;
    std::int64_t fixedWidth = 64;
    std::int64_t fixedHeight = 64;

    /// Feather within 0…1000, ratios within 0.001…1000, fixed sizes within 1…100000.
    MarqueeOptions sanitized() const;
    bool operator==(const MarqueeOptions&) const = default;
};

struct LassoOptions {
    SelectionModeOption mode = SelectionModeOption::newSelection;
    double feather = 0;
    bool antiAlias = true;
    bool operator==(const LassoOptions&) const = default;
};

struct WandOptions {
    SelectionModeOption mode = SelectionModeOption::newSelection;
    WandSampleSize sampleSize = WandSampleSize::point;
    std::int64_t tolerance = 32;
    bool antiAlias = true;
    bool contiguous = true;
    bool sampleAllLayers = false;
    bool operator==(const WandOptions&) const = default;
};

void to_json(core::Json& j, SelectionModeOption v);
void from_json(const core::Json& j, SelectionModeOption& v);
void to_json(core::Json& j, const MarqueeOptions& v);
void from_json(const core::Json& j, MarqueeOptions& v);
void to_json(core::Json& j, const LassoOptions& v);
void from_json(const core::Json& j, LassoOptions& v);
void to_json(core::Json& j, const WandOptions& v);
void from_json(const core::Json& j, WandOptions& v);

namespace SelectionSettings {
extern const core::SettingKey<MarqueeOptions> marquee;
extern const core::SettingKey<LassoOptions> lasso;
extern const core::SettingKey<WandOptions> wand;
/// The value last used with each modification ("expand", "contract", "feather", "border", "smooth").
extern const core::SettingKey<std::map<std::string, double>> lastModifyValues;
} // namespace SelectionSettings

} // namespace tavrin::selection
