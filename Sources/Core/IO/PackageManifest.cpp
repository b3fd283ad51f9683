#include "Core/IO/PackageManifest.h"

#include "Core/Support/Geometry.h"
#include "Core/Support/Json.h"
#include "Core/Support/JsonStream.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

namespace tavrin::core::TavdocFormat {

namespace {

QUuid decodeUuid(const Json& j, const std::string& key)
{
    const std::string text = json::toString(j, key);
    std::optional<QUuid> id = parseUuid(text);
    if (!id) throw DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string for \"" + key + "\".");
    return *id;
}

Json floats(const std::vector<float>& values)
{
    Json list = Json::array();
    for (float v : values) list.push_back(json::number(v));
    return list;
}

std::vector<float> decodeFloats(const Json& j, const std::string& key)
{
    if (!j.is_array()) throw DecodingError::typeMismatch(key, "an array");
    std::vector<float> values;
    values.reserve(std::min<std::size_t>(j.size(), 16));
    for (const Json& v : j) values.push_back(json::toFloat(v, key));
    return values;
}

const Json& requireArray(const Json& j, const std::string& key)
{
    const Json& v = json::require(j, key);
    if (!v.is_array()) throw DecodingError::typeMismatch(key, "an array");
    return v;
}

const Json& requireObject(const Json& j, const std::string& key)
{
    const Json& v = json::require(j, key);
    if (!v.is_object()) throw DecodingError::typeMismatch(key, "a keyed container");
    return v;
}

template <typename T>
std::vector<T> decodeList(const Json& list)
{
    std::vector<T> out;
    out.reserve(list.size());
    for (const Json& item : list) out.push_back(item.get<T>());
    return out;
}

} // namespace

void to_json(Json& j, const IndexEntry& v)
{
    j = Json{{"segment", v.segment}, {"offset", v.offset}, {"length", v.length}, {"codec", v.codec}, {"format", v.format}};
}

void from_json(const Json& j, IndexEntry& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    IndexEntry e;
    e.segment = json::string(j, "segment");
    e.offset = json::int64(j, "offset");
    e.length = json::int64(j, "length");
    e.codec = json::string(j, "codec");
    e.format = json::require(j, "format").get<TileFormat>();
    v = std::move(e);
}

void to_json(Json& j, const GridEntry& v)
{
    Json out = Json{{"x", v.x}, {"y", v.y}};
    if (v.tile) out["tile"] = uuidString(*v.tile);
    if (v.solid) out["solid"] = floats(*v.solid);
    // Assigned only when whole: a value thrown out half-built inside the
    // caller's JSON constructor would never be freed.
    j = std::move(out);
}

void from_json(const Json& j, GridEntry& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    GridEntry e;
    e.x = json::int32(j, "x");
    e.y = json::int32(j, "y");
    if (const Json* t = json::optional(j, "tile")) e.tile = decodeUuid(*t, "tile");
    if (const Json* s = json::optional(j, "solid")) e.solid = decodeFloats(*s, "solid");
    v = std::move(e);
}

void to_json(Json& j, const GridManifest& v)
{
    Json entries = Json::array();
    for (const GridEntry& e : v.tiles) entries.push_back(e);
    j = Json{{"format", v.format}, {"fill", floats(v.fill)}, {"tiles", std::move(entries)}};
}

void from_json(const Json& j, GridManifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    GridManifest g;
    g.format = json::require(j, "format").get<TileFormat>();
    g.fill = decodeFloats(json::require(j, "fill"), "fill");
    g.tiles = decodeList<GridEntry>(requireArray(j, "tiles"));
    v = std::move(g);
}

void to_json(Json& j, const PixelsManifest& v)
{
    Json out = Json::object();
    if (v.color) out["color"] = *v.color;
    if (v.mask) out["mask"] = *v.mask;
    // Assigned only when whole: a value thrown out half-built inside the
    // caller's JSON constructor would never be freed.
    j = std::move(out);
}

void from_json(const Json& j, PixelsManifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    PixelsManifest p;
    if (const Json* c = json::optional(j, "color")) p.color = c->get<GridManifest>();
    if (const Json* m = json::optional(j, "mask")) p.mask = m->get<GridManifest>();
    v = std::move(p);
}

void to_json(Json& j, const SelectionManifest& v) { j = Json{{"mask", v.mask}, {"bounds", v.bounds}}; }

void from_json(const Json& j, SelectionManifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    SelectionManifest s;
    s.mask = json::require(j, "mask").get<GridManifest>();
    s.bounds = json::require(j, "bounds").get<PixelRect>();
    v = std::move(s);
}

void to_json(Json& j, const SavedSelectionManifest& v)
{
    j = Json{{"id", uuidString(v.id)}, {"name", v.name}, {"mask", v.mask}, {"bounds", v.bounds}};
}

void from_json(const Json& j, SavedSelectionManifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    SavedSelectionManifest s;
    s.id = decodeUuid(json::require(j, "id"), "id");
    s.name = json::string(j, "name");
    s.mask = json::require(j, "mask").get<GridManifest>();
    s.bounds = json::require(j, "bounds").get<PixelRect>();
    v = std::move(s);
}

void to_json(Json& j, const SourceManifest& v)
{
    j = Json{{"id", uuidString(v.id)},     {"file", v.file},   {"fileName", v.fileName},  {"utType", v.utType},
             {"width", v.width},           {"height", v.height}, {"byteCount", v.byteCount}};
}

void from_json(const Json& j, SourceManifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    SourceManifest s;
    s.id = decodeUuid(json::require(j, "id"), "id");
    s.file = json::string(j, "file");
    s.fileName = json::string(j, "fileName");
    s.utType = json::string(j, "utType");
    s.width = json::int64(j, "width");
    s.height = json::int64(j, "height");
    s.byteCount = json::int64(j, "byteCount");
    v = std::move(s);
}

void to_json(Json& j, const Manifest& v)
{
    Json layers = Json::array();
    for (const LayerNode& node : v.layers) layers.push_back(node);
    Json pixels = Json::object();
    for (const auto& [key, value] : v.pixels) pixels[key] = value;
    Json selected = Json::array();
    for (const LayerID& id : v.selectedLayerIDs) selected.push_back(id);

    Json out = Json{{"formatVersion", v.formatVersion},
             {"appVersion", v.appVersion},
             {"canvas", v.canvas},
             {"layers", std::move(layers)},
             {"pixels", std::move(pixels)},
             {"activeEditTargetIsMask", v.activeEditTargetIsMask},
             {"selectedLayerIDs", std::move(selected)}};
    if (v.selection) out["selection"] = *v.selection;
    if (v.lastSelection) out["lastSelection"] = *v.lastSelection;
    if (v.activeLayerID) out["activeLayerID"] = *v.activeLayerID;
    if (v.metadata) {
        Json metadata = Json::object();
        for (const auto& [key, value] : *v.metadata) metadata[key] = value;
        out["metadata"] = std::move(metadata);
    }
    if (v.guides) {
        Json guides = Json::array();
        for (const Guide& g : *v.guides) guides.push_back(g);
        out["guides"] = std::move(guides);
    }
    if (v.guidesLocked) out["guidesLocked"] = *v.guidesLocked;
    if (v.savedSelections) {
        Json saved = Json::array();
        for (const auto& s : *v.savedSelections) saved.push_back(s);
        out["savedSelections"] = std::move(saved);
    }
    if (v.sources) {
        Json sources = Json::array();
        for (const auto& s : *v.sources) sources.push_back(s);
        out["sources"] = std::move(sources);
    }
    // Assigned only when whole: a value thrown out half-built inside the
    // caller's JSON constructor would never be freed.
    j = std::move(out);
}

void from_json(const Json& j, Manifest& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    Manifest m;
    m.formatVersion = json::int64(j, "formatVersion");
    m.appVersion = json::string(j, "appVersion");
    m.canvas = json::require(j, "canvas").get<CanvasInfo>();
    m.layers = decodeList<LayerNode>(requireArray(j, "layers"));
    for (const auto& [key, value] : requireObject(j, "pixels").items()) m.pixels[key] = value.get<PixelsManifest>();
    if (const Json* s = json::optional(j, "selection")) m.selection = s->get<SelectionManifest>();
    if (const Json* s = json::optional(j, "lastSelection")) m.lastSelection = s->get<SelectionManifest>();
    if (const Json* a = json::optional(j, "activeLayerID")) m.activeLayerID = a->get<LayerID>();
    m.activeEditTargetIsMask = json::boolean(j, "activeEditTargetIsMask");
    m.selectedLayerIDs = decodeList<LayerID>(requireArray(j, "selectedLayerIDs"));
    if (const Json* md = json::optional(j, "metadata")) {
        if (!md->is_object()) throw DecodingError::typeMismatch("metadata", "a keyed container");
        std::map<std::string, OpaqueContent> records;
        for (const auto& [key, value] : md->items()) records.emplace(key, value.get<OpaqueContent>());
        m.metadata = std::move(records);
    }
    if (const Json* g = json::optional(j, "guides")) {
        if (!g->is_array()) throw DecodingError::typeMismatch("guides", "an array");
        m.guides = decodeList<Guide>(*g);
    }
    if (const Json* l = json::optional(j, "guidesLocked")) m.guidesLocked = json::toBool(*l, "guidesLocked");
    if (const Json* s = json::optional(j, "savedSelections")) {
        if (!s->is_array()) throw DecodingError::typeMismatch("savedSelections", "an array");
        m.savedSelections = decodeList<SavedSelectionManifest>(*s);
    }
    if (const Json* s = json::optional(j, "sources")) {
        if (!s->is_array()) throw DecodingError::typeMismatch("sources", "an array");
        m.sources = decodeList<SourceManifest>(*s);
    }
    v = std::move(m);
}

Json encodeIndex(const Index& index)
{
    Json j = Json::object();
    for (const auto& [key, entry] : index) j[key] = entry;
    return j;
}

Index decodeIndex(const Json& j)
{
    if (!j.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    Index index;
    for (const auto& [key, value] : j.items()) index.emplace(key, value.get<IndexEntry>());
    return index;
}

namespace {

/// The members the manifest's records are read from, so that everything else
/// is skipped unread. A key the writer writes must be named here.
struct ManifestShapes {
    json::Shape scalar, floats, identifier, opaque, opaqueMap, opaqueList, layerMask, payloadHolder, group, kind, node,
        nodeList, size, profile, icc, canvas, rect, gridEntry, grid, pixelsRecord, pixels, selection, saved, savedList,
        source, sourceList, guide, guideList, identifierList, manifest, indexEntry, index, gridEntries;

    ManifestShapes()
    {
        floats.elements(&scalar);
        identifier.member("raw", &scalar);
        for (const char* key : {"typeID", "version", "payload"}) opaque.member(key, &scalar);
        opaqueMap.anyMember(&opaque);
        opaqueList.elements(&opaque);
        for (const char* key : {"isEnabled", "isLinked", "density"}) layerMask.member(key, &scalar);
        payloadHolder.member("_0", &opaque);
        group.member("children", &nodeList).member("isExpanded", &scalar);
        kind.member("pixel", &scalar).member("content", &payloadHolder).member("adjustment", &payloadHolder);
        kind.member("group", &group);
        for (const char* key : {"name", "isVisible", "opacity", "fillOpacity", "blendMode", "locks", "isClipped"})
            node.member(key, &scalar);
        node.member("id", &identifier).member("mask", &layerMask).member("kind", &kind);
        node.member("extensions", &opaqueMap).member("effects", &opaqueList);
        nodeList.elements(&node);
        size.member("width", &scalar).member("height", &scalar);
        icc.member("_0", &scalar);
        profile.member("sRGB", &scalar).member("displayP3", &scalar).member("icc", &icc);
        canvas.member("size", &size).member("profile", &profile).member("dpi", &scalar);
        for (const char* key : {"x", "y", "width", "height"}) rect.member(key, &scalar);
        gridEntry.member("x", &scalar).member("y", &scalar).member("tile", &scalar).member("solid", &floats);
        grid.member("format", &scalar).member("fill", &floats).member("tiles", &gridEntries);
        gridEntries.elements(&gridEntry);
        pixelsRecord.member("color", &grid).member("mask", &grid);
        pixels.anyMember(&pixelsRecord);
        selection.member("mask", &grid).member("bounds", &rect);
        saved.member("id", &scalar).member("name", &scalar).member("mask", &grid).member("bounds", &rect);
        savedList.elements(&saved);
        for (const char* key : {"id", "file", "fileName", "utType", "width", "height", "byteCount"})
            source.member(key, &scalar);
        sourceList.elements(&source);
        for (const char* key : {"id", "axis", "position"}) guide.member(key, &scalar);
        guideList.elements(&guide);
        identifierList.elements(&identifier);
        for (const char* key : {"formatVersion", "appVersion", "activeEditTargetIsMask", "guidesLocked"})
            manifest.member(key, &scalar);
        manifest.member("canvas", &canvas).member("layers", &nodeList).member("pixels", &pixels);
        manifest.member("selection", &selection).member("lastSelection", &selection);
        manifest.member("activeLayerID", &identifier).member("selectedLayerIDs", &identifierList);
        manifest.member("metadata", &opaqueMap).member("guides", &guideList);
        manifest.member("savedSelections", &savedList).member("sources", &sourceList);
        for (const char* key : {"segment", "offset", "length", "codec", "format"}) indexEntry.member(key, &scalar);
        index.anyMember(&indexEntry);
    }
};


/// Takes the index's entries one by one as the text is parsed.
class IndexConsumer final : public json::StreamConsumer {
public:
    bool streams(const json::Path& container, bool isArray) override { return container.empty() && !isArray; }
    void take(const json::Path&, const json::PathStep& at, Json&& element) override
    {
        // A repeated key keeps its last entry, as the parsed tree would; an
        // entry that fails only counts when no later one replaces it.
        try {
            index_.insert_or_assign(at.key, element.get<IndexEntry>());
            failures_.erase(at.key);
        } catch (const std::exception&) {
            index_.erase(at.key);
            failures_.insert_or_assign(at.key, std::current_exception());
        }
    }

    Index result()
    {
        if (!failures_.empty()) std::rethrow_exception(failures_.begin()->second);
        return std::move(index_);
    }

private:
    Index index_;
    std::map<std::string, std::exception_ptr> failures_;
};

/// Takes the tile lists of the manifest's grids entry by entry; the rest of
/// the manifest stays a (small) tree.
class ManifestConsumer final : public json::StreamConsumer {
public:
    using GridPath = std::vector<std::string>;

    bool streams(const json::Path& p, bool isArray) override
    {
        // The guides and selected layers are whole lists of the manifest: a
        // repeated key starts them afresh, as the parsed tree would.
        if (isArray && p.size() == 1 && p[0].key == "guides") {
            guides_ = GuideList();
            current_ = nullptr;
            return true;
        }
        if (isArray && p.size() == 1 && p[0].key == "selectedLayerIDs") {
            selected_ = IdentifierList();
            current_ = nullptr;
            return true;
        }
        if (!isArray || !isGridTiles(p)) return false;
        // A grid written twice under one key keeps its last tile list.
        current_ = &lists_[gridPath(p)];
        *current_ = TileList();
        return true;
    }

    void take(const json::Path& p, const json::PathStep&, Json&& element) override
    {
        if (p.size() == 1 && p[0].key == "guides") return takeGuide(element);
        if (p.size() == 1 && p[0].key == "selectedLayerIDs") return takeSelected(element);
        // A bad entry fails the list only when the list is used: the version
        // is checked first, and a list replaced by a later one never counts.
        if (current_->failure) return;
        try {
            current_->entries.push_back(element.get<GridEntry>());
        } catch (const std::exception&) {
            current_->failure = std::current_exception();
            current_->entries.clear();
        }
    }

    /// The decoded tile list streamed at `path`; throws its first failure.
    std::vector<GridEntry> tiles(const GridPath& path)
    {
        const auto found = lists_.find(path);
        if (found == lists_.end()) return {};
        if (found->second.failure) std::rethrow_exception(found->second.failure);
        return std::move(found->second.entries);
    }

    /// The guides a document keeps; throws the first failure to decode one.
    std::vector<Guide> guides()
    {
        if (guides_.failure) std::rethrow_exception(guides_.failure);
        return std::move(guides_.kept);
    }

    /// The selected layers as listed; throws the first failure to decode one.
    std::vector<LayerID> selectedLayerIDs()
    {
        if (selected_.failure) std::rethrow_exception(selected_.failure);
        return std::move(selected_.ids);
    }

private:
    // Every guide is decoded, so that a damaged one still refuses the
    // manifest, but only those a document keeps are held: a finite position
    // within the document's coordinates, the first guide of each identifier,
    // at most GuideLimits::maxGuides of them.
    struct GuideList {
        std::vector<Guide> kept;
        std::unordered_set<QUuid, QUuidHash> ids;
        std::exception_ptr failure;
    };

    struct IdentifierList {
        std::vector<LayerID> ids;
        std::exception_ptr failure;
    };

    void takeGuide(const Json& element)
    {
        if (guides_.failure) return;
        try {
            Guide guide = element.get<Guide>();
            if (std::int64_t(guides_.kept.size()) >= GuideLimits::maxGuides || !guide.isWithinLimits()) return;
            if (!guides_.ids.insert(guide.id).second) return;
            guides_.kept.push_back(guide);
        } catch (const std::exception&) {
            guides_ = GuideList();
            guides_.failure = std::current_exception();
        }
    }

    void takeSelected(const Json& element)
    {
        if (selected_.failure) return;
        try {
            selected_.ids.push_back(element.get<LayerID>());
        } catch (const std::exception&) {
            selected_ = IdentifierList();
            selected_.failure = std::current_exception();
        }
    }

    struct TileList {
        std::vector<GridEntry> entries;
        std::exception_ptr failure;
    };

    static bool key(const json::PathStep& s, std::initializer_list<const char*> names)
    {
        if (s.isIndex) return false;
        if (names.size() == 0) return true;
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return s.key == n; });
    }

    // pixels.<layer>.color|mask.tiles, selection|lastSelection.mask.tiles,
    // savedSelections[i].mask.tiles
    static bool isGridTiles(const json::Path& p)
    {
        if (p.size() == 4 && key(p[0], {"pixels"}) && key(p[1], {}) && key(p[2], {"color", "mask"})
            && key(p[3], {"tiles"}))
            return true;
        if (p.size() == 3 && key(p[0], {"selection", "lastSelection"}) && key(p[1], {"mask"}) && key(p[2], {"tiles"}))
            return true;
        return p.size() == 4 && key(p[0], {"savedSelections"}) && p[1].isIndex && key(p[2], {"mask"})
               && key(p[3], {"tiles"});
    }

    static GridPath gridPath(const json::Path& p)
    {
        GridPath out;
        for (const json::PathStep& s : p) out.push_back(s.isIndex ? std::to_string(s.index) : s.key);
        return out;
    }

    std::map<GridPath, TileList> lists_;
    TileList* current_ = nullptr;
    GuideList guides_;
    IdentifierList selected_;
};

const ManifestShapes& manifestShapes()
{
    static const ManifestShapes shapes;
    return shapes;
}

} // namespace

const json::Shape& manifestShape() { return manifestShapes().manifest; }
const json::Shape& indexShape() { return manifestShapes().index; }

Index decodeIndex(std::string_view text)
{
    IndexConsumer consumer;
    const Json rest = json::parseStreaming(text, consumer, &manifestShapes().index, maxManifestNesting);
    if (!rest.is_object()) throw DecodingError::typeMismatch({}, "a keyed container");
    return consumer.result();
}

Manifest decodeManifest(std::string_view text, const std::function<void(const Json& formatVersion)>& checkVersion)
{
    ManifestConsumer consumer;
    const Json rest = json::parseStreaming(text, consumer, &manifestShapes().manifest, maxManifestNesting);
    const auto version = rest.is_object() ? rest.find("formatVersion") : rest.end();
    checkVersion(version != rest.end() ? *version : Json());

    Manifest m = rest.get<Manifest>();
    if (m.guides) m.guides = consumer.guides();
    m.selectedLayerIDs = consumer.selectedLayerIDs();
    for (auto& [key, pixels] : m.pixels) {
        if (pixels.color) pixels.color->tiles = consumer.tiles({"pixels", key, "color", "tiles"});
        if (pixels.mask) pixels.mask->tiles = consumer.tiles({"pixels", key, "mask", "tiles"});
    }
    if (m.selection) m.selection->mask.tiles = consumer.tiles({"selection", "mask", "tiles"});
    if (m.lastSelection) m.lastSelection->mask.tiles = consumer.tiles({"lastSelection", "mask", "tiles"});
    if (m.savedSelections)
        for (std::size_t i = 0; i < m.savedSelections->size(); ++i)
            (*m.savedSelections)[i].mask.tiles = consumer.tiles({"savedSelections", std::to_string(i), "mask", "tiles"});
    return m;
}

} // namespace tavrin::core::TavdocFormat
