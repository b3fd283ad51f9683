#include "Core/Model/Layers.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <atomic>

namespace tavrin::core {

// ------------------------------------------------------------ blend modes

namespace {

struct BlendModeInfo {
    std::string_view raw;
    std::string_view titleKey;
    std::string_view english;
    int section;
    bool offered;
};

constexpr std::array<BlendModeInfo, layerBlendModeCount> blendModeTable{{
    {"normal", "blend.normal", "Normal", 0, true},
    {"dissolve", "blend.dissolve", "Dissolve", 0, false},
    {"darken", "blend.darken", "Darken", 1, true},
    {"multiply", "blend.multiply", "Multiply", 1, true},
    {"colorBurn", "blend.colorBurn", "Color Burn", 1, true},
    {"linearBurn", "blend.linearBurn", "Linear Burn", 1, false},
    {"darkerColor", "blend.darkerColor", "Darker Color", 1, false},
    {"lighten", "blend.lighten", "Lighten", 2, true},
    {"screen", "blend.screen", "Screen", 2, true},
    {"colorDodge", "blend.colorDodge", "Color Dodge", 2, true},
    {"linearDodge", "blend.linearDodge", "Linear Dodge (Add)", 2, false},
    {"lighterColor", "blend.lighterColor", "Lighter Color", 2, false},
    {"overlay", "blend.overlay", "Overlay", 3, true},
    {"softLight", "blend.softLight", "Soft Light", 3, true},
    {"hardLight", "blend.hardLight", "Hard Light", 3, true},
    {"vividLight", "blend.vividLight", "Vivid Light", 3, false},
    {"linearLight", "blend.linearLight", "Linear Light", 3, false},
    {"pinLight", "blend.pinLight", "Pin Light", 3, false},
    {"hardMix", "blend.hardMix", "Hard Mix", 3, false},
    {"difference", "blend.difference", "Difference", 4, true},
    {"exclusion", "blend.exclusion", "Exclusion", 4, false},
    {"subtract", "blend.subtract", "Subtract", 4, false},
    {"divide", "blend.divide", "Divide", 4, false},
    {"hue", "blend.hue", "Hue", 5, true},
    {"saturation", "blend.saturation", "Saturation", 5, true},
    {"color", "blend.color", "Color", 5, true},
    {"luminosity", "blend.luminosity", "Luminosity", 5, true},
    {"passThrough", "blend.passThrough", "Pass Through", 0, true},
}};

const BlendModeInfo& info(LayerBlendMode mode) { return blendModeTable[std::size_t(mode)]; }

std::size_t hashFloat(float v) { return std::hash<float>{}(v == 0 ? 0.0f : v); }  // 0 and −0 are equal

void combine(std::size_t& h, std::size_t v) { h = h * 1000003u ^ v; }

} // namespace

const std::array<LayerBlendMode, layerBlendModeCount> allLayerBlendModes = [] {
    std::array<LayerBlendMode, layerBlendModeCount> modes{};
    for (std::size_t i = 0; i < modes.size(); ++i) modes[i] = LayerBlendMode(i);
    return modes;
}();

std::string_view rawValue(LayerBlendMode mode) { return info(mode).raw; }

std::optional<LayerBlendMode> layerBlendModeFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < blendModeTable.size(); ++i)
        if (blendModeTable[i].raw == raw) return LayerBlendMode(i);
    return std::nullopt;
}

LocalizedString title(LayerBlendMode mode) { return CoreStrings::r(info(mode).titleKey, info(mode).english); }
bool isSupported(LayerBlendMode mode) { return info(mode).offered; }
int photoshopGroup(LayerBlendMode mode) { return info(mode).section; }

std::vector<std::vector<LayerBlendMode>> blendModeMenuSections(bool forGroup)
{
    std::vector<std::vector<LayerBlendMode>> sections(6);
    if (forGroup) sections[0].push_back(LayerBlendMode::passThrough);
    for (auto mode : allLayerBlendModes)
        if (mode != LayerBlendMode::passThrough && isSupported(mode))
            sections[std::size_t(photoshopGroup(mode))].push_back(mode);
    std::erase_if(sections, [](const auto& s) { return s.empty(); });
    return sections;
}

// ------------------------------------------------------------ kinds

namespace {
const std::vector<LayerNode>& noChildren()
{
    static const std::vector<LayerNode> empty;
    return empty;
}
} // namespace

LayerKind::LayerKind() = default;

LayerKind LayerKind::pixel() { return {}; }

LayerKind LayerKind::content(OpaqueContent payload)
{
    LayerKind k;
    k.case_ = Case::content;
    k.payload_ = std::make_shared<const OpaqueContent>(std::move(payload));
    return k;
}

LayerKind LayerKind::adjustment(OpaqueContent payload)
{
    LayerKind k = content(std::move(payload));
    k.case_ = Case::adjustment;
    return k;
}

LayerKind LayerKind::group(std::vector<LayerNode> children, bool isExpanded)
{
    LayerKind k;
    k.case_ = Case::group;
    k.isExpanded_ = isExpanded;
    k.children_ = std::make_shared<std::vector<LayerNode>>(std::move(children));
    return k;
}

const OpaqueContent* LayerKind::payload() const { return payload_.get(); }

const std::vector<LayerNode>& LayerKind::children() const { return children_ ? *children_ : noChildren(); }

std::vector<LayerNode>& LayerKind::mutableChildren()
{
    if (!children_) children_ = std::make_shared<std::vector<LayerNode>>();
    else if (children_.use_count() != 1) children_ = std::make_shared<std::vector<LayerNode>>(*children_);
    // The count is read relaxed: order our writes after the last reads of a
    // copy that another thread has just released.
    else std::atomic_thread_fence(std::memory_order_acquire);
    return *children_;
}

void LayerKind::setExpanded(bool expanded)
{
    if (case_ == Case::group) isExpanded_ = expanded;
}

bool LayerKind::sharesStorage(const LayerKind& other) const
{
    return (payload_ && payload_ == other.payload_) || (children_ && children_ == other.children_);
}

bool operator==(const LayerKind& a, const LayerKind& b)
{
    if (a.case_ != b.case_) return false;
    switch (a.case_) {
    case LayerKind::Case::pixel:
        return true;
    case LayerKind::Case::content:
    case LayerKind::Case::adjustment:
        return a.payload_ == b.payload_ || *a.payload_ == *b.payload_;
    case LayerKind::Case::group:
        return a.isExpanded_ == b.isExpanded_ && (a.children_ == b.children_ || a.children() == b.children());
    }
    return false;
}

// ------------------------------------------------------------ nodes

bool operator==(const LayerNode& a, const LayerNode& b)
{
    return a.id == b.id && a.name == b.name && a.isVisible == b.isVisible && a.opacity == b.opacity &&
           a.fillOpacity == b.fillOpacity && a.blendMode == b.blendMode && a.locks == b.locks &&
           a.isClipped == b.isClipped && a.mask == b.mask && a.kind == b.kind && a.extensions == b.extensions &&
           a.effects == b.effects;
}

std::size_t nodeCount(const std::vector<LayerNode>& nodes)
{
    std::size_t count = 0;
    for (const auto& node : nodes) count += 1 + nodeCount(node.children());
    return count;
}

// ------------------------------------------------------------ coded forms

void to_json(Json& j, LayerBlendMode v) { j = std::string(rawValue(v)); }

void from_json(const Json& j, LayerBlendMode& v)
{
    auto raw = json::toString(j, "blendMode");
    auto mode = layerBlendModeFromRawValue(raw);
    if (!mode) throw DecodingError::dataCorrupted("Cannot initialize LayerBlendMode from invalid String value " + raw + ".");
    v = *mode;
}

void to_json(Json& j, LayerLocks v) { j = v.rawValue; }

void from_json(const Json& j, LayerLocks& v)
{
    auto raw = json::toInt64(j, "locks");
    if (raw < 0 || raw > 255)
        throw DecodingError::dataCorrupted("Parsed JSON number <" + std::to_string(raw) + "> does not fit in UInt8.");
    v = LayerLocks(std::uint8_t(raw));
}

void to_json(Json& j, const LayerMaskInfo& v)
{
    j = Json{{"isEnabled", v.isEnabled}, {"isLinked", v.isLinked}, {"density", json::number(v.density)}};
}

void from_json(const Json& j, LayerMaskInfo& v)
{
    v = {json::boolean(j, "isEnabled"), json::boolean(j, "isLinked"), json::flt(j, "density")};
}

namespace {

LayerNode decodeNode(const Json& j, int depth);

LayerKind decodeKind(const Json& j, int depth)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("kind", "a keyed container");
    static constexpr std::array<const char*, 4> names{"pixel", "content", "adjustment", "group"};
    const char* found = nullptr;
    int count = 0;
    for (auto* name : names)
        if (j.contains(name)) found = name, ++count;
    if (count != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    const Json& body = j.at(found);
    if (!body.is_object()) throw DecodingError::typeMismatch(found, "a keyed container");
    std::string_view name = found;
    if (name == "pixel") return LayerKind::pixel();
    if (name == "content") return LayerKind::content(json::require(body, "_0").get<OpaqueContent>());
    if (name == "adjustment") return LayerKind::adjustment(json::require(body, "_0").get<OpaqueContent>());

    if (depth >= maxDecodedGroupDepth)
        throw DecodingError::dataCorrupted("Groups are nested more than " + std::to_string(maxDecodedGroupDepth) + " deep.");
    const Json& list = json::require(body, "children");
    if (!list.is_array()) throw DecodingError::typeMismatch("children", "an array");
    std::vector<LayerNode> children;
    children.reserve(list.size());
    for (const auto& child : list) children.push_back(decodeNode(child, depth + 1));
    return LayerKind::group(std::move(children), json::boolean(body, "isExpanded"));
}

LayerNode decodeNode(const Json& j, int depth)
{
    LayerNode node;
    node.id = json::require(j, "id").get<LayerID>();
    node.name = json::string(j, "name");
    node.kind = decodeKind(json::require(j, "kind"), depth);
    if (auto* v = json::optional(j, "isVisible")) node.isVisible = json::toBool(*v, "isVisible");
    if (auto* v = json::optional(j, "opacity")) node.opacity = json::toFloat(*v, "opacity");
    if (auto* v = json::optional(j, "fillOpacity")) node.fillOpacity = json::toFloat(*v, "fillOpacity");
    if (auto* v = json::optional(j, "blendMode")) node.blendMode = v->get<LayerBlendMode>();
    if (auto* v = json::optional(j, "locks")) node.locks = v->get<LayerLocks>();
    if (auto* v = json::optional(j, "isClipped")) node.isClipped = json::toBool(*v, "isClipped");
    if (auto* v = json::optional(j, "mask")) node.mask = v->get<LayerMaskInfo>();
    if (auto* v = json::optional(j, "extensions")) {
        if (!v->is_object()) throw DecodingError::typeMismatch("extensions", "a keyed container");
        std::map<std::string, OpaqueContent> extensions;
        for (const auto& [key, value] : v->items()) extensions.emplace(key, value.get<OpaqueContent>());
        node.extensions = std::move(extensions);
    }
    if (auto* v = json::optional(j, "effects")) {
        if (!v->is_array()) throw DecodingError::typeMismatch("effects", "an array");
        std::vector<OpaqueContent> effects;
        effects.reserve(v->size());
        for (const auto& e : *v) effects.push_back(e.get<OpaqueContent>());
        node.effects = std::move(effects);
    }
    return node;
}

} // namespace

void to_json(Json& j, const LayerKind& v)
{
    switch (v.kind()) {
    case LayerKind::Case::pixel:
        j = Json{{"pixel", Json::object()}};
        break;
    case LayerKind::Case::content:
        j = Json{{"content", Json{{"_0", *v.payload()}}}};
        break;
    case LayerKind::Case::adjustment:
        j = Json{{"adjustment", Json{{"_0", *v.payload()}}}};
        break;
    case LayerKind::Case::group:
        j = Json{{"group", Json{{"children", v.children()}, {"isExpanded", v.isExpanded()}}}};
        break;
    }
}

void from_json(const Json& j, LayerKind& v) { v = decodeKind(j, 0); }

void to_json(Json& j, const LayerNode& v)
{
    Json out = Json::object();
    out["id"] = v.id;
    out["name"] = v.name;
    out["isVisible"] = v.isVisible;
    out["opacity"] = json::number(v.opacity);
    out["fillOpacity"] = json::number(v.fillOpacity);
    out["blendMode"] = v.blendMode;
    out["locks"] = v.locks;
    out["isClipped"] = v.isClipped;
    if (v.mask) out["mask"] = *v.mask;
    out["kind"] = v.kind;
    out["extensions"] = Json::object();
    for (const auto& [key, value] : *v.extensions) out["extensions"][key] = value;
    if (!v.effects->empty()) out["effects"] = *v.effects;
    // Assigned only when whole: a value thrown out half-built inside the
    // caller's JSON constructor would never be freed.
    j = std::move(out);
}

void from_json(const Json& j, LayerNode& v) { v = decodeNode(j, 0); }

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::LayerMaskInfo>::operator()(const tavrin::core::LayerMaskInfo& v) const noexcept
{
    std::size_t h = std::size_t(v.isEnabled) * 2 + std::size_t(v.isLinked);
    tavrin::core::combine(h, tavrin::core::hashFloat(v.density));
    return h;
}

std::size_t std::hash<tavrin::core::LayerKind>::operator()(const tavrin::core::LayerKind& v) const noexcept
{
    using tavrin::core::combine;
    std::size_t h = std::size_t(v.kind());
    if (auto* p = v.payload()) combine(h, std::hash<tavrin::core::OpaqueContent>{}(*p));
    if (v.isGroup()) {
        combine(h, v.isExpanded());
        for (const auto& child : v.children()) combine(h, std::hash<tavrin::core::LayerNode>{}(child));
    }
    return h;
}

std::size_t std::hash<tavrin::core::LayerNode>::operator()(const tavrin::core::LayerNode& v) const noexcept
{
    using namespace tavrin::core;
    std::size_t h = std::hash<LayerID>{}(v.id);
    combine(h, std::hash<std::string>{}(v.name));
    combine(h, v.isVisible);
    combine(h, hashFloat(v.opacity));
    combine(h, hashFloat(v.fillOpacity));
    combine(h, std::size_t(v.blendMode));
    combine(h, v.locks.rawValue);
    combine(h, v.isClipped);
    combine(h, v.mask ? std::hash<LayerMaskInfo>{}(*v.mask) : 0x9e3779b9u);
    combine(h, std::hash<LayerKind>{}(v.kind));
    for (const auto& [key, value] : *v.extensions) {
        combine(h, std::hash<std::string>{}(key));
        combine(h, std::hash<OpaqueContent>{}(value));
    }
    for (const auto& e : *v.effects) combine(h, std::hash<OpaqueContent>{}(e));
    return h;
}

std::size_t std::hash<tavrin::core::LayerTreePosition>::operator()(const tavrin::core::LayerTreePosition& v) const noexcept
{
    std::size_t h = std::size_t(v.kind());
    if (auto layer = v.layer()) tavrin::core::combine(h, std::hash<tavrin::core::LayerID>{}(*layer));
    return h;
}
