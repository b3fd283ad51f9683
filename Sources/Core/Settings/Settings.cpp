#include "Core/Settings/Settings.h"

#include "Core/Support/UserDefaults.h"

#include <QByteArray>
#include <QVariant>

#include <atomic>

namespace tavrin::core {

namespace {
std::atomic<std::uint64_t> nextSettingsStoreIdentity{1};
} // namespace

SettingsStore::SettingsStore(UserDefaults& defaults)
    : defaults_(defaults), identity_(nextSettingsStoreIdentity.fetch_add(1))
{
}

std::optional<Json> SettingsStore::storedJson(const std::string& name) const
{
    const QVariant value = defaults_.object(QString::fromStdString(name));
    // Only a data blob is a stored setting; a text given on the command line
    // or written by someone else is not.
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    try {
        return json::parse(value.toByteArray().toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SettingsStore::store(const std::string& name, const std::optional<std::string>& text)
{
    if (!text) return;
    defaults_.set(QString::fromStdString(name), QByteArray::fromStdString(*text));
}

void SettingsStore::remove(const std::string& name)
{
    defaults_.remove(QString::fromStdString(name));
}

void SettingsStore::noteRead() const
{
    revisionObservers_.reportRead();
    if (onRead) onRead();
}

void SettingsStore::bump()
{
    ++revision_;
    revisionObservers_.notify();
    // Observers may add or remove observers: call a copy.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(revision_);
}

std::uint64_t SettingsStore::addObserver(std::function<void(std::int64_t)> observer)
{
    const std::uint64_t token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void SettingsStore::removeObserver(std::uint64_t token)
{
    observers_.erase(token);
}

// ------------------------------------------------------------ small types

std::string_view rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return "dark";
    case AppearanceMode::light: return "light";
    case AppearanceMode::system: return "system";
    }
    return "dark";
}

std::optional<AppearanceMode> appearanceMode(std::string_view raw)
{
    for (const auto mode : allAppearanceModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

LocalizedString title(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::dark: return CoreStrings::r("appearance.dark", "Dark");
    case AppearanceMode::light: return CoreStrings::r("appearance.light", "Light");
    case AppearanceMode::system: return CoreStrings::r("appearance.system", "Use System Setting");
    }
    return {};
}

void to_json(Json& j, AppearanceMode v)
{
    j = std::string(rawValue(v));
}

void from_json(const Json& j, AppearanceMode& v)
{
    const std::string text = json::toString(j);
    const auto mode = appearanceMode(text);
    if (!mode) throw DecodingError::dataCorrupted("Cannot initialize AppearanceMode from invalid String value " + text);
    v = *mode;
}

std::string_view rawValue(NewsConsent consent)
{
    switch (consent) {
    case NewsConsent::unanswered: return "unanswered";
    case NewsConsent::yes: return "yes";
    case NewsConsent::no: return "no";
    }
    return "unanswered";
}

std::optional<NewsConsent> newsConsent(std::string_view raw)
{
    for (const auto consent : allNewsConsents)
        if (rawValue(consent) == raw) return consent;
    return std::nullopt;
}

void to_json(Json& j, NewsConsent v)
{
    j = std::string(rawValue(v));
}

void from_json(const Json& j, NewsConsent& v)
{
    const std::string text = json::toString(j);
    const auto consent = newsConsent(text);
    if (!consent) throw DecodingError::dataCorrupted("Cannot initialize NewsConsent from invalid String value " + text);
    v = *consent;
}

void to_json(Json& j, SnapTargets v)
{
    j = v.rawValue;
}

void from_json(const Json& j, SnapTargets& v)
{
    v.rawValue = json::toInt64(j);
}

// ------------------------------------------------------------ the core's keys

namespace CoreSettings {
const SettingKey<AppearanceMode> appearance{"qv.core.appearance", AppearanceMode::dark};
const SettingKey<std::int64_t> historySteps{"qv.core.historySteps", 50};
const SettingKey<std::int64_t> historyMemoryBytes{"qv.core.historyMemoryBytes", 0};
const SettingKey<double> appMemoryBudgetFraction{"qv.core.memoryBudgetFraction", 0.6};
const SettingKey<double> pasteboardGray{"qv.core.pasteboardGray", 0.12};
const SettingKey<std::int64_t> checkerSize{"qv.core.checkerSize", 8};
const SettingKey<double> pixelGridMinZoom{"qv.core.pixelGridMinZoom", 8.0};
const SettingKey<bool> animateMarchingAnts{"qv.core.animateAnts", true};
const SettingKey<bool> scrollWheelZooms{"qv.core.scrollWheelZooms", true};
const SettingKey<bool> tabKeyTogglesPanels{"qv.core.tabTogglesPanels", true};
const SettingKey<bool> showWelcomeAtLaunch{"qv.core.showWelcome", true};
const SettingKey<bool> openDocumentsAsTabs{"qv.core.openDocumentsAsTabs", true};
const SettingKey<std::string> scratchDirectory{"qv.core.scratchDirectory", ""};
const SettingKey<bool> showRulers{"qv.core.showRulers", false};
const SettingKey<bool> showGuides{"qv.core.showGuides", true};
const SettingKey<bool> showGrid{"qv.core.showGrid", false};
const SettingKey<bool> showSelectionEdges{"qv.core.showSelectionEdges", true};
const SettingKey<bool> showExtras{"qv.core.showExtras", true};
const SettingKey<RulerUnit> rulerUnit{"qv.core.rulerUnit", RulerUnit::pixels};
const SettingKey<RGBAColor> guideColor{"qv.core.guideColor", RGBAColor(0, 0.6f, 1, 1)};
const SettingKey<RGBAColor> gridColor{"qv.core.gridColor", RGBAColor(0.6f, 0.6f, 0.6f, 1)};
const SettingKey<bool> snapEnabled{"qv.core.snapEnabled", true};
const SettingKey<SnapTargets> snapTargets{"qv.core.snapTargets", SnapTargets::all()};
const SettingKey<double> gridSpacing{"qv.core.gridSpacing", 100.0};
const SettingKey<std::int64_t> gridSubdivisions{"qv.core.gridSubdivisions", 4};
const SettingKey<RGBAColor> quickMaskColor{"qv.core.quickMaskColor", RGBAColor(1, 0, 0, 1)};
const SettingKey<double> quickMaskOpacity{"qv.core.quickMaskOpacity", 0.5};
const SettingKey<bool> quickMaskShowsMaskedAreas{"qv.core.quickMaskShowsMaskedAreas", true};
const SettingKey<NewsConsent> newsConsent{"qv.core.newsConsent", NewsConsent::unanswered};
const SettingKey<bool> newsEnabled{"qv.core.newsEnabled", false};
const SettingKey<bool> updateCheckEnabled{"qv.core.updateCheckEnabled", false};
const SettingKey<std::string> newsSource{"qv.core.newsSource", ""};
const SettingKey<std::string> skippedUpdateVersion{"qv.core.skippedUpdateVersion", ""};
} // namespace CoreSettings

} // namespace tavrin::core
