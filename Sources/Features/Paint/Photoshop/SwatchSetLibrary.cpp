#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include "Core/Painting/GroupLibrary.h"
#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"

namespace fs = std::filesystem;

namespace tavrin::paint {

namespace {

core::Uuid swatchUuid(const core::Json& j)
{
    const std::optional<core::Uuid> id = core::Uuid::parse(core::json::string(j, "id"));
    if (!id) throw core::DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

} // namespace

void to_json(core::Json& j, const SwatchSet::Entry& v)
{
    core::Json out = core::Json::object();
    out["id"] = core::uuidString(v.id);
    out["name"] = v.name;
    out["color"] = v.color;
    out["space"] = v.space;
    out["isApproximate"] = v.isApproximate;
    j = std::move(out);
}

void from_json(const core::Json& j, SwatchSet::Entry& v)
{
    SwatchSet::Entry e;
    e.id = swatchUuid(j);
    e.name = core::json::string(j, "name");
    e.color = core::json::require(j, "color").get<core::RGBAColor>();
    e.space = core::json::string(j, "space");
    e.isApproximate = core::json::boolean(j, "isApproximate");
    v = std::move(e);
}

void to_json(core::Json& j, const SwatchSet& v)
{
    core::Json out = core::Json::object();
    out["id"] = core::uuidString(v.id);
    out["name"] = v.name;
    out["entries"] = v.entries;
    out["order"] = v.order;
    j = std::move(out);
}

void from_json(const core::Json& j, SwatchSet& v)
{
    SwatchSet s;
    s.id = swatchUuid(j);
    s.name = core::json::string(j, "name");
    const core::Json& entries = core::json::require(j, "entries");
    if (!entries.is_array()) throw core::DecodingError::typeMismatch("entries", "an Array");
    for (const core::Json& e : entries) s.entries.push_back(e.get<SwatchSet::Entry>());
    s.order = core::json::int64(j, "order");
    v = std::move(s);
}

namespace SwatchSetLibrary {

namespace {

const core::GroupLibrary::FileLibrary<SwatchSet>& swatchSets()
{
    static const core::GroupLibrary::FileLibrary<SwatchSet> library{formatVersion, &userDirectory};
    return library;
}

} // namespace

fs::path userDirectory() { return core::GroupLibrary::userFolder("Farbfelder"); }

Listing list(const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    core::GroupLibrary::Listing<SwatchSet> listing = swatchSets().list(directory);
    return {std::move(listing.groups), std::move(listing.skipped)};
}

fs::path write(const SwatchSet& set, const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    return swatchSets().write(set, directory);
}

void deleteSet(const SwatchSet& set, const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    swatchSets().remove(set, directory);
}

} // namespace SwatchSetLibrary
} // namespace tavrin::paint
