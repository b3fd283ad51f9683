#include "Features/Paint/Photoshop/GRDReader.h"

namespace tavrin::paint::GRDReader {
namespace {

double grdNumber(const PSDescriptor& d, std::string_view key, double fallback)
{
    const PSValue* v = d[key];
    return v ? v->doubleValue().value_or(fallback) : fallback;
}

std::optional<std::string> grdString(const PSDescriptor& d, std::string_view key)
{
    const PSValue* v = d[key];
    return v ? v->stringValue() : std::nullopt;
}

const PSDescriptor* gradientObject(const PSDescriptor& element)
{
    if (const PSValue* g = element["Grad"]; g && g->descriptor()) return g->descriptor();
    if (const PSValue* g = element["Grdn"]; g && g->descriptor()) return g->descriptor();
    return nullptr;
}

} // namespace

Result readAll(std::span<const std::uint8_t> data)
{
    if (data.size() < 7) throw PSReadError::notSupported("keine .grd-Datei");
    PSByteReader reader(data);
    if (reader.ascii(4) != "8BGR") throw PSReadError::notSupported("keine .grd-Datei");
    const std::int64_t hi = reader.byte(), lo = reader.byte();
    const std::int64_t version = hi * 256 + lo;
    if (version != 5) throw PSReadError::unsupportedVersion(version);
    const PSDescriptor root = PSDescriptorReader::readVersioned(reader, 0);
    const PSValue* list = root["GrdL"];
    if (!list || !list->list()) throw PSReadError::implausible("keine Verlaufsliste „GrdL“");

    Result result;
    for (const PSValue& element : *list->list()) {
        const PSDescriptor* e = element.descriptor();
        if (!e) continue;
        const PSDescriptor* g = gradientObject(*e);
        if (!g) continue;
        if (grdString(*g, "GrdF") == std::optional<std::string>("ClNs")) {
            ++result.skippedNoiseGradients;
            continue;
        }
        const PSValue* colors = (*g)["Clrs"];
        if (!colors || !colors->list()) continue;
        bool foreground = false, background = false;
        std::vector<GradientColorStop> colorStops;
        for (const PSValue& item : *colors->list()) {
            const PSDescriptor* stop = item.descriptor();
            if (!stop) continue;
            std::optional<core::RGBAColor> color;
            if (const PSValue* c = (*stop)["Clr "]; c && c->descriptor()) color = PSColor::fromDescriptor(*c->descriptor());
            const auto type = grdString(*stop, "Type");
            if (type == std::optional<std::string>("FrgC")) {
                foreground = true;
                if (!color) color = core::RGBAColor::black;
            } else if (type == std::optional<std::string>("BckC")) {
                background = true;
                if (!color) color = core::RGBAColor::white;
            } else if (!color) {
                continue;
            }
            colorStops.emplace_back(grdNumber(*stop, "Lctn", 0) / 4096, grdNumber(*stop, "Mdpn", 50) / 100, *color);
        }
        if (colorStops.empty()) continue;
        std::vector<GradientAlphaStop> alphaStops;
        if (const PSValue* t = (*g)["Trns"]; t && t->list()) {
            for (const PSValue& item : *t->list()) {
                const PSDescriptor* stop = item.descriptor();
                if (!stop) continue;
                alphaStops.emplace_back(grdNumber(*stop, "Lctn", 0) / 4096, grdNumber(*stop, "Mdpn", 50) / 100,
                                        grdNumber(*stop, "Opct", 100) / 100);
            }
        }
        result.gradients.emplace_back(core::Uuid::random(), grdString(*g, "Nm  ").value_or(std::string()),
                                      std::move(colorStops), std::move(alphaStops), foreground, background);
    }
    if (result.gradients.empty() && result.skippedNoiseGradients == 0)
        throw PSReadError::implausible("keine lesbaren Verläufe");
    return result;
}

} // namespace tavrin::paint::GRDReader
