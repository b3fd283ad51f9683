#include "Features/Effects/Import/ColorLookupTranslation.h"

#include "Features/Effects/Adjustments/ColorLookupDeviceLink.h"
#include "Features/Effects/Adjustments/ColorLookupReader.h"
#include "Features/Effects/Import/Internal/ForeignText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace tavrin::effects::EffectsActionMappings {

namespace {

using core::ForeignObject;
using core::ForeignValue;

std::string_view lookupBytes(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string lookupTrimmedBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

ForeignRefusal colorLookupDamaged(const std::string& detail)
{
    return ForeignRefusal(foreigntext::text("effects.foreign.colorLookupDamaged",
                                            "The lookup table in this step could not be read (%@) – the step is "
                                            "skipped instead of applying half a table.",
                                            {detail}));
}

} // namespace

std::string colorLookupFileName(const std::string& name)
{
    std::string last;
    std::string piece;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!piece.empty()) last = std::move(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) last = std::move(piece);
    return last.empty() ? name : last;
}

bool depthIsWitnessed(const std::vector<std::uint8_t>* deviceLink, const ColorLookupTable& table)
{
    if (!deviceLink) return false;
    const auto linked = ColorLookupDeviceLink::table(lookupBytes(*deviceLink));
    if (!linked || linked->size() != table.size()) return false;
    const auto& a = linked->samples();
    const auto& b = table.samples();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::abs(a[i] - b[i]) <= 0.0019607844f)) return false;
    return true;
}

std::string Reasons::colorLookupOutOfRange(double low, double high, double steps)
{
    return foreigntext::text("effects.foreign.colorLookupOutOfRange",
                             "This 3D lookup table contains values outside 0 … 1 (%1$.3f to %2$.3f). Tavrin limits "
                             "them at the table points already, so colors in between differ by up to %3$.1f of 255 "
                             "steps.",
                             {low, high, steps});
}

std::string Reasons::colorLookupLattice(std::int64_t size, std::int64_t lattice, double steps)
{
    return foreigntext::text("effects.foreign.colorLookupLattice",
                             "This 3D lookup table has %1$lld points per axis. Tavrin computes colors on a grid of "
                             "%2$lld, which %1$lld does not divide evenly, so the table is resampled: measured at the "
                             "grid cell centers the colors differ by up to %3$.1f of 255 steps.",
                             {static_cast<long long>(size), static_cast<long long>(lattice), steps});
}

ForeignReading<ColorLookupParameters> colorLookupParameters(const core::ForeignObject& object)
{
    if (const ForeignValue* type = object["lookupType"]; type && type->kind() == ForeignValue::Kind::enumeration) {
        const std::string kind = lookupTrimmedBlanks(type->stringValue().value_or(""));
        if (kind != "3DLUT")
            throw ForeignRefusal(foreigntext::text("effects.foreign.colorLookupSource",
                                                   "This step’s Color Lookup uses “%@” (an ICC colour path), not a "
                                                   "3D lookup table. Tavrin does not rebuild that – the step is "
                                                   "skipped.",
                                                   {kind}));
    }
    const std::string name = object.text("LUT3DFileName").value_or(object.text("Nm  ").value_or(""));
    const std::string fileName = colorLookupFileName(name);
    const auto dot = fileName.rfind('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });

    const ForeignValue* dataValue = object["LUT3DFileData"];
    const std::vector<std::uint8_t>* data = dataValue ? dataValue->dataValue() : nullptr;
    if (!data || data->empty()) {
        if (!base.empty() && !extension.empty())
            throw ForeignRefusal(foreigntext::text(
                "effects.foreign.colorLookupPresetWithFormat2",
                "This step loads the Photoshop 3D lookup table “%1$@” (%2$@) by name only – the action does not "
                "carry the table itself, and it is one of the presets that ship with Photoshop. The step is skipped, "
                "because inventing that table would be inventing colors.",
                {base, "." + extension}));
        if (!base.empty())
            throw ForeignRefusal(foreigntext::text("effects.foreign.colorLookupPreset2",
                                                   "This step loads the Photoshop 3D lookup table “%@” by name only "
                                                   "– the action does not carry the table itself. The step is "
                                                   "skipped, because inventing that table would be inventing colors.",
                                                   {base}));
        throw ForeignRefusal(foreigntext::text("effects.foreign.colorLookupWithoutData",
                                               "This step sets a color lookup table but carries neither its name nor "
                                               "its data – there is nothing to load, so the step is skipped."));
    }

    auto read = ColorLookupReader::read(lookupBytes(*data));
    if (const auto* failure = std::get_if<ColorLookupReader::Failure>(&read)) {
        if (failure->kind == ColorLookupReader::Failure::Kind::damaged) throw colorLookupDamaged(failure->detail);
        throw ForeignRefusal(foreigntext::text("effects.foreign.colorLookupUnknownFormat",
                                               "This step carries %lld bytes of lookup-table data in a format that is "
                                               "none of .3dl, .cube or .look – the step is skipped instead of "
                                               "guessing what the numbers mean.",
                                               {static_cast<long long>(data->size())}));
    }
    const ColorLookupTable& table = std::get<ColorLookupTable>(read);
    // A table whose samples are not all numbers has no defined colours in
    // between and no smallest or largest value: it is refused as damaged.
    const auto& samples = table.samples();
    if (!std::all_of(samples.begin(), samples.end(), [](float v) { return std::isfinite(v); }))
        throw colorLookupDamaged("NaN");

    ForeignReading<ColorLookupParameters> result;
    if (table.depthWasInferred) {
        const ForeignValue* profile = object["profile"];
        if (!depthIsWitnessed(profile ? profile->dataValue() : nullptr, table))
            result.reasons.push_back(foreigntext::text(
                "effects.foreign.colorLookupInferredDepth",
                "This lookup table does not state the bit depth of its values (no Mesh line); it was inferred from "
                "the largest value. A dark table can come out too bright."));
    }
    if (table.gridWasAssumedUniform)
        foreigntext::addReason(result.reasons,
                               foreigntext::text("effects.foreign.colorLookupUnevenGrid",
                                                 "This lookup table sets its input positions unevenly (Photoshop "
                                                 "writes e.g. … 448 512 575 …); Tavrin reads them as evenly spaced. "
                                                 "The values are right, their place on the input axis is not – how "
                                                 "much that shifts the result is not measured."));
    if (!table.fitsAppLattice()) {
        const double deviation = table.latticeDeviation();
        if (deviation > 0.5) {
            const std::int64_t size = table.size();
            const std::int64_t lattice = table.appLattice();
            if (size < 2 || lattice < 2 || (lattice - 1) % (size - 1) != 0) {
                foreigntext::addReason(result.reasons, Reasons::colorLookupLattice(size, lattice, deviation));
            } else {
                double low = 0, high = 1;
                if (!samples.empty()) {
                    const auto [mn, mx] = std::minmax_element(samples.begin(), samples.end());
                    low = *mn;
                    high = *mx;
                }
                foreigntext::addReason(result.reasons, Reasons::colorLookupOutOfRange(low, high, deviation));
            }
        }
    }
    result.parameters.tableName = base;
    result.parameters.size = table.size();
    result.parameters.samples = table.encoded();
    return result;
}

} // namespace tavrin::effects::EffectsActionMappings
