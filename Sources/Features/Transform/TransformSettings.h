#pragma once
// The user settings of the transform tools: six typed keys in the program's
// settings store, and the guide overlays the crop tool can draw.
//
// Values stored by hand or by another version may name no interpolation or
// overlay; `interpolationValue` and `cropOverlayValue` read such a value as the default
// (bicubic, the rule of thirds).
//
// Thread safety: the keys are constants, readable from any thread; the store
// they are used with is main-thread only.
#include "Core/Imaging/Interpolation.h"
#include "Core/Settings/Settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::transform {

/// The guide overlay drawn over the crop box.
enum class CropOverlay : std::uint8_t { thirds, grid, none };

inline constexpr std::array<CropOverlay, 3> allCropOverlays{CropOverlay::thirds, CropOverlay::grid,
                                                            CropOverlay::none};
/// "thirds", "grid", "none".
std::string_view rawValue(CropOverlay overlay);
/// The overlay of a raw value, compared exactly (case-sensitive); none for any other text.
std::optional<CropOverlay> cropOverlayFromRawValue(std::string_view raw);
/// The overlay's menu title ("Rule of Thirds", "Grid", "None").
core::LocalizedString title(CropOverlay overlay);

namespace TransformSettings {

/// "qv.transform.autoSelect": a press of the move tool picks the layer under it (default off).
extern const core::SettingKey<bool> autoSelect;
/// "qv.transform.autoSelectGroups": auto-select picks the top-level group instead (default off).
extern const core::SettingKey<bool> autoSelectGroups;
/// "qv.transform.interpolation": raw value of the free transform's first interpolation ("bicubic").
extern const core::SettingKey<std::string> transformInterpolation;
/// "qv.transform.imageSize.interpolation": raw value of the image size dialog's interpolation ("bicubic").
extern const core::SettingKey<std::string> imageSizeInterpolation;
/// "qv.transform.crop.overlay": raw value of the crop overlay ("thirds").
extern const core::SettingKey<std::string> cropOverlay;
/// "qv.transform.crop.deleteCropped": cropping deletes the pixels outside (default off).
extern const core::SettingKey<bool> deleteCroppedPixels;

/// The interpolation a stored raw value names; bicubic for any other text.
core::Interpolation interpolationValue(std::string_view raw);
/// The overlay a stored raw value names; the rule of thirds for any other text.
CropOverlay cropOverlayValue(std::string_view raw);

} // namespace TransformSettings

} // namespace tavrin::transform
