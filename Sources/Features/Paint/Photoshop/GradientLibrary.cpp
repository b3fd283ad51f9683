#include "Features/Paint/Photoshop/GradientLibrary.h"

#include "Core/Painting/GroupLibrary.h"
#include "Core/Support/Json.h"
#include "Core/Support/MainThread.h"

namespace fs = std::filesystem;

namespace tavrin::paint {

void to_json(core::Json& j, const GradientSet& v)
{
    core::Json out = core::Json::object();
    out["id"] = core::uuidString(v.id);
    out["name"] = v.name;
    out["gradients"] = v.gradients;
    out["order"] = v.order;
    j = std::move(out);
}

void from_json(const core::Json& j, GradientSet& v)
{
    GradientSet s;
    const std::optional<core::Uuid> id = core::Uuid::parse(core::json::string(j, "id"));
    if (!id) throw core::DecodingError::dataCorrupted("Attempted to decode UUID from invalid UUID string.");
    s.id = *id;
    s.name = core::json::string(j, "name");
    const core::Json& gradients = core::json::require(j, "gradients");
    if (!gradients.is_array()) throw core::DecodingError::typeMismatch("gradients", "an Array");
    for (const core::Json& g : gradients) s.gradients.push_back(g.get<GradientDefinition>());
    s.order = core::json::int64(j, "order");
    v = std::move(s);
}

namespace GradientLibrary {

namespace {

const core::GroupLibrary::FileLibrary<GradientSet>& gradientSets()
{
    static const core::GroupLibrary::FileLibrary<GradientSet> library{formatVersion, &userDirectory};
    return library;
}

} // namespace

fs::path userDirectory() { return core::GroupLibrary::userFolder("Verlaeufe"); }

Listing list(const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    core::GroupLibrary::Listing<GradientSet> listing = gradientSets().list(directory);
    return {std::move(listing.groups), std::move(listing.skipped)};
}

fs::path write(const GradientSet& set, const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    return gradientSets().write(set, directory);
}

void deleteSet(const GradientSet& set, const std::optional<fs::path>& directory)
{
    core::assertMainThread();
    gradientSets().remove(set, directory);
}

} // namespace GradientLibrary
} // namespace tavrin::paint
