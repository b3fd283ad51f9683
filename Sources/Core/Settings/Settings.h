#pragma once
// The one store of user settings, over a user-defaults domain. A setting is
// addressed by a typed key (a name and a default); every value is stored as
// the UTF-8 JSON of the bare value under the key's name (sorted object keys,
// no wrapper), decoded values are kept in a memory cache, and every write or
// reset increments one revision counter whose observers are told, so whatever
// read settings can refresh after any change.
//
// Nothing is written at start-up: defaults live only in the keys, so a fresh
// domain holds no entries until the user changes a setting. Stored data that
// does not decode reads as the default and stays until written or reset. A
// value that cannot be encoded (a non-finite number) is cached and notified
// but not stored.
//
// The core's own keys are the constants of CoreSettings, all named "qv.core."
// and the setting's name.
//
// Thread safety: main thread only, no locks; values read may be handed to
// work elsewhere.
#include "Core/Color/Color.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Model/SnapEngine.h" // SnapTargets
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"
#include "Core/Support/Observation.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tavrin::core {

class UserDefaults;

/// A typed settings key. Two keys with one name address the same stored
/// entry and cache slot whatever their value types.
template <class T>
struct SettingKey {
    std::string name;
    T defaultValue;

    SettingKey(std::string name, T defaultValue) : name(std::move(name)), defaultValue(std::move(defaultValue)) {}
};

class SettingsStore {
public:
    /// Reads nothing from the domain; the cache starts empty, the revision at 0.
    explicit SettingsStore(UserDefaults& defaults);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    UserDefaults& defaults() const { return defaults_; }

    /// A number distinct for every store made in this run, for callers that
    /// key pending work by store (an address could be reused).
    std::uint64_t identity() const { return identity_; }
    /// Expires when the store is destroyed, so work queued for it can tell.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    /// The cached value, else the stored one decoded (and cached), else the default.
    template <class T>
    T get(const SettingKey<T>& key)
    {
        noteRead();
        if (const auto it = cache_.find(key.name); it != cache_.end())
            if (const T* cached = std::any_cast<T>(&it->second)) return *cached;
        if (const auto stored = storedJson(key.name)) {
            try {
                T value = decodeValue<T>(*stored);
                cache_[key.name] = value;
                return value;
            } catch (const std::exception&) {
                // Data of another type or version: the default, without a trace.
            }
        }
        return key.defaultValue;
    }

    /// Stores the JSON of `value` (unless it cannot be encoded), caches it and
    /// notifies, also when the value equals the current one.
    template <class T>
    void set(const SettingKey<T>& key, const T& value)
    {
        std::optional<std::string> text;
        try {
            text = json::dump(encodeValue(value));
        } catch (const std::exception&) {
            // Not persisted; reads in this run still see it.
        }
        store(key.name, text);
        cache_[key.name] = value;
        bump();
    }

    /// One read and one write of the changed value.
    template <class T, class Change>
    void modify(const SettingKey<T>& key, Change change)
    {
        T value = get(key);
        change(value);
        set(key, value);
    }

    /// Forgets the stored and the cached value; reads give the default again.
    template <class T>
    void reset(const SettingKey<T>& key)
    {
        remove(key.name);
        cache_.erase(key.name);
        bump();
    }

    /// Incremented by 1 on every write and every reset, of any key.
    std::int64_t revision() const { return revision_; }
    /// Called after every change of the revision; returns a token for `removeObserver`.
    std::uint64_t addObserver(std::function<void(std::int64_t revision)> observer);
    void removeObserver(std::uint64_t token);
    /// Called on every read, after the read has been reported to the running
    /// observation tracking (see `noteRead`).
    std::function<void()> onRead;

private:
    // Decoding as strict as the stored form needs: an integer refuses 2.5
    // and true, a flag refuses 1, a text refuses a number.
    template <class T>
    static T decodeValue(const Json& j)
    {
        if constexpr (std::is_same_v<T, bool>)
            return json::toBool(j);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return json::toInt64(j);
        else if constexpr (std::is_same_v<T, double>)
            return json::toDouble(j);
        else if constexpr (std::is_same_v<T, std::string>)
            return json::toString(j);
        else
            return j.template get<T>();
    }
    // Numbers through the canonical form, which refuses NaN and infinities.
    template <class T>
    static Json encodeValue(const T& value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return json::number(value);
        else
            return Json(value);
    }

    std::optional<Json> storedJson(const std::string& name) const;
    void store(const std::string& name, const std::optional<std::string>& text);
    void remove(const std::string& name);
    void noteRead() const;
    void bump();

    UserDefaults& defaults_;
    std::uint64_t identity_;
    std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    std::int64_t revision_ = 0;
    // The revision's observation: every read reports to it, so a reader inside
    // `withObservationTracking` is told of the next write or reset of any key.
    ObserverList revisionObservers_;
    std::unordered_map<std::string, std::any> cache_;
    std::map<std::uint64_t, std::function<void(std::int64_t)>> observers_;
    std::uint64_t nextToken_ = 1;
};

/// The appearance of the program's windows.
enum class AppearanceMode : std::uint8_t { dark, light, system };
inline constexpr std::array<AppearanceMode, 3> allAppearanceModes{AppearanceMode::dark, AppearanceMode::light,
                                                                  AppearanceMode::system};
/// "dark", "light", "system"; also the id.
std::string_view rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceMode(std::string_view rawValue);
LocalizedString title(AppearanceMode mode);
void to_json(Json& j, AppearanceMode v);
void from_json(const Json& j, AppearanceMode& v);

/// The user's answer to whether the program may fetch news and update information.
enum class NewsConsent : std::uint8_t { unanswered, yes, no };
inline constexpr std::array<NewsConsent, 3> allNewsConsents{NewsConsent::unanswered, NewsConsent::yes,
                                                            NewsConsent::no};
std::string_view rawValue(NewsConsent consent);
std::optional<NewsConsent> newsConsent(std::string_view rawValue);
void to_json(Json& j, NewsConsent v);
void from_json(const Json& j, NewsConsent& v);

namespace NewsSource {
/// The maker's web site, written as the news source when the user agrees to
/// the news feed while none is set.
inline constexpr std::string_view recommended = "https://tavrin.app";
} // namespace NewsSource


namespace CoreSettings {
extern const SettingKey<AppearanceMode> appearance;
extern const SettingKey<std::int64_t> historySteps;
/// 0 or less: automatic.
extern const SettingKey<std::int64_t> historyMemoryBytes;
extern const SettingKey<double> appMemoryBudgetFraction;
extern const SettingKey<double> pasteboardGray;
extern const SettingKey<std::int64_t> checkerSize;
extern const SettingKey<double> pixelGridMinZoom;
extern const SettingKey<bool> animateMarchingAnts;
extern const SettingKey<bool> scrollWheelZooms;
extern const SettingKey<bool> tabKeyTogglesPanels;
extern const SettingKey<bool> showWelcomeAtLaunch;
extern const SettingKey<bool> openDocumentsAsTabs;
extern const SettingKey<std::string> scratchDirectory;
extern const SettingKey<bool> showRulers;
extern const SettingKey<bool> showGuides;
extern const SettingKey<bool> showGrid;
extern const SettingKey<bool> showSelectionEdges;
extern const SettingKey<bool> showExtras;
extern const SettingKey<RulerUnit> rulerUnit;
extern const SettingKey<RGBAColor> guideColor;
extern const SettingKey<RGBAColor> gridColor;
extern const SettingKey<bool> snapEnabled;
extern const SettingKey<SnapTargets> snapTargets;
extern const SettingKey<double> gridSpacing;
extern const SettingKey<std::int64_t> gridSubdivisions;
extern const SettingKey<RGBAColor> quickMaskColor;
extern const SettingKey<double> quickMaskOpacity;
extern const SettingKey<bool> quickMaskShowsMaskedAreas;
extern const SettingKey<NewsConsent> newsConsent;
extern const SettingKey<bool> newsEnabled;
extern const SettingKey<bool> updateCheckEnabled;
extern const SettingKey<std::string> newsSource;
extern const SettingKey<std::string> skippedUpdateVersion;
} // namespace CoreSettings

} // namespace tavrin::core
