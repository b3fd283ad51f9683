#include "Features/FileIO/Metadata/PhotoMetadata.h"

#include "Features/FileIO/Export/ExportOptions.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

namespace tavrin::fileio {

namespace {

/// Property names of IPTC entries and exiv2's names of the same datasets
/// (record Application2); others keep exiv2's name.
const std::vector<std::pair<std::string, std::string>>& iptcNames()
{
    static const std::vector<std::pair<std::string, std::string>> names{
        {"City", "City"},
        {"SubLocation", "SubLocation"},
        {"Province/State", "ProvinceState"},
        {"Country/PrimaryLocationName", "CountryName"},
        {"Country/PrimaryLocationCode", "CountryCode"},
        {"ContentLocationName", "LocationName"},
        {"ContentLocationCode", "LocationCode"},
        {"Caption/Abstract", "Caption"},
        {"Byline", "Byline"},
        {"BylineTitle", "BylineTitle"},
        {"CopyrightNotice", "Copyright"},
        {"Writer/Editor", "Writer"},
        {"SupplementalCategory", "SuppCategory"},
        {"OriginalTransmissionReference", "TransmissionReference"},
        {"OriginatingProgram", "Program"},
    };
    return names;
}

/// The descriptive tags of the first image directory that the TIFF
/// dictionary carries; structure tags belong to the file's writer.
const std::set<std::string>& tiffDescriptiveTags()
{
    static const std::set<std::string> tags{"DocumentName", "ImageDescription", "Make",     "Model",
                                            "Orientation",  "XResolution",      "YResolution", "ResolutionUnit",
                                            "Software",     "DateTime",         "Artist",   "HostComputer",
                                            "Copyright"};
    return tags;
}

/// Tags of the EXIF directory that point elsewhere or hold a camera's private
/// block; they are never carried over.
bool skippedExifTag(const std::string& name)
{
    return name == "MakerNote" || name == "InteroperabilityTag" || name == "ExifTag" || name == "GPSTag";
}

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

// ------------------------------------------------------------ reading

PlistValue plistOfExifValue(const Exiv2::Value& value)
{
    const Exiv2::TypeId type = value.typeId();
    const long n = value.count();
    switch (type) {
    case Exiv2::asciiString:
    case Exiv2::string:
    case Exiv2::comment: {
        std::string text = value.toString();
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    case Exiv2::undefined: {
        PlistData bytes(std::size_t(value.size()));
        if (!bytes.empty()) value.copy(bytes.data(), Exiv2::bigEndian);
        return bytes;
    }
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: {
        const auto real = [&](long i) -> double {
            if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) return value.toFloat(i);
            const Exiv2::Rational r = value.toRational(i);
            return r.second == 0 ? 0.0 : double(r.first) / double(r.second);
        };
        if (n == 1) return real(0);
        PlistArray items;
        for (long i = 0; i < n; ++i) items.push_back(real(i));
        return items;
    }
    default: {
        if (n == 1) return std::int64_t(value.toLong(0));
        PlistArray items;
        for (long i = 0; i < n; ++i) items.push_back(std::int64_t(value.toLong(i)));
        return items;
    }
    }
}

void addRepeatable(PlistDictionary& d, const std::string& key, PlistValue value)
{
    const auto it = d.find(key);
    if (it == d.end()) {
        d[key] = std::move(value);
    } else if (auto* list = it->second.get<PlistArray>()) {
        list->push_back(std::move(value));
    } else {
        PlistArray pair{std::move(it->second), std::move(value)};
        it->second = std::move(pair);
    }
}

// ------------------------------------------------------------ writing

std::string textOfPlist(const PlistValue& v)
{
    if (auto* s = v.get<std::string>()) return *s;
    if (auto* i = v.get<std::int64_t>()) return std::to_string(*i);
    if (auto* r = v.get<double>()) {
        std::ostringstream out;
        out << *r;
        return out.str();
    }
    return {};
}

/// The value of `v` in the tag's default type as exiv2 reads it from text;
/// none when the forms do not match.
std::unique_ptr<Exiv2::Value> exifValueOf(Exiv2::TypeId type, const PlistValue& v)
{
    auto value = Exiv2::Value::create(type);
    if (type == Exiv2::undefined) {
        if (auto* bytes = v.get<PlistData>()) {
            value->read(bytes->data(), long(bytes->size()), Exiv2::bigEndian);
            return value;
        }
        if (!v.get<std::string>()) return nullptr;
    }
    std::vector<PlistValue> items;
    if (auto* array = v.get<PlistArray>()) items = *array;
    else items.push_back(v);
    std::ostringstream text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PlistValue& item = items[i];
        if (i) text << ' ';
        if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
            double d = 0;
            if (auto* r = item.get<double>()) d = *r;
            else if (auto* k = item.get<std::int64_t>()) d = double(*k);
            else return nullptr;
            if (!std::isfinite(d)) return nullptr;
            const Exiv2::Rational q = Exiv2::floatToRationalCast(float(d));
            // Whole numbers and common fractions keep an exact ratio.
            if (std::fabs(d - std::round(d)) < 1e-9 && std::fabs(d) < 2e9) text << std::llround(d) << "/1";
            else text << q.first << '/' << q.second;
        } else if (type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::comment
                   || type == Exiv2::undefined) {
            if (!item.get<std::string>()) return nullptr;
            text << *item.get<std::string>();
        } else {
            if (auto* k = item.get<std::int64_t>()) text << *k;
            else if (auto* r = item.get<double>()) text << std::llround(*r);
            else return nullptr;
        }
    }
    if (value->read(text.str()) != 0) return nullptr;
    return value;
}

void writeExifEntries(Exiv2::ExifData& exif, const std::string& prefix, const PlistDictionary& d,
                      const std::function<std::string(const std::string&)>& tagName)
{
    for (const auto& [key, v] : d) {
        const std::string tag = tagName(key);
        if (tag.empty()) continue;
        try {
            const Exiv2::ExifKey exifKey(prefix + tag);
            auto value = exifValueOf(exifKey.defaultTypeId(), v);
            if (!value) continue;
            const auto it = exif.findKey(exifKey);
            if (it != exif.end()) exif.erase(it);
            exif.add(exifKey, value.get());
        } catch (const std::exception&) {
            // Not a tag exiv2 knows: left out.
        }
    }
}

} // namespace

PlistDictionary PhotoMetadata::read(const std::filesystem::path& path)
{
    prepareExiv2();
    PlistDictionary exifD, auxD, gpsD, iptcD, tiffD;
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) return {};
        image->readMetadata();
        for (const auto& datum : image->exifData()) {
            const std::string group = datum.groupName(), name = datum.tagName();
            if (name.rfind("0x", 0) == 0) continue;
            if (group == "Image") {
                if (tiffDescriptiveTags().count(name)) tiffD[name] = plistOfExifValue(datum.value());
            } else if (group == "Photo") {
                if (!skippedExifTag(name)) exifD[name] = plistOfExifValue(datum.value());
            } else if (group == "GPSInfo") {
                gpsD[name.rfind("GPS", 0) == 0 ? name.substr(3) : name] = plistOfExifValue(datum.value());
            }
        }
        for (const auto& datum : image->iptcData()) {
            if (datum.recordName() != "Application2") continue;
            std::string key = datum.tagName();
            if (key.rfind("0x", 0) == 0) continue;
            for (const auto& [property, exiv] : iptcNames())
                if (exiv == key) key = property;
            addRepeatable(iptcD, key, datum.toString());
        }
        for (const auto& datum : image->xmpData()) {
            if (datum.groupName() != "aux") continue;
            const std::string name = datum.tagName();
            auxD[name == "Lens" ? "LensModel" : name] = datum.toString();
        }
    } catch (const std::exception&) {
        return {};
    }
    PlistDictionary result;
    const std::pair<const char*, PlistDictionary*> all[] = {
        {"{Exif}", &exifD}, {"{ExifAux}", &auxD}, {"{GPS}", &gpsD}, {"{IPTC}", &iptcD}, {"{TIFF}", &tiffD}};
    for (const auto& [name, d] : all)
        if (!d->empty()) result[name] = std::move(*d);
    return result;
}

bool PhotoMetadata::canWrite(const std::string& utType)
{
    static const std::set<std::string> types{"public.jpeg", "public.png", "public.tiff", "org.webmproject.webp",
                                             "public.jpeg-2000"};
    return types.count(utType) > 0;
}

void PhotoMetadata::write(const std::filesystem::path& path, const PlistDictionary& properties)
{
    prepareExiv2();
    const auto dictionary = [&](const char* name) -> const PlistDictionary* {
        const auto it = properties.find(name);
        return it == properties.end() ? nullptr : it->second.get<PlistDictionary>();
    };
    try {
        auto image = Exiv2::ImageFactory::open(path.string());
        if (!image.get()) throw ExportError::writeFailed(path.filename().string());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        Exiv2::IptcData iptc = image->iptcData();
        Exiv2::XmpData xmp = image->xmpData();
        if (const auto* d = dictionary("{TIFF}"))
            writeExifEntries(exif, "Exif.Image.", *d,
                             [](const std::string& k) { return tiffDescriptiveTags().count(k) ? k : std::string(); });
        if (const auto* d = dictionary("{Exif}"))
            writeExifEntries(exif, "Exif.Photo.", *d,
                             [](const std::string& k) { return skippedExifTag(k) ? std::string() : k; });
        if (const auto* d = dictionary("{GPS}"))
            writeExifEntries(exif, "Exif.GPSInfo.", *d, [](const std::string& k) { return "GPS" + k; });
        const auto orientation = properties.find("Orientation");
        if (orientation != properties.end())
            writeExifEntries(exif, "Exif.Image.", PlistDictionary{{"Orientation", orientation->second}},
                             [](const std::string& k) { return k; });
        if (const auto* d = dictionary("{IPTC}")) {
            for (const auto& [key, v] : *d) {
                std::string name = key;
                for (const auto& [property, exiv] : iptcNames())
                    if (property == key) name = exiv;
                try {
                    const Exiv2::IptcKey iptcKey("Iptc.Application2." + name);
                    std::vector<PlistValue> items;
                    if (auto* array = v.get<PlistArray>()) items = *array;
                    else items.push_back(v);
                    for (auto it = iptc.findKey(iptcKey); it != iptc.end(); it = iptc.findKey(iptcKey)) iptc.erase(it);
                    for (const auto& item : items) {
                        const std::string text = textOfPlist(item);
                        if (text.empty()) continue;
                        auto value = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(iptcKey.tag(), iptcKey.record()));
                        if (value->read(text) != 0) continue;
                        iptc.add(iptcKey, value.get());
                    }
                } catch (const std::exception&) {
                    // Not a dataset exiv2 knows: left out.
                }
            }
        }
        if (const auto* d = dictionary("{ExifAux}")) {
            for (const auto& [key, v] : *d) {
                const std::string text = textOfPlist(v);
                if (text.empty()) continue;
                try {
                    xmp["Xmp.aux." + (key == "LensModel" ? std::string("Lens") : key)] = text;
                } catch (const std::exception&) {
                }
            }
        }
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->setXmpData(xmp);
        image->writeMetadata();
    } catch (const ExportError&) {
        throw;
    } catch (const std::exception&) {
        throw ExportError::writeFailed(path.filename().string());
    }
}

} // namespace tavrin::fileio
