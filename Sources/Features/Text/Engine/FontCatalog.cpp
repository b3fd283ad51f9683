#include "Features/Text/Engine/FontCatalog.h"

#include "Features/Text/Engine/FontconfigBackend.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace tavrin::text::FontCatalog {

namespace {

// Guards the back end pointer only: tests swap it while no text is drawn.
std::mutex backendLock;
std::shared_ptr<const FontBackend> currentBackend;
// Main thread only, like `families()`.
std::optional<std::vector<std::string>> cachedFamilies;

std::shared_ptr<const FontBackend> backendPointer()
{
    std::lock_guard lock(backendLock);
    if (!currentBackend) currentBackend = std::make_shared<const FontconfigBackend>();
    return currentBackend;
}

bool sameName(const std::string& a, const std::string& b)
{
    return core::canonicallyEqual(a, b);
}

} // namespace

const FontBackend& backend()
{
    return *backendPointer();
}

void setBackendForTesting(std::shared_ptr<const FontBackend> replacement)
{
    std::lock_guard lock(backendLock);
    currentBackend = std::move(replacement);
    cachedFamilies.reset();
}

std::vector<std::string> families()
{
    if (cachedFamilies) return *cachedFamilies;
    const auto source = backendPointer();
    std::vector<std::string> names = source->familyNames();
    std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return source->orderedBefore(a, b); });
    cachedFamilies = names;
    return names;
}

std::vector<Face> faces(const std::string& family)
{
    const auto members = backendPointer()->members(family);
    std::vector<Face> result;
    if (!members) return result;
    for (const auto& member : *members) {
        if (member.size() < 2) continue;
        const auto* postScript = std::get_if<std::string>(&member[0]);
        const auto* style = std::get_if<std::string>(&member[1]);
        if (!postScript || !style) continue;
        result.push_back({*postScript, *style});
    }
    return result;
}

std::optional<Face> defaultFace(const std::string& family)
{
    const std::vector<Face> list = faces(family);
    if (list.empty()) return std::nullopt;
    static const std::array<std::string, 6> preferred{"Regular", "Roman", "Normal", "Book", "Medium", "Standard"};
    for (const Face& face : list)
        if (std::find(preferred.begin(), preferred.end(), face.style) != preferred.end()) return face;
    return list.front();
}

std::optional<PlatformFont> exactFont(const std::string& postScriptName, double size)
{
    if (postScriptName.empty()) return std::nullopt;
    std::optional<PlatformFont> font = backendPointer()->fontNamed(postScriptName, size);
    if (!font || !sameName(font->postScriptName, postScriptName)) return std::nullopt;
    return font;
}

Resolved resolve(const FontRef& ref, double size)
{
    if (std::optional<PlatformFont> exact = exactFont(ref.postScriptName, size)) return {std::move(*exact), false};
    return {substitute(ref, size), true};
}

PlatformFont substitute(const FontRef& ref, double size)
{
    const auto source = backendPointer();
    if (!ref.family.empty()) {
        for (const std::optional<std::string>& face : {std::optional<std::string>(ref.style), std::optional<std::string>()}) {
            std::optional<PlatformFont> font = source->fontMatching(ref.family, face, size);
            if (font && !font->familyName.empty() && sameName(font->familyName, ref.family)) return std::move(*font);
        }
    }
    if (std::optional<PlatformFont> font = source->fontNamed("HelveticaNeue", size);
        font && font->postScriptName == "HelveticaNeue")
        return std::move(*font);
    if (std::optional<PlatformFont> font = source->fontNamed("Helvetica", size)) return std::move(*font);
    return source->systemFont(size);
}

std::string displayName(const PlatformFont& font)
{
    return font.displayName.empty() ? font.postScriptName : font.displayName;
}

} // namespace tavrin::text::FontCatalog
