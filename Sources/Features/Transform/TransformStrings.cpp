#include "Features/Transform/TransformStrings.h"

namespace tavrin::transform::TransformStrings {

core::LocalizedString r(std::string_view key, std::string_view englishDefault)
{
    return core::LocalizedString(std::string(table), std::string(key), std::string(englishDefault));
}

core::LocalizedString r(std::string_view key, std::string_view englishDefault,
                        std::initializer_list<core::FormatArg> arguments)
{
    return core::LocalizedString(std::string(table), std::string(key), std::string(englishDefault),
                                 std::vector<core::FormatArg>(arguments));
}

std::string s(std::string_view key, std::string_view englishDefault)
{
    return core::localized(table, key, englishDefault);
}

std::string s(std::string_view key, std::string_view englishDefault, std::initializer_list<core::FormatArg> arguments)
{
    return core::formatted(core::localized(table, key, englishDefault), arguments);
}

core::LocalizedString interpolationTitle(core::Interpolation interpolation)
{
    switch (interpolation) {
    case core::Interpolation::nearest: return r("transform.interp.nearest", "Nearest Neighbor");
    case core::Interpolation::bilinear: return r("transform.interp.bilinear", "Bilinear");
    case core::Interpolation::bicubic: return r("transform.interp.bicubic", "Bicubic");
    case core::Interpolation::lanczos: return r("transform.interp.lanczos", "Lanczos");
    }
    return r("transform.interp.bicubic", "Bicubic");
}

} // namespace tavrin::transform::TransformStrings
