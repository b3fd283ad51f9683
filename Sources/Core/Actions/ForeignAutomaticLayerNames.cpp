#include "Core/Actions/ForeignAutomaticLayerNames.h"

#include <QString>

#include <array>
#include <limits>
#include <string_view>

namespace tavrin::core::ForeignAutomaticLayerNames {

namespace {

constexpr std::array<std::string_view, 2> copySuffixes{" copy", " Kopie"};

bool isBlankLayerNameText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().isEmpty(); }

bool isLayerNameDigit(char c) { return c >= '0' && c <= '9'; }

/// The decimal value of ASCII digits; none when it does not fit 64 bits.
std::optional<std::int64_t> readLayerNameDigits(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (char c : digits) {
        if (!isLayerNameDigit(c)) return std::nullopt;
        const int digit = c - '0';
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool endsWithCopySuffix(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

/// Every character a Unicode number character.
bool allNumberCharacters(std::string_view text)
{
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (q.isEmpty()) return false;
    for (qsizetype i = 0; i < q.size(); ++i) {
        char32_t code = q.at(i).unicode();
        if (q.at(i).isHighSurrogate() && i + 1 < q.size() && q.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(q.at(i), q.at(i + 1));
            ++i;
        }
        if (!QChar::isNumber(code)) return false;
    }
    return true;
}

} // namespace

const std::set<std::string>& nameProducingEvents()
{
    static const std::set<std::string> events{"make",  "duplicate", "copyToLayer", "mergeLayersNew",
                                              "paste", "newPlacedLayer", "placedLayerReplaceContents",
                                              "add",   "convertToSmartObject", "play", "open"};
    return events;
}

const std::set<std::string>& copyProducingEvents()
{
    static const std::set<std::string> events{"copyToLayer", "duplicate"};
    return events;
}

const std::set<std::string>& nameBindableClasses()
{
    static const std::set<std::string> classes{"AdjL", "layerSection", "contentLayer", "Lyr "};
    return classes;
}

const std::map<std::string, std::string>& fillNameWords()
{
    static const std::map<std::string, std::string> words{{"Color Fill", "solidColorLayer"},
                                                          {"Gradient Fill", "gradientLayer"}};
    return words;
}

const std::set<std::string>& groupNameWords()
{
    static const std::set<std::string> words{"Group", "Gruppe"};
    return words;
}

const std::set<std::string>& pixelLayerNameWords()
{
    static const std::set<std::string> words{"Ebene", "Layer"};
    return words;
}

const std::map<std::string, std::string>& adjustmentNameKinds()
{
    static const std::map<std::string, std::string> kinds{
        {"Curves", "Crvs"},
        {"Levels", "Lvls"},
        {"Tonwertkorrektur", "Lvls"},
        {"Brightness/Contrast", "BrgC"},
        {"Gradient Map", "GdMp"},
        {"Verlaufsumsetzung", "GdMp"},
        {"Farbbalance", "ClrB"},
        {"Photo Filter", "photoFilter"},
        {"Auswahlive Color", "SlcC"},
        {"Schwarzweiß", "BanW"},
        {"Channel Mixer", "ChnM"},
        {"Color Lookup", "colorLookup"},
        {"Hue/Saturation", "HStr"},
    };
    return kinds;
}

const std::map<std::string, std::string>& adjustmentContentTypeIDs()
{
    static const std::map<std::string, std::string> types{
        {"Crvs", "effects.curves"},
        {"Lvls", "effects.levels"},
        {"BrgC", "effects.brightnessContrast"},
        {"GdMp", "effects.gradientMap"},
        {"ClrB", "effects.colorBalance"},
        {"photoFilter", "effects.photoFilter"},
        {"SlcC", "effects.selectiveColor"},
        {"BanW", "effects.blackWhite"},
        {"ChnM", "effects.channelMixer"},
        {"colorLookup", "effects.colorLookup"},
        {"HStr", "effects.hueSaturation"},
    };
    return types;
}

const std::map<std::string, std::string>& fillContentTypeIDs()
{
    static const std::map<std::string, std::string> types{{"solidColorLayer", "layers.fillSolid"},
                                                          {"gradientLayer", "layers.fillGradient"}};
    return types;
}

std::optional<AutomaticName> splitAutomaticName(const std::string& name)
{
    std::size_t start = name.size();
    while (start > 0 && isLayerNameDigit(name[start - 1])) --start;
    if (start == name.size() || start == 0) return std::nullopt;
    const auto number = readLayerNameDigits(std::string_view(name).substr(start));
    if (!number) return std::nullopt;
    if (name[start - 1] != ' ') return std::nullopt;
    std::string_view word(name.data(), start);
    const auto isSpaceOrTab = [](char c) { return c == ' ' || c == '\t'; };
    while (!word.empty() && isSpaceOrTab(word.front())) word.remove_prefix(1);
    while (!word.empty() && isSpaceOrTab(word.back())) word.remove_suffix(1);
    if (word.empty()) return std::nullopt;
    return AutomaticName{std::string(word), *number};
}

bool looksLikeAnAutomaticName(const std::string& name) { return splitAutomaticName(name).has_value(); }

bool isAutomaticCopyName(const std::string& name)
{
    for (std::string_view suffix : copySuffixes) {
        if (endsWithCopySuffix(name, suffix)) return true;
        const std::string marker = std::string(suffix) + " ";
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos) continue;
        if (allNumberCharacters(std::string_view(name).substr(at + marker.size()))) return true;
    }
    return false;
}

std::optional<CopyName> splitCopyName(const std::string& name)
{
    for (std::string_view suffix : copySuffixes) {
        if (endsWithCopySuffix(name, suffix)) {
            const std::string base = name.substr(0, name.size() - suffix.size());
            if (isBlankLayerNameText(base)) return std::nullopt;
            return CopyName{base, 1};
        }
        const std::string marker = std::string(suffix) + " ";
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos) continue;
        const auto number = readLayerNameDigits(std::string_view(name).substr(at + marker.size()));
        if (!number || *number < 2) continue;
        const std::string base = name.substr(0, at);
        if (isBlankLayerNameText(base)) return std::nullopt;
        return CopyName{base, *number};
    }
    return std::nullopt;
}

std::optional<std::string> copyBaseName(const std::string& name)
{
    for (std::string_view suffix : copySuffixes) {
        if (!endsWithCopySuffix(name, suffix)) continue;
        std::string rest = name.substr(0, name.size() - suffix.size());
        if (!isBlankLayerNameText(rest)) return rest;
    }
    return std::nullopt;
}

std::string bindableClass(const std::string& word)
{
    if (groupNameWords().count(word)) return "layerSection";
    if (pixelLayerNameWords().count(word)) return "Lyr ";
    if (fillNameWords().count(word)) return "contentLayer";
    return "AdjL";
}

} // namespace tavrin::core::ForeignAutomaticLayerNames
