#include "Features/FileIO/PSD/PSDAdjustmentDecoder.h"

#include "Features/FileIO/Actions/ATNReader.h"
#include "Features/FileIO/PSD/PSDKeySets.h"
#include "Features/FileIO/Support/Utf.h"

#include <algorithm>

namespace tavrin::fileio::PSDAdjustmentDecoder {
namespace {

using core::ForeignObject;
using core::ForeignReference;
using core::ForeignValue;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;

std::string num(std::int64_t value) { return std::to_string(value); }

ForeignValue toneChannel(std::int64_t index)
{
    using Form = ForeignReference::Form;
    static const char* const named[] = {"Cmps", "Rd  ", "Grn ", "Bl  "};
    return ForeignValue::reference(
        ForeignReference("Chnl", index >= 0 && index < 4 ? Form::enumerated(named[index]) : Form::index(index)));
}

ForeignObject versionedDescriptor(PSDReader& reader, const std::string& classID, const std::string& what)
{
    if (reader.remaining() < 4) throw PSDError::truncated(what + " Fassung");
    const std::uint32_t version = reader.u32([&] { return what + " Fassung"; });
    if (version != 16) throw Unreadable(what + ": Fassung " + num(version));
    ForeignObject read = ATNDescriptorReader::read(reader, 0);
    read.classID = classID;
    return read;
}

ForeignObject levels(PSDReader& reader)
{
    const std::uint16_t version = reader.u16("levl Fassung");
    if (version != 2) throw Unreadable("levl: Fassung " + num(version));
    std::vector<ForeignValue> records;
    for (int j = 0; j <= 28; ++j) {
        const std::uint16_t inBlack = reader.u16("levl Eingang schwarz");
        const std::uint16_t inWhite = reader.u16("levl Eingang wei\u00DF");
        const std::uint16_t outBlack = reader.u16("levl Ausgang schwarz");
        const std::uint16_t outWhite = reader.u16("levl Ausgang wei\u00DF");
        const std::uint16_t gamma = reader.u16("levl Gamma");
        if (inWhite > 255 || inBlack >= inWhite || outBlack > 255 || outWhite > 255)
            throw Unreadable("levl: Satz " + num(j) + " " + num(inBlack) + "/" + num(inWhite) + "/" + num(outBlack) +
                             "/" + num(outWhite));
        if (gamma < 10 || gamma > 999) throw Unreadable("levl: Gamma " + num(gamma));
        const bool neutral = inBlack == 0 && inWhite == 255 && outBlack == 0 && outWhite == 255 && gamma == 100;
        if (j >= 4 && neutral) continue;
        records.push_back(ForeignValue::object(ForeignObject(
            "LvlA", Entries{{"Chnl", toneChannel(j)},
                            {"Inpt", ForeignValue::list({ForeignValue::integer(inBlack), ForeignValue::integer(inWhite)})},
                            {"Gmm ", ForeignValue::number(gamma / 100.0)},
                            {"Otpt", ForeignValue::list({ForeignValue::integer(outBlack), ForeignValue::integer(outWhite)})}})));
    }
    return ForeignObject("Lvls", Entries{{"Adjs", ForeignValue::list(std::move(records))}});
}

ForeignObject curves(PSDReader& reader)
{
    const std::uint8_t type = reader.u8("curv Typ");
    const std::uint16_t version = reader.u16("curv Fassung");
    const std::uint32_t channels = reader.u32("curv Kan\u00E4le");
    if (type != 0) throw Unreadable("curv: Typ " + num(type));
    if (version != 1) throw Unreadable("curv: Fassung " + num(version));
    std::vector<ForeignValue> curveList;
    for (int i = 0; i < 32; ++i) {
        if (!(channels & (std::uint32_t(1) << i))) continue;
        const std::uint16_t count = reader.u16("curv Punktzahl");
        if (count < 2 || count > 19) throw Unreadable("curv: " + num(count) + " Punkte");
        std::vector<ForeignValue> points;
        std::optional<std::uint16_t> previousInput;
        for (int p = 0; p < count; ++p) {
            const std::uint16_t output = reader.u16("curv Ausgang");
            const std::uint16_t input = reader.u16("curv Eingang");
            if (input > 255 || output > 255 || (previousInput && input <= *previousInput))
                throw Unreadable("curv: Punkt " + num(input) + "/" + num(output));
            previousInput = input;
            points.push_back(ForeignValue::object(
                ForeignObject("Pnt ", Entries{{"Hrzn", ForeignValue::number(input)}, {"Vrtc", ForeignValue::number(output)}})));
        }
        curveList.push_back(ForeignValue::object(
            ForeignObject("CrvA", Entries{{"Chnl", toneChannel(i)}, {"Crv ", ForeignValue::list(std::move(points))}})));
    }
    return ForeignObject("Crvs", Entries{{"Adjs", ForeignValue::list(std::move(curveList))}});
}

ForeignObject legacyBrightness(PSDReader& reader)
{
    const std::int16_t brightness = reader.i16("brit Helligkeit");
    const std::int16_t contrast = reader.i16("brit Kontrast");
    if (brightness < -150 || brightness > 150 || contrast < -100 || contrast > 100)
        throw Unreadable("brit: " + num(brightness) + "/" + num(contrast));
    return ForeignObject("BrgC", Entries{{"Brgh", ForeignValue::integer(brightness)},
                                         {"Cntr", ForeignValue::integer(contrast)},
                                         {"useLegacy", ForeignValue::boolean(true)}});
}

ForeignObject hueSaturation(PSDReader& reader)
{
    const std::uint16_t version = reader.u16("hue2 Fassung");
    if (version != 2) throw Unreadable("hue2: Fassung " + num(version));
    const bool colorize = reader.u8("hue2 F\u00E4rben") != 0;
    reader.skip(1, "hue2 F\u00FCllung");
    const auto value = [&] { return reader.i16("hue2 Wert"); };
    std::int16_t triples[6];
    for (std::int16_t& v : triples) v = value();
    for (const std::int16_t v : triples)
        if (v < -360 || v > 360) throw Unreadable("hue2: Wert " + num(v));
    const std::int16_t* chosen = colorize ? triples : triples + 3;
    std::vector<ForeignValue> adjustments{ForeignValue::object(ForeignObject(
        "Hst2", Entries{{"H   ", ForeignValue::integer(chosen[0])},
                        {"Strt", ForeignValue::integer(chosen[1])},
                        {"Lght", ForeignValue::integer(chosen[2])}}))};
    for (int r = 1; r <= 6; ++r) {
        std::int16_t range[4], hsl[3];
        for (std::int16_t& v : range) v = value();
        for (std::int16_t& v : hsl) v = value();
        for (const std::int16_t v : range)
            if (v < -360 || v > 720) throw Unreadable("hue2: Grenze " + num(v));
        for (const std::int16_t v : hsl)
            if (v < -360 || v > 360) throw Unreadable("hue2: Bereichswert " + num(v));
        if (hsl[0] == 0 && hsl[1] == 0 && hsl[2] == 0) continue;
        adjustments.push_back(ForeignValue::object(ForeignObject(
            "Hst2", Entries{{"LclR", ForeignValue::integer(r)},
                            {"BgnR", ForeignValue::integer(range[0])},
                            {"BgnS", ForeignValue::integer(range[1])},
                            {"EndS", ForeignValue::integer(range[2])},
                            {"EndR", ForeignValue::integer(range[3])},
                            {"H   ", ForeignValue::integer(hsl[0])},
                            {"Strt", ForeignValue::integer(hsl[1])},
                            {"Lght", ForeignValue::integer(hsl[2])}})));
    }
    return ForeignObject("HStr", Entries{{"Clrz", ForeignValue::boolean(colorize)},
                                         {"Adjs", ForeignValue::list(std::move(adjustments))}});
}

ForeignObject photoFilter(PSDReader& reader)
{
    const std::uint16_t version = reader.u16("phfl Fassung");
    if (version != 2) throw Unreadable("phfl: Fassung " + num(version));
    const std::uint16_t space = reader.u16("phfl Farbraum");
    const std::uint16_t lightness = reader.u16("phfl Farbe");
    const std::int16_t a = reader.i16("phfl Farbe");
    const std::int16_t b = reader.i16("phfl Farbe");
    reader.skip(2, "phfl Farbe");
    if (space != 7) throw Unreadable("phfl: Farbraum " + num(space));
    if (lightness > 10000) throw Unreadable("phfl: L " + num(lightness));
    const std::uint32_t density = reader.u32("phfl Dichte");
    if (density > 100) throw Unreadable("phfl: Dichte " + num(density));
    const bool preserve = reader.u8("phfl Luminanz") != 0;
    return ForeignObject(
        "photoFilter",
        Entries{{"Clr ", ForeignValue::object(ForeignObject("LbCl", Entries{{"Lmnc", ForeignValue::number(lightness / 100.0)},
                                                                            {"A   ", ForeignValue::number(a / 100.0)},
                                                                            {"B   ", ForeignValue::number(b / 100.0)}}))},
                {"Dnst", ForeignValue::integer(density)},
                {"PrsL", ForeignValue::boolean(preserve)}});
}

ForeignObject gradientMap(PSDReader& reader)
{
    const std::uint16_t version = reader.u16("grdm Fassung");
    if (version != 1) throw Unreadable("grdm: Fassung " + num(version));
    const bool reversed = reader.u8("grdm umgekehrt") != 0;
    const bool dithered = reader.u8("grdm gerastert") != 0;
    const std::uint32_t nameLength = reader.u32("grdm Namensl\u00E4nge");
    if (std::int64_t(nameLength) > reader.remaining() / 2) throw Unreadable("grdm: Namensl\u00E4nge " + num(nameLength));
    std::u16string units;
    units.reserve(nameLength);
    for (std::uint32_t i = 0; i < nameLength; ++i) units.push_back(char16_t(reader.u16("grdm Name")));
    while (!units.empty() && units.back() == 0) units.pop_back();
    const std::string name =
        ATNText::cleaned(Utf::fromUtf16(units));

    const std::uint16_t colorCount = reader.u16("grdm Farbstopps");
    if (colorCount < 2 || colorCount > 32) throw Unreadable("grdm: " + num(colorCount) + " Farbstopps");
    std::vector<ForeignValue> colorStops;
    for (int i = 0; i < colorCount; ++i) {
        const std::uint32_t location = reader.u32("grdm Ort");
        const std::uint32_t midpoint = reader.u32("grdm Mitte");
        const std::uint16_t mode = reader.u16("grdm Farbmodus");
        std::uint16_t components[4];
        for (std::uint16_t& c : components) c = reader.u16("grdm Farbe");
        reader.skip(2, "grdm F\u00FCllung");
        if (mode != 0) throw Unreadable("grdm: Farbmodus " + num(mode));
        if (location > 4096 || midpoint > 100)
            throw Unreadable("grdm: Ort " + num(location) + " / Mitte " + num(midpoint));
        colorStops.push_back(ForeignValue::object(ForeignObject(
            "Clrt", Entries{{"Clr ", ForeignValue::object(ForeignObject(
                                         "RGBC", Entries{{"Rd  ", ForeignValue::number(components[0] / 257.0)},
                                                         {"Grn ", ForeignValue::number(components[1] / 257.0)},
                                                         {"Bl  ", ForeignValue::number(components[2] / 257.0)}}))},
                            {"Type", ForeignValue::enumeration("Clry", "UsrS")},
                            {"Lctn", ForeignValue::integer(location)},
                            {"Mdpn", ForeignValue::integer(midpoint)}})));
    }

    const std::uint16_t opacityCount = reader.u16("grdm Deckkraftstopps");
    if (opacityCount > 32) throw Unreadable("grdm: " + num(opacityCount) + " Deckkraftstopps");
    std::vector<ForeignValue> opacityStops;
    for (int i = 0; i < opacityCount; ++i) {
        const std::uint32_t location = reader.u32("grdm Ort");
        const std::uint32_t midpoint = reader.u32("grdm Mitte");
        const std::uint16_t opacity = reader.u16("grdm Deckkraft");
        if (location > 4096 || midpoint > 100 || opacity > 255) throw Unreadable("grdm: Deckkraftstopp " + num(opacity));
        opacityStops.push_back(ForeignValue::object(ForeignObject(
            "TrnS", Entries{{"Opct", ForeignValue::measure({core::ForeignUnit::of(core::ForeignUnit::Kind::percent),
                                                            opacity / 255.0 * 100.0})},
                            {"Lctn", ForeignValue::integer(location)},
                            {"Mdpn", ForeignValue::integer(midpoint)}})));
    }

    const std::uint16_t expansion = reader.u16("grdm Erweiterung");
    const std::uint16_t smoothness = reader.u16("grdm Gl\u00E4ttung");
    reader.u16("grdm L\u00E4nge");
    const std::uint16_t mode = reader.u16("grdm Modus");
    if (expansion != 2 || mode != 0) throw Unreadable("grdm: Erweiterung " + num(expansion) + " / Modus " + num(mode));
    if (smoothness > 4096) throw Unreadable("grdm: Gl\u00E4ttung " + num(smoothness));

    return ForeignObject(
        "GdMp", Entries{{"Grad", ForeignValue::object(ForeignObject(
                                     "Grdn", Entries{{"Nm  ", ForeignValue::text(name)},
                                                     {"GrdF", ForeignValue::enumeration("GrdF", "CstS")},
                                                     {"Intr", ForeignValue::number(smoothness)},
                                                     {"Clrs", ForeignValue::list(std::move(colorStops))},
                                                     {"Trns", ForeignValue::list(std::move(opacityStops))}}))},
                        {"Rvrs", ForeignValue::boolean(reversed)},
                        {"Dthr", ForeignValue::boolean(dithered)}});
}

ForeignObject singleValue(PSDReader& reader, const std::string& classID, const std::string& key, int low, int high)
{
    const std::uint16_t value = reader.u16([&] { return classID + " Wert"; });
    if (value < low || value > high) throw Unreadable(classID + ": Wert " + num(value));
    return ForeignObject(classID, Entries{{key, ForeignValue::integer(value)}});
}

} // namespace

Unreadable::Unreadable(std::string reason)
    : std::runtime_error("PSD-Einstellungsblock unlesbar: " + reason), reason_(std::move(reason))
{
}

const std::map<std::string, std::string, std::less<>>& classIDs()
{
    static const std::map<std::string, std::string, std::less<>> table{
        {"levl", "Lvls"}, {"curv", "Crvs"}, {"brit", "BrgC"},        {"hue2", "HStr"}, {"hue ", "HStr"}, {"phfl", "photoFilter"},
        {"grdm", "GdMp"}, {"nvrt", "Invr"}, {"thrs", "Thrs"},        {"post", "Pstr"}, {"blwh", "BanW"}, {"vibA", "vibrance"}};
    return table;
}

std::vector<std::string> primaryKeys(const std::set<std::string>& keys)
{
    // A std::set of UTF-8 texts is already in code-point order.
    std::vector<std::string> primary;
    for (const std::string& key : keys)
        if (key != "CgEd" && PSDLayerBuilder::adjustmentKeys().contains(key)) primary.push_back(key);
    return primary;
}

std::optional<std::string> classID(const std::set<std::string>& keys)
{
    const std::vector<std::string> primary = primaryKeys(keys);
    if (primary.empty()) return keys.contains("CgEd") ? std::optional<std::string>("BrgC") : std::nullopt;
    for (const std::string& key : primary)
        if (const auto found = classIDs().find(key); found != classIDs().end()) return found->second;
    return std::nullopt;
}

Decoded decode(const std::map<std::string, PSDByteRange>& blocks, std::span<const std::uint8_t> raw)
{
    std::set<std::string> keys;
    for (const auto& [key, range] : blocks) keys.insert(key);
    const std::vector<std::string> primary = primaryKeys(keys);
    if (primary.size() > 1) {
        std::string list = "[";
        for (std::size_t i = 0; i < primary.size(); ++i) list += (i ? ", \"" : "\"") + primary[i] + "\"";
        throw Unreadable("mehrere Einstellungsbl\u00F6cke " + list + "]");
    }
    if (primary.empty()) throw Unreadable("CgEd ohne brit");
    const std::string& k = primary.front();
    const auto classEntry = classIDs().find(k);
    if (classEntry == classIDs().end()) throw Unreadable(k + " wird nicht zugeordnet");

    const auto readerFor = [&](const std::string& key) {
        const auto found = blocks.find(key);
        const auto count = std::int64_t(raw.data() ? raw.size() : 0);
        if (found == blocks.end() || found->second.first < 0 || found->second.second > count ||
            found->second.first > found->second.second)
            throw Unreadable(key + ": Bereich fehlt");
        return PSDReader(raw, found->second.first, found->second.second);
    };

    ForeignObject descriptor;
    try {
        if (k == "brit") {
            if (blocks.contains("CgEd")) {
                PSDReader reader = readerFor("CgEd");
                descriptor = versionedDescriptor(reader, "BrgC", "CgEd");
            } else {
                PSDReader reader = readerFor(k);
                descriptor = legacyBrightness(reader);
            }
        } else if (k == "nvrt") {
            descriptor = ForeignObject("Invr", {});
        } else if (k == "hue ") {
            throw Unreadable(k + ": Aufbau nicht belegt");
        } else {
            PSDReader reader = readerFor(k);
            if (k == "levl") descriptor = levels(reader);
            else if (k == "curv") descriptor = curves(reader);
            else if (k == "hue2") descriptor = hueSaturation(reader);
            else if (k == "phfl") descriptor = photoFilter(reader);
            else if (k == "grdm") descriptor = gradientMap(reader);
            else if (k == "thrs") descriptor = singleValue(reader, "Thrs", "Lvl ", 1, 255);
            else if (k == "post") descriptor = singleValue(reader, "Pstr", "Lvls", 2, 255);
            else descriptor = versionedDescriptor(reader, classEntry->second, k);  // "blwh", "vibA"
        }
    } catch (const Unreadable&) {
        throw;
    } catch (const std::exception& error) {
        throw Unreadable(k + ": " + error.what());
    }
    return Decoded{k, classEntry->second, std::move(descriptor)};
}

} // namespace tavrin::fileio::PSDAdjustmentDecoder
