#include "Core/IO/TemplateDescriptor.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/Json.h"

#include <QLocale>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tavrin::core {

// ------------------------------------------------------------ errors

TemplateError::TemplateError(Kind kind, std::string message, std::string name, std::int64_t version)
    : Error(message), kind_(kind), name_(std::move(name)), version_(version)
{
}

TemplateError TemplateError::newerVersion(std::string name, std::int64_t version)
{
    std::string text = CoreStrings::s(
        "template.error.newerVersion",
        "The template \u201c%1$@\u201d was made with a newer version of Tavrin (format %2$lld) and was skipped.",
        {name, version});
    return TemplateError(Kind::newerVersion, std::move(text), std::move(name), version);
}

TemplateError TemplateError::unreadable(std::string name)
{
    std::string text =
        CoreStrings::s("template.error.unreadable", "The template \u201c%@\u201d could not be read.", {name});
    return TemplateError(Kind::unreadable, std::move(text), std::move(name), 0);
}

// ------------------------------------------------------------ raw values

TemplateJSON TemplateJSON::from(const Json& j)
{
    switch (j.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return Value(j.get<bool>());
    case Json::value_t::number_integer:
        return Value(double(j.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        return Value(double(j.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return Value(j.get<double>());
    case Json::value_t::string:
        return Value(j.get<std::string>());
    case Json::value_t::array: {
        Array array;
        array.reserve(j.size());
        for (const Json& element : j)
            array.push_back(from(element));
        return Value(std::move(array));
    }
    case Json::value_t::object: {
        Object object;
        for (auto it = j.begin(); it != j.end(); ++it)
            object.emplace(it.key(), from(it.value()));
        return Value(std::move(object));
    }
    default:
        return {};
    }
}

namespace {

Json numberJson(double v)
{
    if (!std::isfinite(v))
        throw EncodingError("a number in a template is not finite");
    if (v == std::trunc(v) && std::fabs(v) < 9e15)
        return Json(std::int64_t(v));
    return Json(v);
}

} // namespace

Json TemplateJSON::toJson() const
{
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return Json(v);
            else if constexpr (std::is_same_v<T, double>)
                return numberJson(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return Json(v);
            else if constexpr (std::is_same_v<T, Array>) {
                Json array = Json::array();
                for (const TemplateJSON& element : v)
                    array.push_back(element.toJson());
                return array;
            } else if constexpr (std::is_same_v<T, Object>) {
                Json object = Json::object();
                for (const auto& [key, element] : v)
                    object[key] = element.toJson();
                return object;
            } else
                return Json(nullptr);
        },
        value);
}

// ------------------------------------------------------------ typed reading

namespace {

using Object = TemplateJSON::Object;

/// A value that makes its object unreadable.
struct Unreadable {};

const TemplateJSON* member(const Object& object, const std::string& key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &it->second;
}

/// A member that is present and not null.
const TemplateJSON* present(const Object& object, const std::string& key)
{
    const TemplateJSON* v = member(object, key);
    return v && !v->isNull() ? v : nullptr;
}

std::int64_t asInteger(const TemplateJSON& v)
{
    const double* d = std::get_if<double>(&v.value);
    // An integral double within the 64-bit range; 2^63 itself is out of range.
    if (!d || *d != std::trunc(*d) || !(*d >= -9223372036854775808.0 && *d < 9223372036854775808.0))
        throw Unreadable{};
    return std::int64_t(*d);
}
double asDouble(const TemplateJSON& v)
{
    const double* d = std::get_if<double>(&v.value);
    if (!d) throw Unreadable{};
    return *d;
}
const std::string& asString(const TemplateJSON& v)
{
    const std::string* s = std::get_if<std::string>(&v.value);
    if (!s) throw Unreadable{};
    return *s;
}
bool asBool(const TemplateJSON& v)
{
    const bool* b = std::get_if<bool>(&v.value);
    if (!b) throw Unreadable{};
    return *b;
}
const Object& asObject(const TemplateJSON& v)
{
    const Object* o = std::get_if<Object>(&v.value);
    if (!o) throw Unreadable{};
    return *o;
}
const TemplateJSON::Array& asArray(const TemplateJSON& v)
{
    const TemplateJSON::Array* a = std::get_if<TemplateJSON::Array>(&v.value);
    if (!a) throw Unreadable{};
    return *a;
}

/// Lenient: an object of strings is the text, anything else the empty text.
TemplateDescriptor::LocalizedText localizedText(const TemplateJSON* v)
{
    TemplateDescriptor::LocalizedText text;
    if (!v) return text;
    const Object* object = std::get_if<Object>(&v->value);
    if (!object) return text;
    for (const auto& [key, element] : *object) {
        const std::string* s = std::get_if<std::string>(&element.value);
        if (!s) return {};
        text.values.emplace(key, *s);
    }
    return text;
}

TemplateDescriptor::Canvas readCanvas(const TemplateJSON& v)
{
    const Object& o = asObject(v);
    const TemplateJSON* width = present(o, "width");
    const TemplateJSON* height = present(o, "height");
    if (!width || !height) throw Unreadable{};
    TemplateDescriptor::Canvas canvas;
    canvas.width = asInteger(*width);
    canvas.height = asInteger(*height);
    if (auto* dpi = present(o, "dpi")) canvas.dpi = asDouble(*dpi);
    if (auto* profile = present(o, "profile")) canvas.profile = asString(*profile);
    if (auto* background = present(o, "background")) canvas.background = asString(*background);
    return canvas;
}

TemplateDescriptor::Physical readPhysical(const TemplateJSON& v)
{
    const Object& o = asObject(v);
    const TemplateJSON* width = present(o, "width");
    const TemplateJSON* height = present(o, "height");
    if (!width || !height) throw Unreadable{};
    TemplateDescriptor::Physical physical;
    physical.width = asDouble(*width);
    physical.height = asDouble(*height);
    if (auto* unit = present(o, "unit")) physical.unit = asString(*unit);
    return physical;
}

TemplateDescriptor::GuideSpec readGuide(const TemplateJSON& v)
{
    const Object& o = asObject(v);
    TemplateDescriptor::GuideSpec guide;
    if (auto* axis = present(o, "axis")) guide.axis = asString(*axis);
    if (auto* mm = present(o, "mm")) guide.mm = asDouble(*mm);
    if (auto* role = present(o, "role")) guide.role = asString(*role);
    if (auto* label = present(o, "label")) guide.label = localizedText(label);
    return guide;
}

std::optional<TemplateDescriptor::LayerKindSpec> layerKindFromRawValue(std::string_view raw)
{
    using K = TemplateDescriptor::LayerKindSpec;
    if (raw == "frame") return K::frame;
    if (raw == "overlay") return K::overlay;
    if (raw == "cropmarks") return K::cropmarks;
    return std::nullopt;
}

std::string_view rawValue(TemplateDescriptor::LayerKindSpec kind)
{
    using K = TemplateDescriptor::LayerKindSpec;
    switch (kind) {
    case K::frame: return "frame";
    case K::overlay: return "overlay";
    case K::cropmarks: return "cropmarks";
    }
    return "frame";
}

TemplateDescriptor::LayerSpec readLayer(const TemplateJSON& v)
{
    const Object& o = asObject(v);
    TemplateDescriptor::LayerSpec layer;
    if (auto* kind = present(o, "kind")) {
        auto k = layerKindFromRawValue(asString(*kind));
        if (!k) throw Unreadable{};
        layer.kind = *k;
    }
    layer.name = localizedText(present(o, "name"));
    if (auto* rect = present(o, "rect_mm")) {
        std::vector<double> values;
        for (const TemplateJSON& element : asArray(*rect))
            values.push_back(asDouble(element));
        layer.rect_mm = std::move(values);
    }
    if (auto* rect = present(o, "rect_px")) {
        std::vector<std::int64_t> values;
        for (const TemplateJSON& element : asArray(*rect))
            values.push_back(asInteger(element));
        layer.rect_px = std::move(values);
    }
    if (auto* fit = present(o, "fit")) {
        auto mode = FrameFitModes::fromRawValue(asString(*fit));
        if (!mode) throw Unreadable{};
        layer.fit = *mode;
    }
    if (auto* flag = present(o, "aspectLocked")) layer.aspectLocked = asBool(*flag);
    if (auto* radius = present(o, "cornerRadiusMM")) layer.cornerRadiusMM = asDouble(*radius);
    if (auto* group = present(o, "placementGroup")) {
        auto uuid = parseUuid(asString(*group));
        if (!uuid) throw Unreadable{};
        layer.placementGroup = *uuid;
    }
    if (auto* role = present(o, "role")) layer.role = asString(*role);
    if (auto* flag = present(o, "visible")) layer.visible = asBool(*flag);
    if (auto* flag = present(o, "printable")) layer.printable = asBool(*flag);
    if (auto* flag = present(o, "locked")) layer.locked = asBool(*flag);
    return layer;
}

template <class T, class Read>
std::vector<T> readList(const TemplateJSON& v, Read read)
{
    std::vector<T> list;
    for (const TemplateJSON& element : asArray(v))
        list.push_back(read(element));
    return list;
}

/// The typed lookup: the converted value, or nothing when the key is missing,
/// null or of the wrong shape.
template <class F>
auto lookup(const Object& o, const std::string& key, F convert)
    -> std::optional<std::decay_t<decltype(convert(TemplateJSON()))>>
{
    const TemplateJSON* v = present(o, key);
    if (!v) return std::nullopt;
    try {
        return convert(*v);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

/// The first `count` user-perceived characters of `text`.
std::string prefixCharacters(const std::string& text, std::int64_t count)
{
    if (text.size() <= std::size_t(count)) return text;
    QString q = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
    std::int64_t seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count) return q.left(finder.position()).toStdString();
    }
    return text;
}

// ------------------------------------------------------------ writing helpers

Json localizedJson(const TemplateDescriptor::LocalizedText& text)
{
    Json object = Json::object();
    for (const auto& [key, value] : text.values)
        object[key] = value;
    return object;
}

Json canvasJson(const TemplateDescriptor::Canvas& c)
{
    return Json{{"width", c.width},
                {"height", c.height},
                {"dpi", numberJson(c.dpi)},
                {"profile", c.profile},
                {"background", c.background}};
}

Json physicalJson(const TemplateDescriptor::Physical& p)
{
    return Json{{"width", numberJson(p.width)}, {"height", numberJson(p.height)}, {"unit", p.unit}};
}

Json guideJson(const TemplateDescriptor::GuideSpec& g)
{
    Json j{{"axis", g.axis}, {"mm", numberJson(g.mm)}};
    if (g.role) j["role"] = *g.role;
    if (g.label) j["label"] = localizedJson(*g.label);
    return j;
}

Json layerJson(const TemplateDescriptor::LayerSpec& l)
{
    Json j{{"kind", std::string(rawValue(l.kind))},
           {"name", localizedJson(l.name)},
           {"fit", std::string(FrameFitModes::rawValue(l.fit))},
           {"aspectLocked", l.aspectLocked},
           {"cornerRadiusMM", numberJson(l.cornerRadiusMM)},
           {"visible", l.visible},
           {"printable", l.printable},
           {"locked", l.locked}};
    if (l.rect_mm) {
        Json list = Json::array();
        for (double v : *l.rect_mm) list.push_back(numberJson(v));
        j["rect_mm"] = std::move(list);
    }
    if (l.rect_px) j["rect_px"] = *l.rect_px;
    if (l.placementGroup) j["placementGroup"] = uuidString(*l.placementGroup);
    if (l.role) j["role"] = *l.role;
    return j;
}

/// Rounds half away from zero and clamps into [lo, hi]; NaN gives lo.
std::int64_t roundClamped(double v, std::int64_t lo, std::int64_t hi)
{
    double r = std::round(v);
    if (!(r >= double(lo))) return lo;
    if (r >= double(hi)) return hi;
    return std::int64_t(r);
}

} // namespace

// ------------------------------------------------------------ texts

TemplateDescriptor::LocalizedText::LocalizedText(std::string de, std::string en)
    : values{{"de", std::move(de)}, {"en", std::move(en)}}
{
}

std::string TemplateDescriptor::LocalizedText::resolved() const
{
    std::vector<std::string> languages;
    for (const QString& tag : QLocale::system().uiLanguages())
        languages.push_back(tag.toStdString());
    return resolved(languages);
}

std::string TemplateDescriptor::LocalizedText::resolved(const std::vector<std::string>& preferredLanguages) const
{
    for (const std::string& tag : preferredLanguages) {
        // The first two characters of the tag, as written.
        QString code = QString::fromStdString(tag).left(2);
        auto it = values.find(code.toStdString());
        if (it != values.end()) return it->second;
    }
    if (auto it = values.find("en"); it != values.end()) return it->second;
    if (auto it = values.find("de"); it != values.end()) return it->second;
    if (!values.empty()) return values.begin()->second;
    return {};
}

// ------------------------------------------------------------ canvas

ColorProfile TemplateDescriptor::Canvas::colorProfile() const
{
    return profile == "displayP3" ? ColorProfile::displayP3() : ColorProfile::sRGB();
}

std::optional<RGBAColor> TemplateDescriptor::Canvas::backgroundColor() const
{
    std::string lower = QString::fromStdString(background).toLower().toStdString();
    if (lower == "transparent" || lower == "none" || lower.empty()) return std::nullopt;
    if (lower == "white") return RGBAColor(1, 1, 1, 1);
    if (lower == "black") return RGBAColor(0, 0, 0, 1);
    if (auto color = hexColor(background)) return color;
    return RGBAColor(1, 1, 1, 1);
}

std::optional<RGBAColor> TemplateDescriptor::hexColor(std::string_view text)
{
    QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = q.size();
    while (begin < end && isBlank(q[begin])) ++begin;
    while (end > begin && isBlank(q[end - 1])) --end;
    q = q.mid(begin, end - begin);
    if (q.startsWith(u'#')) q.remove(0, 1);
    if (q.size() != 6) return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char16_t c = q[i * 2 + k].unicode();
            int digit;
            if (c >= u'0' && c <= u'9') digit = c - u'0';
            else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
            else return std::nullopt;
            value = value * 16 + digit;
        }
        channels[i] = value;
    }
    return RGBAColor(float(channels[0]) / 255.0f, float(channels[1]) / 255.0f, float(channels[2]) / 255.0f, 1);
}

// ------------------------------------------------------------ layers

PixelRect TemplateDescriptor::LayerSpec::rect(double dpi, PixelSize canvas) const
{
    std::optional<PixelRect> r;
    if (rect_px && rect_px->size() == 4) {
        const auto& v = *rect_px;
        r = PixelRect(v[0], v[1], v[2], v[3]);
    } else if (rect_mm && rect_mm->size() == 4 &&
               std::all_of(rect_mm->begin(), rect_mm->end(), [](double v) { return std::isfinite(v); })) {
        double scale = std::max(dpi, 1.0) / 25.4;
        const auto& v = *rect_mm;
        constexpr auto lo = std::numeric_limits<std::int64_t>::min() / 2, hi = std::numeric_limits<std::int64_t>::max() / 2;
        r = PixelRect(roundClamped(v[0] * scale, lo, hi), roundClamped(v[1] * scale, lo, hi),
                      roundClamped(v[2] * scale, lo, hi), roundClamped(v[3] * scale, lo, hi));
    }
    if (!r) return PixelRect(canvas);
    constexpr std::int64_t maxOrigin = DocumentLimits::maxCoordinate, maxExtent = 2 * DocumentLimits::maxCoordinate;
    return PixelRect(std::clamp(r->x, -maxOrigin, maxOrigin), std::clamp(r->y, -maxOrigin, maxOrigin),
                     std::clamp<std::int64_t>(r->width, 0, maxExtent), std::clamp<std::int64_t>(r->height, 0, maxExtent));
}

std::string TemplateDescriptor::LayerSpec::localizedName() const
{
    std::string text = name.resolved();
    if (!text.empty()) return text;
    return CoreStrings::s("template.layer.frame", "Photo");
}

// ------------------------------------------------------------ descriptor

const std::set<std::string>& TemplateDescriptor::knownKeys()
{
    static const std::set<std::string> keys = {"formatVersion", "id",     "category", "order",        "title",
                                               "subtitle",      "purpose", "notice",  "canvas",       "physical",
                                               "guides",        "guidesLocked", "layers", "exampleAsset", "checks"};
    return keys;
}

TemplateDescriptor::TemplateDescriptor(std::string id, std::string category, LocalizedText title, Canvas canvas)
    : id(std::move(id)), category(std::move(category)), title(std::move(title)), canvas(std::move(canvas))
{
}

TemplateDescriptor TemplateDescriptor::fromJSON(std::string_view bytes)
{
    Json parsed = json::parse(std::string(bytes));
    if (!parsed.is_object())
        throw DecodingError::dataCorrupted("the top level of template.json is not an object");
    const TemplateJSON raw = TemplateJSON::from(parsed);
    const Object& o = std::get<Object>(raw.value);

    TemplateDescriptor d;
    auto id = lookup(o, "id", asString);
    if (!id || id->empty()) throw TemplateError::unreadable("template.json");
    auto canvas = lookup(o, "canvas", readCanvas);
    if (!canvas) throw TemplateError::unreadable("template.json");
    d.id = prefixCharacters(*id, 200);
    d.canvas = std::move(*canvas);

    if (auto v = lookup(o, "formatVersion", asInteger)) d.formatVersion = *v;
    if (auto v = lookup(o, "category", asString)) d.category = *v;
    if (auto v = lookup(o, "order", asInteger)) d.order = *v;
    d.title = localizedText(present(o, "title"));
    d.subtitle = localizedText(present(o, "subtitle"));
    d.purpose = localizedText(present(o, "purpose"));
    d.notice = localizedText(present(o, "notice"));
    d.physical = lookup(o, "physical", readPhysical);
    if (auto v = lookup(o, "guides", [](const TemplateJSON& j) { return readList<GuideSpec>(j, readGuide); }))
        d.guides = std::move(*v);
    if (auto v = lookup(o, "guidesLocked", asBool)) d.guidesLocked = *v;
    if (auto v = lookup(o, "layers", [](const TemplateJSON& j) { return readList<LayerSpec>(j, readLayer); }))
        d.layers = std::move(*v);
    if (auto v = lookup(o, "exampleAsset", asString)) d.exampleAsset = *v;

    if (const TemplateJSON* checks = member(o, "checks")) {
        try {
            d.checksJSON = checks->toJson().dump();
        } catch (const std::exception&) {
            d.checksJSON.clear();
        }
    }
    for (const auto& [key, value] : o)
        if (!knownKeys().contains(key)) d.extra.emplace(key, value);
    return d;
}

std::string TemplateDescriptor::json() const
{
    Json root = Json::object();
    for (const auto& [key, value] : extra) {
        try {
            root[key] = value.toJson();
        } catch (const EncodingError&) {
            // A value without a JSON form is left out.
        }
    }
    // Each known value passes through a raw value, so numbers are written in
    // the same canonical form as everything else; one that cannot be written
    // is left out on its own.
    auto set = [&root](const char* key, const std::function<Json()>& make) {
        try {
            root[key] = TemplateJSON::from(make()).toJson();
        } catch (const EncodingError&) {
        }
    };
    set("formatVersion", [&] { return Json(formatVersion); });
    set("id", [&] { return Json(id); });
    set("category", [&] { return Json(category); });
    set("order", [&] { return Json(order); });
    set("title", [&] { return localizedJson(title); });
    if (!subtitle.values.empty()) set("subtitle", [&] { return localizedJson(subtitle); });
    if (!purpose.values.empty()) set("purpose", [&] { return localizedJson(purpose); });
    if (!notice.values.empty()) set("notice", [&] { return localizedJson(notice); });
    set("canvas", [&] { return canvasJson(canvas); });
    if (physical) set("physical", [&] { return physicalJson(*physical); });
    if (!guides.empty())
        set("guides", [&] {
            Json list = Json::array();
            for (const GuideSpec& g : guides) list.push_back(guideJson(g));
            return list;
        });
    if (guidesLocked) set("guidesLocked", [] { return Json(true); });
    if (!layers.empty())
        set("layers", [&] {
            Json list = Json::array();
            for (const LayerSpec& l : layers) list.push_back(layerJson(l));
            return list;
        });
    if (exampleAsset) set("exampleAsset", [&] { return Json(*exampleAsset); });
    root.erase("checks");
    if (!checksJSON.empty()) {
        try {
            root["checks"] = TemplateJSON::from(Json::parse(checksJSON)).toJson();
        } catch (const std::exception&) {
            // Checks that are not JSON are not written.
        }
    }
    // nlohmann keeps object keys sorted and never escapes "/".
    return root.dump(2);
}

PixelSize TemplateDescriptor::canvasSize(double dpi) const
{
    constexpr std::int64_t maxEdge = DocumentLimits::maxCanvasEdge;
    if (physical) {
        std::string unit = QString::fromStdString(physical->unit).toLower().toStdString();
        double factor = unit == "cm" ? 10 : unit == "in" ? 25.4 : 1;
        double widthMM = physical->width * factor, heightMM = physical->height * factor;
        if (std::isfinite(widthMM) && std::isfinite(heightMM) && widthMM > 0 && heightMM > 0) {
            double scale = std::max(dpi, 1.0) / 25.4;
            return {roundClamped(widthMM * scale, 1, maxEdge), roundClamped(heightMM * scale, 1, maxEdge)};
        }
    }
    return {std::clamp<std::int64_t>(canvas.width, 1, maxEdge), std::clamp<std::int64_t>(canvas.height, 1, maxEdge)};
}

} // namespace tavrin::core

// ------------------------------------------------------------ hashing

namespace {
inline void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t std::hash<tavrin::core::TemplateJSON>::operator()(const tavrin::core::TemplateJSON& v) const noexcept
{
    try {
        return std::hash<std::string>{}(v.toJson().dump());
    } catch (...) {
        return v.value.index();
    }
}

std::size_t
std::hash<tavrin::core::TemplateDescriptor>::operator()(const tavrin::core::TemplateDescriptor& d) const noexcept
{
    // Equal descriptors give equal hashes; the identifier and the canvas tell
    // most descriptors apart, and the written form covers the rest.
    std::size_t seed = std::hash<std::string>{}(d.id);
    combine(seed, std::hash<std::int64_t>{}(d.canvas.width));
    combine(seed, std::hash<std::int64_t>{}(d.canvas.height));
    combine(seed, std::hash<std::int64_t>{}(d.order));
    combine(seed, std::hash<std::string>{}(d.category));
    return seed;
}
