#pragma once
// The options of the paint tools as plain value records, the store that holds
// one tool's options and saves them a moment after the user stops changing
// them, and the settings keys under which each tool keeps its options.
//
// StrokeOptions (brush family) is read tolerantly: missing keys take their
// defaults, and a bad value of an enumeration, the tip, angle, roundness or
// dynamics falls back without failing the record. EyedropperOptions is read
// strictly.
//
// Thread safety: the records are plain values. ToolOptionsStore and
// PendingToolOptions are for the main thread only.
#include "Core/Extensibility/BrushStyle.h"
#include "Core/Model/Layers.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/Json.h"
#include "Core/Support/Observation.h"
#include "Features/Paint/Model/BrushSelection.h"

#include <any>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::paint {

enum class EraserKind : std::uint8_t { brush, pencil };
enum class ToneRange : std::uint8_t { shadows, midtones, highlights };
enum class SpongeMode : std::uint8_t { desaturate, saturate };
enum class SpotHealMode : std::uint8_t { proximity, contentAware };
/// The side of the sampled square in pixels; stored as that integer.
enum class SampleSize : std::uint8_t { point = 1, three = 3, five = 5, eleven = 11 };

void to_json(core::Json& j, EraserKind v);
void from_json(const core::Json& j, EraserKind& v);
void to_json(core::Json& j, ToneRange v);
void from_json(const core::Json& j, ToneRange& v);
void to_json(core::Json& j, SpongeMode v);
void from_json(const core::Json& j, SpongeMode& v);
void to_json(core::Json& j, SpotHealMode v);
void from_json(const core::Json& j, SpotHealMode& v);
void to_json(core::Json& j, SampleSize v);
void from_json(const core::Json& j, SampleSize& v);

/// How a brush-family stroke applies paint: with a blend mode, behind the
/// existing pixels, or clearing them.
struct BrushPaintMode {
    enum class Case : std::uint8_t { blend, behind, clear };
    Case kind = Case::blend;
    core::LayerBlendMode blendMode = core::LayerBlendMode::normal;  ///< for `blend`

    static BrushPaintMode blend(core::LayerBlendMode m) { return {Case::blend, m}; }
    static BrushPaintMode behind() { return {Case::behind, core::LayerBlendMode::normal}; }
    static BrushPaintMode clear() { return {Case::clear, core::LayerBlendMode::normal}; }
    bool operator==(const BrushPaintMode& o) const
    {
        return kind == o.kind && (kind != Case::blend || blendMode == o.blendMode);
    }
    /// The blend modes the brush family offers, in the blend modes' own order.
    static const std::array<core::LayerBlendMode, 15>& toolBlendModes();
};
/// {"blend": {"_0": "<mode>"}}, {"behind": {}} or {"clear": {}}; exactly one case key.
void to_json(core::Json& j, const BrushPaintMode& v);
void from_json(const core::Json& j, BrushPaintMode& v);

/// The options of every brush-family tool.
struct StrokeOptions {
    double size = 30;
    double hardness = 0.8;
    double spacing = 0.25;
    double opacity = 1.0;
    double flow = 1.0;
    double smoothing = 0.1;
    BrushPaintMode mode;
    bool pressureSize = true;
    bool pressureOpacity = false;
    EraserKind eraserKind = EraserKind::brush;
    bool aligned = true;
    bool sampleAllLayers = false;
    double exposure = 0.5;
    ToneRange toneRange = ToneRange::midtones;
    bool protectTones = true;
    SpongeMode spongeMode = SpongeMode::desaturate;
    SpotHealMode spotMode = SpotHealMode::contentAware;
    std::optional<BrushTipSelection> tipSelection;
    double tipAngle = 0;
    double tipRoundness = 1;
    core::BrushDynamics dynamics;

    bool operator==(const StrokeOptions&) const = default;

    /// The next brush size for a bracket key: of the rounded size, larger adds
    /// 1 below 10, 10 below 100, else 25; smaller subtracts 1 up to 10, 10 up
    /// to 100, else 25; the result lies within 1 … 5000.
    static double steppedSize(double size, bool larger);
};
void to_json(core::Json& j, const StrokeOptions& v);
/// Throws only for a non-object or a wrongly typed number or flag.
void from_json(const core::Json& j, StrokeOptions& v);

/// The eyedropper's options; every key required.
struct EyedropperOptions {
    SampleSize sampleSize = SampleSize::point;
    bool allLayers = true;
    bool showRing = true;

    bool operator==(const EyedropperOptions&) const = default;
};
void to_json(core::Json& j, const EyedropperOptions& v);
void from_json(const core::Json& j, EyedropperOptions& v);

/// The settings keys of the brush-family tools, each with its defaults.
namespace PaintSettings {
extern const core::SettingKey<StrokeOptions> brush;
extern const core::SettingKey<StrokeOptions> pencil;
extern const core::SettingKey<StrokeOptions> eraser;
extern const core::SettingKey<StrokeOptions> cloneStamp;
extern const core::SettingKey<StrokeOptions> healingBrush;
extern const core::SettingKey<StrokeOptions> spotHealingBrush;
extern const core::SettingKey<StrokeOptions> dodge;
extern const core::SettingKey<StrokeOptions> burn;
extern const core::SettingKey<StrokeOptions> sponge;
} // namespace PaintSettings

/// Changes of tool options waiting to be written: merged per key and settings
/// store, written together 400 ms after the last change of any tool, or when
/// the application quits.
namespace PendingToolOptions {

using Clock = std::chrono::steady_clock;

struct Entry {
    /// The store that queued the change; compared only.
    const void* owner = nullptr;
    std::any value;
    /// Stores the value under its key; a no-op once its settings store is gone.
    std::function<void()> write;
};

/// The time source and timer of the delayed write; tests replace both.
struct Timing {
    std::function<Clock::time_point()> now;
    /// Calls `wake` on the main thread after about `delay`.
    std::function<void(Clock::duration delay, std::function<void()> wake)> sleep;
};
/// Replaces the timing; an empty member restores the real clock or timer.
void setTiming(Timing timing);

inline constexpr std::chrono::milliseconds delay{400};

void set(const std::string& pendingKey, const void* owner, std::any value, std::function<void()> write);
/// The queued change under the key, or none.
const Entry* entry(const std::string& pendingKey);
/// Writes every queued change now, in ascending key order.
void flush();
/// Writes done by flushes since launch, one per key per flush.
std::int64_t writeCount();

} // namespace PendingToolOptions

/// An observable holder of one tool's options, bound to a settings key.
/// A change is queued for a delayed write once the store has been attached.
template <class T>
class ToolOptionsStore {
public:
    explicit ToolOptionsStore(core::SettingKey<T> key) : key_(std::move(key)), value_(key_.defaultValue) {}
    ToolOptionsStore(const ToolOptionsStore&) = delete;
    ToolOptionsStore& operator=(const ToolOptionsStore&) = delete;

    const T& value() const { return value_.get(); }
    const core::Observable<T>& property() const { return value_; }
    const core::SettingKey<T>& key() const { return key_; }

    void setValue(T v)
    {
        const T old = value_.peek();
        value_.set(v);
        if (v == old || applyingStored_) return;
        const auto alive = settingsAlive_.lock();
        if (!alive || !settings_) return;
        core::SettingsStore* settings = settings_;
        std::weak_ptr<const void> weak = settingsAlive_;
        core::SettingKey<T> key = key_;
        PendingToolOptions::set(pendingKey(), this, std::any(v), [settings, weak, key, v] {
            if (weak.lock()) settings->set(key, v);
        });
    }
    /// Changes one part of the value.
    template <class Change>
    void modify(Change&& change)
    {
        T v = value_.peek();
        std::forward<Change>(change)(v);
        setValue(std::move(v));
    }

    /// Binds the store to `settings` and takes its current value: a change of
    /// another store still waiting to be written, else the stored value.
    void attach(core::SettingsStore& settings)
    {
        settings_ = &settings;
        settingsAlive_ = settings.lifetime();
        const std::string pending = pendingKey();
        T candidate;
        if (const PendingToolOptions::Entry* e = PendingToolOptions::entry(pending)) {
            if (e->owner == this) return;
            const T* queued = std::any_cast<T>(&e->value);
            if (!queued) return;
            candidate = *queued;
        } else {
            candidate = settings.get(key_);
        }
        if (candidate == value_.peek()) return;
        applyingStored_ = true;
        value_.set(std::move(candidate));
        applyingStored_ = false;
    }

    bool isAttached() const { return settings_ && !settingsAlive_.expired(); }

private:
    std::string pendingKey() const
    {
        return key_.name + "#" + std::to_string(settings_ ? settings_->identity() : 0);
    }

    core::SettingKey<T> key_;
    core::Observable<T> value_;
    core::SettingsStore* settings_ = nullptr;
    std::weak_ptr<const void> settingsAlive_;
    bool applyingStored_ = false;
};

} // namespace tavrin::paint
