#include "Features/Layers/Actions/ForeignPatternReference.h"

#include "Features/Layers/Actions/LayersMappingSupport.h"
#include "Features/Layers/LayersStrings.h"

#include "Core/Extensibility/ForeignDescriptor.h"

namespace tavrin::layers::ForeignPatternReference {
namespace {

std::optional<Reading> patternOfEffect(const core::ForeignObject& properties, const std::string& effectKey)
{
    if (const std::optional<Reading> direct = read(properties.object(effectKey))) return direct;
    if (const core::ForeignObject* effects = properties.object("Lefx")) return read(effects->object(effectKey));
    return std::nullopt;
}

} // namespace

std::optional<Reading> read(const core::ForeignObject* object)
{
    const core::ForeignObject* pattern = object ? object->object("Ptrn") : nullptr;
    if (!pattern) return std::nullopt;
    Reading reading;
    if (const core::ForeignValue* name = (*pattern)["Nm  "]; name && name->kind() == core::ForeignValue::Kind::text)
        reading.name = name->stringValue().value_or("");
    reading.identifier = LayersActionMappings::support::trimmed(pattern->text("Idnt").value_or(""));
    if (reading.name.empty() && reading.identifier.empty()) return std::nullopt;
    return reading;
}

std::optional<Reading> inPatternOverlay(const core::ForeignObject& properties)
{
    return patternOfEffect(properties, "patternFill");
}

std::optional<Reading> inStyleTexture(const core::ForeignObject& properties)
{
    return patternOfEffect(properties, "ebbl");
}

std::string sentence(const Reading& reading, const core::PatternLibrary::Listing& library)
{
    namespace Library = core::PatternLibrary;
    using Kind = Library::Match::Kind;
    const Library::Match match = Library::find(reading.identifier, reading.name, library);
    const std::string entryName = match.resource() ? Library::displayName(match.resource()->name) : std::string();
    switch (match.kind()) {
    case Kind::byIdentifier:
        return LayersStrings::s("layers.foreign.pattern.found", "The pattern “%@” is in the pattern library.",
                                {entryName});
    case Kind::byName:
        if (reading.identifier.empty())
            return LayersStrings::s("layers.foreign.pattern.byNameWithoutIdentifier",
                                    "The step names the pattern “%@” but no identifier; an entry of that name is in "
                                    "the pattern library, and whether it is the same pattern cannot be established "
                                    "from the file.",
                                    {entryName});
        if (!match.resource()->photoshopID.empty())
            return LayersStrings::s("layers.foreign.pattern.byName",
                                    "Only the name of the pattern “%@” matches an entry in the pattern library – its "
                                    "identifier is a different one, so it can be a different pattern.",
                                    {entryName});
        return LayersStrings::s("layers.foreign.pattern.entryWithoutIdentifier",
                                "Only the name of the pattern “%@” matches an entry in the pattern library; that entry "
                                "carries no Photoshop identifier at all, so whether it is the same pattern cannot be "
                                "established.",
                                {entryName});
    case Kind::byNameAmbiguous:
        return LayersStrings::s("layers.foreign.pattern.byNameAmbiguous",
                                "The pattern library holds %lld patterns called “%@”. Only the name matches, and which "
                                "of them is used depends on the order of the sets – it can be a different pattern.",
                                {match.count(), entryName});
    case Kind::notFound: break;
    }
    std::string shown = Library::displayName(reading.name);
    if (shown.empty()) shown = LayersStrings::s("layers.foreign.style.patternUnnamed", "unnamed");
    if (library.groups.empty() && library.skipped.empty())
        return LayersStrings::s("layers.foreign.pattern.libraryEmpty",
                                "The pattern “%@” is not in the pattern library – no pattern set has been imported yet.",
                                {shown});
    return LayersStrings::s("layers.foreign.pattern.missing", "The pattern “%@” is not in the pattern library.",
                            {shown});
}

} // namespace tavrin::layers::ForeignPatternReference
