#include "Features/Paint/Model/PaintOptions.h"

#include "Core/Support/CodingErrors.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace tavrin::paint {

using core::Json;

// ------------------------------------------------------------ enumerations

namespace {

template <class E, std::size_t N>
void paintOptionEnumToJson(Json& j, E v, const std::array<const char*, N>& names)
{
    j = names.at(std::size_t(v));
}

template <class E, std::size_t N>
void paintOptionEnumFromJson(const Json& j, E& v, const std::array<const char*, N>& names, const char* what)
{
    const std::string text = core::json::toString(j);
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) {
            v = E(i);
            return;
        }
    throw core::DecodingError::dataCorrupted(std::string("Unknown ") + what + " \"" + text + "\"");
}

constexpr std::array<const char*, 2> eraserKindNames{"brush", "pencil"};
constexpr std::array<const char*, 3> toneRangeNames{"shadows", "midtones", "highlights"};
constexpr std::array<const char*, 2> spongeModeNames{"desaturate", "saturate"};
constexpr std::array<const char*, 2> spotHealModeNames{"proximity", "contentAware"};

} // namespace

void to_json(Json& j, EraserKind v) { paintOptionEnumToJson(j, v, eraserKindNames); }
void from_json(const Json& j, EraserKind& v) { paintOptionEnumFromJson(j, v, eraserKindNames, "eraser kind"); }
void to_json(Json& j, ToneRange v) { paintOptionEnumToJson(j, v, toneRangeNames); }
void from_json(const Json& j, ToneRange& v) { paintOptionEnumFromJson(j, v, toneRangeNames, "tone range"); }
void to_json(Json& j, SpongeMode v) { paintOptionEnumToJson(j, v, spongeModeNames); }
void from_json(const Json& j, SpongeMode& v) { paintOptionEnumFromJson(j, v, spongeModeNames, "sponge mode"); }
void to_json(Json& j, SpotHealMode v) { paintOptionEnumToJson(j, v, spotHealModeNames); }
void from_json(const Json& j, SpotHealMode& v) { paintOptionEnumFromJson(j, v, spotHealModeNames, "spot mode"); }

void to_json(Json& j, SampleSize v) { j = std::int64_t(v); }
void from_json(const Json& j, SampleSize& v)
{
    const std::int64_t n = core::json::toInt64(j, "sampleSize");
    if (n != 1 && n != 3 && n != 5 && n != 11)
        throw core::DecodingError::dataCorrupted("Unknown sample size " + std::to_string(n));
    v = SampleSize(n);
}

// ------------------------------------------------------------ paint mode

const std::array<core::LayerBlendMode, 15>& BrushPaintMode::toolBlendModes()
{
    using M = core::LayerBlendMode;
    static const std::array<M, 15> modes{M::normal,     M::darken,    M::multiply,   M::colorBurn, M::lighten,
                                         M::screen,     M::colorDodge, M::overlay,   M::softLight, M::hardLight,
                                         M::difference, M::hue,       M::saturation, M::color,     M::luminosity};
    return modes;
}

void to_json(Json& j, const BrushPaintMode& v)
{
    switch (v.kind) {
    case BrushPaintMode::Case::blend: j = Json{{"blend", Json{{"_0", std::string(core::rawValue(v.blendMode))}}}}; break;
    case BrushPaintMode::Case::behind: j = Json{{"behind", Json::object()}}; break;
    case BrushPaintMode::Case::clear: j = Json{{"clear", Json::object()}}; break;
    }
}

void from_json(const Json& j, BrushPaintMode& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("mode", "object");
    const int cases = int(j.contains("blend")) + int(j.contains("behind")) + int(j.contains("clear"));
    if (cases != 1) throw core::DecodingError::dataCorrupted("Invalid number of keys found, expected one.");
    const char* key = j.contains("blend") ? "blend" : (j.contains("behind") ? "behind" : "clear");
    const Json& payload = j.at(key);
    if (!payload.is_object()) throw core::DecodingError::typeMismatch(key, "object");
    if (j.contains("blend")) {
        const std::string name = core::json::string(payload, "_0");
        const auto mode = core::layerBlendModeFromRawValue(name);
        if (!mode) throw core::DecodingError::dataCorrupted("Unknown blend mode \"" + name + "\"");
        v = BrushPaintMode::blend(*mode);
    } else {
        v = j.contains("behind") ? BrushPaintMode::behind() : BrushPaintMode::clear();
    }
}

// ------------------------------------------------------------ stroke options

double StrokeOptions::steppedSize(double size, bool larger)
{
    const double s = std::isfinite(size) ? std::round(size) : 1;
    double next;
    if (larger)
        next = std::max(1.0, s + (s < 10 ? 1 : (s < 100 ? 10 : 25)));
    else
        next = std::max(1.0, s - (s <= 10 ? 1 : (s <= 100 ? 10 : 25)));
    return std::min(next, 5000.0);
}

void to_json(Json& j, const StrokeOptions& v)
{
    using core::json::number;
    j = Json{{"size", number(v.size)},
             {"hardness", number(v.hardness)},
             {"spacing", number(v.spacing)},
             {"opacity", number(v.opacity)},
             {"flow", number(v.flow)},
             {"smoothing", number(v.smoothing)},
             {"mode", v.mode},
             {"pressureSize", v.pressureSize},
             {"pressureOpacity", v.pressureOpacity},
             {"eraserKind", v.eraserKind},
             {"aligned", v.aligned},
             {"sampleAllLayers", v.sampleAllLayers},
             {"exposure", number(v.exposure)},
             {"toneRange", v.toneRange},
             {"protectTones", v.protectTones},
             {"spongeMode", v.spongeMode},
             {"spotMode", v.spotMode},
             {"tipAngle", number(v.tipAngle)},
             {"tipRoundness", number(v.tipRoundness)},
             {"dynamics", v.dynamics}};
    if (v.tipSelection) j["tipSelection"] = *v.tipSelection;
}

namespace {

void strictStrokeNumber(const Json& j, const char* key, double& field)
{
    const Json* value = core::json::optional(j, key);
    if (value && !value->is_null()) field = core::json::toDouble(*value, key);
}

void strictStrokeFlag(const Json& j, const char* key, bool& field)
{
    const Json* value = core::json::optional(j, key);
    if (value && !value->is_null()) field = core::json::toBool(*value, key);
}

template <class T>
void tolerantStrokeField(const Json& j, const char* key, T& field)
{
    const Json* value = core::json::optional(j, key);
    if (!value || value->is_null()) return;
    try {
        T decoded;
        from_json(*value, decoded);
        field = std::move(decoded);
    } catch (const std::exception&) {
        // A bad value of a field that has a safe default keeps the default.
    }
}

double tolerantStrokeNumber(const Json& j, const char* key, double fallback)
{
    const Json* value = core::json::optional(j, key);
    if (!value || value->is_null()) return fallback;
    try {
        return core::json::toDouble(*value, key);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

void from_json(const Json& j, StrokeOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("StrokeOptions", "object");
    StrokeOptions o;
    strictStrokeNumber(j, "size", o.size);
    strictStrokeNumber(j, "hardness", o.hardness);
    strictStrokeNumber(j, "spacing", o.spacing);
    strictStrokeNumber(j, "opacity", o.opacity);
    strictStrokeNumber(j, "flow", o.flow);
    strictStrokeNumber(j, "smoothing", o.smoothing);
    tolerantStrokeField(j, "mode", o.mode);
    strictStrokeFlag(j, "pressureSize", o.pressureSize);
    strictStrokeFlag(j, "pressureOpacity", o.pressureOpacity);
    tolerantStrokeField(j, "eraserKind", o.eraserKind);
    strictStrokeFlag(j, "aligned", o.aligned);
    strictStrokeFlag(j, "sampleAllLayers", o.sampleAllLayers);
    strictStrokeNumber(j, "exposure", o.exposure);
    tolerantStrokeField(j, "toneRange", o.toneRange);
    strictStrokeFlag(j, "protectTones", o.protectTones);
    tolerantStrokeField(j, "spongeMode", o.spongeMode);
    tolerantStrokeField(j, "spotMode", o.spotMode);
    if (const Json* tip = core::json::optional(j, "tipSelection"); tip && !tip->is_null()) {
        try {
            o.tipSelection = tip->get<BrushTipSelection>();
        } catch (const std::exception&) {
            o.tipSelection.reset();
        }
    }
    const double angle = tolerantStrokeNumber(j, "tipAngle", 0);
    o.tipAngle = std::isfinite(angle) ? std::fmod(angle, 360.0) : 0;
    const double roundness = tolerantStrokeNumber(j, "tipRoundness", 1);
    o.tipRoundness = std::isfinite(roundness) ? std::clamp(roundness, 0.01, 1.0) : 1;
    tolerantStrokeField(j, "dynamics", o.dynamics);
    v = std::move(o);
}

void to_json(Json& j, const EyedropperOptions& v)
{
    j = Json{{"sampleSize", v.sampleSize}, {"allLayers", v.allLayers}, {"showRing", v.showRing}};
}

void from_json(const Json& j, EyedropperOptions& v)
{
    if (!j.is_object()) throw core::DecodingError::typeMismatch("EyedropperOptions", "object");
    EyedropperOptions o;
    from_json(core::json::require(j, "sampleSize"), o.sampleSize);
    o.allLayers = core::json::boolean(j, "allLayers");
    o.showRing = core::json::boolean(j, "showRing");
    v = o;
}

// ------------------------------------------------------------ settings keys

namespace {

StrokeOptions strokeDefaults(double size, double hardness, double smoothing)
{
    StrokeOptions o;
    o.size = size;
    o.hardness = hardness;
    o.smoothing = smoothing;
    return o;
}

} // namespace

namespace PaintSettings {
const core::SettingKey<StrokeOptions> brush{"qv.paint.brush", strokeDefaults(30, 0.8, 0.1)};
const core::SettingKey<StrokeOptions> pencil{"qv.paint.pencil", strokeDefaults(1, 1, 0)};
const core::SettingKey<StrokeOptions> eraser{"qv.paint.eraser", strokeDefaults(30, 0.8, 0.1)};
const core::SettingKey<StrokeOptions> cloneStamp{"qv.paint.cloneStamp", strokeDefaults(30, 0.8, 0.1)};
const core::SettingKey<StrokeOptions> healingBrush{"qv.paint.healingBrush", strokeDefaults(30, 1, 0.1)};
const core::SettingKey<StrokeOptions> spotHealingBrush{"qv.paint.spotHealingBrush", strokeDefaults(30, 0.8, 0.1)};
const core::SettingKey<StrokeOptions> dodge{"qv.paint.dodge", strokeDefaults(60, 0, 0.1)};
const core::SettingKey<StrokeOptions> burn{"qv.paint.burn", strokeDefaults(60, 0, 0.1)};
const core::SettingKey<StrokeOptions> sponge{"qv.paint.sponge", strokeDefaults(60, 0, 0.1)};
} // namespace PaintSettings

// ------------------------------------------------------------ delayed saving

namespace PendingToolOptions {

namespace {

struct PendingState {
    std::map<std::string, Entry> entries;
    Clock::time_point lastChange{};
    bool waiting = false;
    bool quitObserved = false;
    std::int64_t writes = 0;
    Timing timing;
};

PendingState& pendingState()
{
    static PendingState state;
    return state;
}

Clock::time_point pendingNow()
{
    const PendingState& s = pendingState();
    return s.timing.now ? s.timing.now() : Clock::now();
}

void pendingSleep(Clock::duration delay, std::function<void()> wake)
{
    const PendingState& s = pendingState();
    if (s.timing.sleep) {
        s.timing.sleep(delay, std::move(wake));
        return;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    // A coarse timer allows the few milliseconds of slack the write can take.
    QTimer::singleShot(ms, Qt::CoarseTimer, QCoreApplication::instance(), std::move(wake));
}

void pendingWake()
{
    PendingState& s = pendingState();
    if (s.entries.empty()) {
        s.waiting = false;
        return;
    }
    const Clock::time_point deadline = s.lastChange + delay;
    const Clock::time_point now = pendingNow();
    if (now >= deadline) {
        s.waiting = false;
        flush();
        return;
    }
    pendingSleep(deadline - now, pendingWake);
}

} // namespace

void setTiming(Timing timing)
{
    PendingState& s = pendingState();
    s.timing = std::move(timing);
    // A wake asked of the old timer may never come through the new one (a
    // test clock), so the queue waits again on the new timing.
    // Times of the two clocks do not compare, so the wait starts over.
    s.waiting = false;
    if (!s.entries.empty()) {
        s.waiting = true;
        s.lastChange = pendingNow();
        pendingSleep(delay, pendingWake);
    }
}

void set(const std::string& pendingKey, const void* owner, std::any value, std::function<void()> write)
{
    PendingState& s = pendingState();
    s.entries[pendingKey] = Entry{owner, std::move(value), std::move(write)};
    s.lastChange = pendingNow();
    if (!s.waiting) {
        s.waiting = true;
        pendingSleep(delay, pendingWake);
    }
    if (!s.quitObserved) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            s.quitObserved = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { flush(); });
        }
    }
}

const Entry* entry(const std::string& pendingKey)
{
    const PendingState& s = pendingState();
    const auto it = s.entries.find(pendingKey);
    return it == s.entries.end() ? nullptr : &it->second;
}

void flush()
{
    PendingState& s = pendingState();
    std::map<std::string, Entry> taken;
    taken.swap(s.entries);
    // std::map keeps the keys in ascending order.
    for (auto& [key, e] : taken) {
        if (e.write) e.write();
        ++s.writes;
    }
}

std::int64_t writeCount()
{
    return pendingState().writes;
}

} // namespace PendingToolOptions

} // namespace tavrin::paint
