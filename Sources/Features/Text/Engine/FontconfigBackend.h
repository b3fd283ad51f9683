#pragma once
// The program's font back end: fontconfig lists families and faces and finds
// a face by PostScript name; Qt opens it by family and style. Faces the
// documents name that Linux does not ship map through one table onto
// packaged ones and keep the name they were asked by.
//
// Thread safety: the font look-ups may run on any thread (fontconfig's
// default configuration is thread-safe).
#include "Features/Text/Engine/FontCatalog.h"

namespace tavrin::text {

class FontconfigBackend final : public FontBackend {
public:
    FontconfigBackend();

    std::vector<std::string> familyNames() const override;
    std::optional<std::vector<std::vector<MemberEntry>>> members(const std::string& family) const override;
    std::optional<PlatformFont> fontNamed(const std::string& postScriptName, double size) const override;
    std::optional<PlatformFont> fontMatching(const std::string& family, const std::optional<std::string>& face,
                                             double size) const override;
    PlatformFont systemFont(double size) const override;
    bool orderedBefore(const std::string& a, const std::string& b) const override;
};

} // namespace tavrin::text
