#include "Core/Painting/BrushTipResource.h"

#include "Core/Painting/BrushLibrary.h"
#include "Core/Painting/Internal/LibraryStorage.h"
#include "Core/Support/Json.h"

#include <algorithm>
#include <cmath>

namespace tavrin::core {

namespace {

struct NoteEntry {
    BrushImportNote note;
    std::string_view raw, key, english;
};

constexpr std::array<NoteEntry, 10> noteTable = {{
    {BrushImportNote::spacingClamped, "spacingClamped", "brush.note.spacing",
     "The spacing was above 100 % and has been capped — dabs sit closer together than in Photoshop."},
    {BrushImportNote::dualBrush, "dualBrush", "brush.note.dualBrush",
     "Dual brush is not supported yet — the stroke looks different from Photoshop."},
    {BrushImportNote::texture, "texture", "brush.note.texture",
     "Texture is not supported yet — the stroke looks different from Photoshop."},
    {BrushImportNote::colorDynamics, "colorDynamics", "brush.note.colorDynamics",
     "Color dynamics are not supported yet — the stroke keeps one colour."},
    {BrushImportNote::wetEdgesOrBuildUp, "wetEdgesOrBuildUp", "brush.note.wetEdges",
     "Wet edges, build-up and noise are not supported yet — the stroke looks different from Photoshop."},
    {BrushImportNote::tilt, "tilt", "brush.note.tilt",
     "Pen tilt and rotation are not supported — a trackpad or mouse does not report them."},
    {BrushImportNote::downscaled, "downscaled", "brush.note.downscaled",
     "The tip was larger than 2048 pixels and has been scaled down."},
    {BrushImportNote::computedTipApproximated, "computedTipApproximated", "brush.note.computed",
     "This tip carries numbers but no image — it has been created as a round brush."},
    {BrushImportNote::defaultsAssumed, "defaultsAssumed", "brush.note.defaults",
     "The file names no preset for this tip — spacing and diameter are default values."},
    {BrushImportNote::rleClipped, "rleClipped", "brush.note.rleClipped",
     "Part of the rows was missing from the file — the bottom of the tip is empty."},
}};

const NoteEntry& entryOf(BrushImportNote note) { return noteTable[std::size_t(note)]; }

float clampedOr(float value, float lower, float upper, float fallback)
{
    return std::isfinite(value) ? std::clamp(value, lower, upper) : fallback;
}

} // namespace

std::string_view rawValue(BrushImportNote note) { return entryOf(note).raw; }

std::optional<BrushImportNote> brushImportNote(std::string_view raw)
{
    for (const NoteEntry& e : noteTable)
        if (e.raw == raw) return e.note;
    return std::nullopt;
}

LocalizedString text(BrushImportNote note)
{
    const NoteEntry& e = entryOf(note);
    return CoreStrings::r(e.key, e.english);
}

// ------------------------------------------------------------ tip resource

BrushTipResource::BrushTipResource(const Uuid& id, std::string_view name, Shape shape, float diameter, float spacing,
                                   float angle, float roundness, BrushDynamics dynamics,
                                   std::vector<BrushImportNote> notes)
    : id(id), name(BrushLibrary::sanitized(name)), shape(std::move(shape)),
      diameter(clampedOr(diameter, 1, 5000, 30)), spacing(clampedOr(spacing, 0.01f, 1, 0.25f)),
      // The remainder of truncated division keeps the angle's sign.
      angle(std::isfinite(angle) ? std::fmod(angle, 360.0f) : 0), roundness(clampedOr(roundness, 0.01f, 1, 1)),
      dynamics(dynamics), notes(std::move(notes))
{
}

BrushTip BrushTipResource::tip(std::shared_ptr<const BrushTipMask> mask) const
{
    BrushTip t;
    t.diameter = diameter;
    // A mask carries its own edge; the hardness only matters to a round tip.
    t.hardness = shape.asRound() ? shape.asRound()->hardness : 0.8f;
    t.roundness = roundness;
    t.angle = angle;
    t.spacing = spacing;
    t.mask = std::move(mask);
    t.dynamics = dynamics;
    return t;
}

void to_json(Json& j, const BrushTipResource::Shape& v)
{
    if (const auto* round = v.asRound()) {
        j = Json{{"round", Json{{"hardness", json::number(round->hardness)}}}};
    } else {
        const auto& bitmap = *v.asBitmap();
        j = Json{{"bitmap", Json{{"file", bitmap.file}, {"width", bitmap.width}, {"height", bitmap.height}}}};
    }
}

void from_json(const Json& j, BrushTipResource::Shape& v)
{
    if (!j.is_object()) throw DecodingError::typeMismatch("", "a Dictionary");
    const bool round = j.contains("round"), bitmap = j.contains("bitmap");
    if (round == bitmap)
        throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    if (round) {
        const Json& r = j.at("round");
        v = BrushTipResource::Shape::round(json::flt(r, "hardness"));
    } else {
        const Json& b = j.at("bitmap");
        v = BrushTipResource::Shape::bitmap(json::string(b, "file"), json::int64(b, "width"), json::int64(b, "height"));
    }
}

void to_json(Json& j, const BrushTipResource& v)
{
    Json notes = Json::array();
    for (const BrushImportNote n : v.notes) notes.push_back(std::string(rawValue(n)));
    j = Json{{"id", uuidString(v.id)},
             {"name", v.name},
             {"shape", v.shape},
             {"diameter", json::number(v.diameter)},
             {"spacing", json::number(v.spacing)},
             {"angle", json::number(v.angle)},
             {"roundness", json::number(v.roundness)},
             {"dynamics", v.dynamics},
             {"notes", std::move(notes)}};
}

void from_json(const Json& j, BrushTipResource& v)
{
    BrushTipResource r;
    r.id = LibraryStorage::uuidFromJson(j, "id");
    r.name = json::string(j, "name");
    try {
        from_json(json::require(j, "shape"), r.shape);
    } catch (const DecodingError& e) {
        throw e.inside("shape");
    }
    r.diameter = json::flt(j, "diameter");
    r.spacing = json::flt(j, "spacing");
    r.angle = json::flt(j, "angle");
    r.roundness = json::flt(j, "roundness");
    from_json(json::require(j, "dynamics"), r.dynamics);
    const Json& notes = json::require(j, "notes");
    if (!notes.is_array()) throw DecodingError::typeMismatch("notes", "an Array");
    for (const Json& n : notes) {
        const std::optional<BrushImportNote> note = brushImportNote(json::toString(n, "notes"));
        if (!note)
            throw DecodingError::dataCorrupted("Cannot initialize BrushImportNote from invalid String value "
                                               + n.get<std::string>() + ".")
                .inside("notes");
        r.notes.push_back(*note);
    }
    v = std::move(r);
}

// ------------------------------------------------------------ group

BrushGroup::BrushGroup(const Uuid& id, std::string_view name, std::vector<BrushTipResource> tips, std::int64_t order,
                       bool isExpanded)
    : id(id), name(BrushLibrary::sanitized(name)), tips(std::move(tips)), order(order), isExpanded(isExpanded)
{
}

void to_json(Json& j, const BrushGroup& v)
{
    j = Json{{"id", uuidString(v.id)}, {"name", v.name}, {"tips", v.tips}, {"order", v.order},
             {"isExpanded", v.isExpanded}};
}

void from_json(const Json& j, BrushGroup& v)
{
    BrushGroup g;
    g.id = LibraryStorage::uuidFromJson(j, "id");
    g.name = json::string(j, "name");
    const Json& tips = json::require(j, "tips");
    if (!tips.is_array()) throw DecodingError::typeMismatch("tips", "an Array");
    for (std::size_t i = 0; i < tips.size(); ++i) {
        try {
            g.tips.push_back(tips[i].get<BrushTipResource>());
        } catch (const DecodingError& e) {
            throw e.inside("[" + std::to_string(i) + "]").inside("tips");
        }
    }
    g.order = json::int64(j, "order");
    g.isExpanded = json::boolean(j, "isExpanded");
    v = std::move(g);
}

} // namespace tavrin::core
