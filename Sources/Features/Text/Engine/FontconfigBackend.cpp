#include "Features/Text/Engine/FontconfigBackend.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>

namespace tavrin::text {

namespace {

// Faces the documents use by name that Linux does not ship, and the packaged
// faces that stand in for them.
const std::map<std::string, std::string>& postScriptStandIns()
{
    static const std::map<std::string, std::string> table{
        {"HelveticaNeue", "LiberationSans"},
        {"Helvetica", "LiberationSans"},
    };
    return table;
}

const std::map<std::string, std::string>& familyStandIns()
{
    static const std::map<std::string, std::string> table{
        {"Helvetica Neue", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
    };
    return table;
}

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

std::string patternString(const FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

PlatformFont fontFromPattern(const FcPattern* pattern, double size)
{
    PlatformFont font;
    font.postScriptName = patternString(pattern, FC_POSTSCRIPT_NAME);
    font.familyName = patternString(pattern, FC_FAMILY);
    font.displayName = patternString(pattern, FC_FULLNAME);
    font.size = size;
    font.font = QFont(QString::fromStdString(font.familyName));
    const std::string style = patternString(pattern, FC_STYLE);
    if (!style.empty()) font.font.setStyleName(QString::fromStdString(style));
    return font;
}

std::vector<PatternPtr> listFonts(FcPattern* query)
{
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FULLNAME, FC_WEIGHT, FC_SLANT, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, query, objects.get()));
    std::vector<PatternPtr> result;
    if (!set) return result;
    for (int i = 0; i < set->nfont; ++i) {
        FcPatternReference(set->fonts[i]);
        result.emplace_back(set->fonts[i]);
    }
    return result;
}

int patternInt(const FcPattern* pattern, const char* object)
{
    int value = 0;
    FcPatternGetInteger(pattern, object, 0, &value);
    return value;
}

} // namespace

FontconfigBackend::FontconfigBackend()
{
    FcInit();
}

std::vector<std::string> FontconfigBackend::familyNames() const
{
    PatternPtr query(FcPatternCreate());
    std::vector<std::string> names;
    for (const PatternPtr& pattern : listFonts(query.get())) {
        std::string family = patternString(pattern.get(), FC_FAMILY);
        if (!family.empty() && std::find(names.begin(), names.end(), family) == names.end())
            names.push_back(std::move(family));
    }
    return names;
}

std::optional<std::vector<std::vector<FontBackend::MemberEntry>>>
FontconfigBackend::members(const std::string& family) const
{
    if (family.empty()) return std::nullopt;
    PatternPtr query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    std::vector<PatternPtr> fonts = listFonts(query.get());
    // fontconfig also matches a family by its second name; only faces whose
    // first family name is this one belong to it.
    std::erase_if(fonts, [&](const PatternPtr& p) { return patternString(p.get(), FC_FAMILY) != family; });
    if (fonts.empty()) return std::nullopt;
    // Lightest first, upright before slanted, as the pickers list faces.
    std::stable_sort(fonts.begin(), fonts.end(), [](const PatternPtr& a, const PatternPtr& b) {
        const auto key = [](const PatternPtr& p) {
            return std::pair(patternInt(p.get(), FC_WEIGHT), patternInt(p.get(), FC_SLANT));
        };
        return key(a) < key(b);
    });
    std::vector<std::vector<MemberEntry>> result;
    for (const PatternPtr& p : fonts)
        result.push_back({patternString(p.get(), FC_POSTSCRIPT_NAME), patternString(p.get(), FC_STYLE),
                          double(patternInt(p.get(), FC_WEIGHT)), double(patternInt(p.get(), FC_SLANT))});
    return result;
}

std::optional<PlatformFont> FontconfigBackend::fontNamed(const std::string& postScriptName, double size) const
{
    if (postScriptName.empty()) return std::nullopt;
    if (auto standIn = postScriptStandIns().find(postScriptName); standIn != postScriptStandIns().end()) {
        std::optional<PlatformFont> font = fontNamed(standIn->second, size);
        if (font) font->postScriptName = postScriptName;
        return font;
    }
    PatternPtr query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    const std::vector<PatternPtr> fonts = listFonts(query.get());
    if (fonts.empty()) return std::nullopt;
    return fontFromPattern(fonts.front().get(), size);
}

std::optional<PlatformFont> FontconfigBackend::fontMatching(const std::string& family,
                                                            const std::optional<std::string>& face, double size) const
{
    if (auto standIn = familyStandIns().find(family); standIn != familyStandIns().end()) {
        std::optional<PlatformFont> font = fontMatching(standIn->second, face, size);
        if (font && font->familyName == standIn->second) font->familyName = family;
        return font;
    }
    PatternPtr query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (face) {
        FcPatternAddString(query.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(face->c_str()));
        std::vector<PatternPtr> fonts = listFonts(query.get());
        std::erase_if(fonts, [&](const PatternPtr& p) { return patternString(p.get(), FC_FAMILY) != family; });
        if (fonts.empty()) return std::nullopt;
        return fontFromPattern(fonts.front().get(), size);
    }
    FcConfigSubstitute(nullptr, query.get(), FcMatchPattern);
    FcDefaultSubstitute(query.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, query.get(), &result));
    if (!match || result != FcResultMatch) return std::nullopt;
    return fontFromPattern(match.get(), size);
}

PlatformFont FontconfigBackend::systemFont(double size) const
{
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const std::string family = QFontInfo(general).family().toStdString();
    if (std::optional<PlatformFont> font = fontMatching(family, std::nullopt, size)) return *font;
    PlatformFont font;
    font.font = general;
    font.familyName = family;
    font.postScriptName = family;
    font.size = size;
    return font;
}

bool FontconfigBackend::orderedBefore(const std::string& a, const std::string& b) const
{
    return FontCatalog::standardOrderedBefore(a, b);
}

} // namespace tavrin::text
