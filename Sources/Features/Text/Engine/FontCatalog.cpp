#include "Features/Text/Engine/FontCatalog.h"

#include "Features/Text/Engine/FontconfigBackend.h"
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/UnicodeText.h"

#include <QCollator>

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

bool standardOrderedBefore(const std::string& a, const std::string& b)
{
    // Qt's collator ignores the numeric mode in the C locale, so digit runs
    // are compared here and only the text between them goes to the collator.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString left = QString::fromStdString(a), right = QString::fromStdString(b);
    qsizetype i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        const bool leftDigits = left[i].isDigit(), rightDigits = right[j].isDigit();
        qsizetype iEnd = i, jEnd = j;
        while (iEnd < left.size() && left[iEnd].isDigit() == leftDigits) ++iEnd;
        while (jEnd < right.size() && right[jEnd].isDigit() == rightDigits) ++jEnd;
        const QString leftRun = left.mid(i, iEnd - i), rightRun = right.mid(j, jEnd - j);
        if (leftDigits && rightDigits) {
            // By value: strip leading zeros, then the longer run is larger.
            const auto stripped = [](const QString& s) {
                qsizetype k = 0;
                while (k + 1 < s.size() && s[k] == u'0') ++k;
                return s.mid(k);
            };
            const QString l = stripped(leftRun), r = stripped(rightRun);
            if (l.size() != r.size()) return l.size() < r.size();
            if (const int c = QString::compare(l, r); c != 0) return c < 0;
        } else if (const int c = collator.compare(leftRun, rightRun); c != 0) {
            return c < 0;
        }
        i = iEnd;
        j = jEnd;
    }
    return left.size() - i < right.size() - j;
}

std::string displayName(const PlatformFont& font)
{
    return font.displayName.empty() ? font.postScriptName : font.displayName;
}

} // namespace tavrin::text::FontCatalog
