#include "Features/Effects/EffectsPackage/EffectsStrings.h"

namespace tavrin::effects::EffectsStrings {

core::LocalizedString r(std::string_view key, std::string_view englishDefault)
{
    return core::LocalizedString(std::string(table), std::string(key), std::string(englishDefault));
}

std::string s(std::string_view key, std::string_view englishDefault)
{
    return core::localized(table, key, englishDefault);
}

} // namespace tavrin::effects::EffectsStrings
