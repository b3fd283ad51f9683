#include "Features/Transform/TransformSettings.h"

#include "Core/Extensibility/EffectTypes.h"
#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform {

std::string_view rawValue(CropOverlay overlay)
{
    switch (overlay) {
    case CropOverlay::thirds: return "thirds";
    case CropOverlay::grid: return "grid";
    case CropOverlay::none: return "none";
    }
    return "thirds";
}

std::optional<CropOverlay> cropOverlayFromRawValue(std::string_view raw)
{
    for (const CropOverlay overlay : allCropOverlays)
        if (rawValue(overlay) == raw) return overlay;
    return std::nullopt;
}

core::LocalizedString title(CropOverlay overlay)
{
    switch (overlay) {
    case CropOverlay::thirds: return TransformStrings::r("transform.crop.overlay.thirds", "Rule of Thirds");
    case CropOverlay::grid: return TransformStrings::r("transform.crop.overlay.grid", "Grid");
    case CropOverlay::none: return TransformStrings::r("transform.crop.overlay.none", "None");
    }
    return TransformStrings::r("transform.crop.overlay.thirds", "Rule of Thirds");
}

namespace TransformSettings {

const core::SettingKey<bool> autoSelect{"qv.transform.autoSelect", false};
const core::SettingKey<bool> autoSelectGroups{"qv.transform.autoSelectGroups", false};
const core::SettingKey<std::string> transformInterpolation{"qv.transform.interpolation", "bicubic"};
const core::SettingKey<std::string> imageSizeInterpolation{"qv.transform.imageSize.interpolation", "bicubic"};
const core::SettingKey<std::string> cropOverlay{"qv.transform.crop.overlay", "thirds"};
const core::SettingKey<bool> deleteCroppedPixels{"qv.transform.crop.deleteCropped", false};

core::Interpolation interpolationValue(std::string_view raw)
{
    return core::interpolationFromRawValue(raw).value_or(core::Interpolation::bicubic);
}

CropOverlay cropOverlayValue(std::string_view raw) { return cropOverlayFromRawValue(raw).value_or(CropOverlay::thirds); }

} // namespace TransformSettings

} // namespace tavrin::transform
