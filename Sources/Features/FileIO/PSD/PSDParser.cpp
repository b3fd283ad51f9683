#include "Features/FileIO/PSD/PSDParser.h"

#include "Features/FileIO/PSD/MacRoman.h"
#include "Features/FileIO/PSD/PSDKeySets.h"
#include "Features/FileIO/Support/Utf.h"

#include <algorithm>

namespace tavrin::fileio::PSDParser {
namespace {

constexpr std::int64_t kPositionLimit = 1'200'000;

std::string layerLabel(int index) { return "layer " + std::to_string(index); }

/// Whether the bytes form valid UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) { ++i; continue; }
        if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; }
        else return false;
        if (i + std::size_t(extra) >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const std::uint8_t c = bytes[i + std::size_t(k)];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::string decodeName(std::span<const std::uint8_t> bytes)
{
    const bool high = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; });
    if (high && isValidUtf8(bytes)) return std::string(bytes.begin(), bytes.end());
    // Every byte has a Mac OS Roman character, so this never fails.
    return MacRoman::decode(bytes);
}

/// The checks shared by layer and mask rectangles, in their fixed order.
void checkRect(const PSDRect& rect, bool psb, const std::string& label)
{
    if (rect.bottom < rect.top || rect.right < rect.left) throw PSDError::invalid(label + " rect");
    const std::int64_t sizeLimit = psb ? 1'200'000 : 120'000;
    if (rect.width() > sizeLimit || rect.height() > sizeLimit) throw PSDError::invalid(label + " size");
    for (std::int64_t v : {rect.top, rect.left, rect.bottom, rect.right})
        if (v < -kPositionLimit || v > kPositionLimit) throw PSDError::invalid(label + " position");
}

void layerBlock(const std::string& key, PSDReader& body, PSDLayerRecord& record)
{
    record.blockKeys.insert(key);
    if (PSDLayerBuilder::adjustmentKeys().contains(key)) record.adjustmentBlocks[key] = {body.offset(), body.end()};
    if (key == "luni") {
        const std::uint32_t count = body.u32("luni count");
        if (std::uint64_t(body.remaining() / 2) < count) throw PSDError::truncated("luni");
        std::u16string units;
        units.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) units.push_back(char16_t(body.u16("luni")));
        while (!units.empty() && units.back() == 0) units.pop_back();
        record.unicodeName = Utf::fromUtf16(units);
    } else if (key == "lsct" || key == "lsdk") {
        const std::uint32_t type = body.u32("section type");
        record.sectionType = type > 3 ? PSDSectionType::other : PSDSectionType(type);
        // The type, a signature and a blend key fill 12 bytes; anything shorter has no key.
        if (body.end() - (body.offset() - 4) >= 12) {
            if (body.fourCC("section signature") == "8BIM") record.sectionBlendKey = body.fourCC("section blend key");
        }
    } else if (key == "iOpa") {
        record.fillOpacity = body.u8("fill opacity");
    } else if (key == "lspf") {
        record.protection = body.u32("protection");
    }
}

} // namespace

const std::set<std::string>& wideKeys()
{
    static const std::set<std::string> keys{"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                            "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    return keys;
}

PSDFile parse(std::span<const std::uint8_t> bytes)
{
    PSDReader reader(bytes);
    PSDFile file;
    if (reader.fourCC("signature") != "8BPS") throw PSDError::invalidSignature("8BPS");
    const std::uint16_t version = reader.u16("version");
    if (version != 1 && version != 2) throw PSDError::unsupportedVersion(version);
    const bool psb = version == 2;
    reader.skip(6, "reserved");
    const std::uint16_t channels = reader.u16("channels");
    const std::uint32_t height = reader.u32("height");
    const std::uint32_t width = reader.u32("width");
    const std::uint16_t depth = reader.u16("depth");
    const std::uint16_t colorMode = reader.u16("color mode");
    if (channels < 1 || channels > 56) throw PSDError::invalid("channels " + std::to_string(channels));
    const std::uint32_t limit = psb ? 300'000 : 30'000;
    if (width < 1 || width > limit || height < 1 || height > limit)
        throw PSDError::invalid("size " + std::to_string(width) + "x" + std::to_string(height));
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) throw PSDError::invalid("depth " + std::to_string(depth));
    file.version = version;
    file.channelCount = channels;
    file.width = width;
    file.height = height;
    file.depth = depth;
    file.colorMode = colorMode;

    const std::uint32_t colorData = reader.u32("color mode data length");
    reader.skip(colorData, "color mode data");

    const std::uint32_t resources = reader.u32("image resources length");
    parseResources(reader.slice(resources, "image resources"), file);

    const std::int64_t layerAndMask = reader.length(psb, "layer and mask length");
    if (layerAndMask == 0) return file;
    parseLayerAndMask(reader.slice(layerAndMask, "layer and mask section"), psb, depth, file);
    return file;
}

void parseResources(PSDReader reader, PSDFile& file)
{
    static const std::set<std::string> signatures{"8BIM", "MeSa", "AgHg", "PHUT", "DCSR"};
    while (reader.remaining() >= 12) {
        if (!signatures.contains(reader.fourCC("resource signature"))) return;
        const std::uint16_t id = reader.u16("resource id");
        const std::uint8_t nameLength = reader.u8("resource name");
        reader.skip(nameLength + (nameLength % 2 == 0 ? 1 : 0), "resource name");
        const std::uint32_t size = reader.u32("resource size");
        if (std::int64_t(size) > reader.remaining()) throw PSDError::truncated("resource " + std::to_string(id));
        PSDReader data = reader.slice(size, "resource");
        if (size % 2 == 1 && reader.remaining() > 0) reader.skip(1, "resource padding");
        if (id == 1005 && size >= 8) {
            const double value = double(data.u32("hRes")) / 65536.0;
            const std::uint16_t unit = data.u16("hResUnit");
            if (value > 0) file.resolution = unit == 2 ? value * 2.54 : value;
        } else if (id == 1039) {
            file.iccProfile = data.take(size, "icc");
        }
    }
}

void parseLayerAndMask(PSDReader reader, bool psb, int, PSDFile& file)
{
    const std::int64_t infoLength = reader.length(psb, "layer info length");
    if (infoLength != 0) {
        file.layers = parseLayerInfo(reader.slice(infoLength, "layer info"), psb);
        file.layerSource = "layerInfo";
    }
    if (reader.remaining() < 4) return;
    const std::uint32_t global = reader.u32("global mask");
    reader.skip(std::min<std::int64_t>(global, reader.remaining()), "global mask");
    forEachTaggedBlock(reader, psb, 4, [&](const std::string& key, PSDReader& body) {
        if (file.layers.empty() && (key == "Lr16" || key == "Lr32")) {
            file.layers = parseLayerInfo(body, psb);
            file.layerSource = key;
        }
    });
}

std::vector<PSDLayerRecord> parseLayerInfo(PSDReader reader, bool psb)
{
    std::vector<PSDLayerRecord> records;
    if (reader.remaining() < 2) return records;
    const int count = std::abs(int(reader.i16("layer count")));
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) records.push_back(parseLayerRecord(reader, psb, i));
    for (std::size_t i = 0; i < records.size(); ++i)
        for (PSDChannel& channel : records[i].channels) {
            const std::int64_t start = reader.offset();
            reader.skip(channel.length, [i] { return "channel data layer " + std::to_string(i); });
            channel.dataRange = {start, start + channel.length};
        }
    return records;
}

PSDLayerRecord parseLayerRecord(PSDReader& reader, bool psb, int index)
{
    const std::string label = layerLabel(index);
    PSDLayerRecord record;
    record.rect.top = reader.i32("layer top");
    record.rect.left = reader.i32("layer left");
    record.rect.bottom = reader.i32("layer bottom");
    record.rect.right = reader.i32("layer right");
    checkRect(record.rect, psb, label);
    const std::uint16_t channels = reader.u16("channel count");
    if (channels > 56) throw PSDError::invalid(label + " channels " + std::to_string(channels));
    record.channels.reserve(channels);
    for (int c = 0; c < channels; ++c) {
        PSDChannel channel;
        channel.id = reader.i16("channel id");
        channel.length = reader.length(psb, "channel length");
        record.channels.push_back(channel);
    }
    if (reader.fourCC("blend signature") != "8BIM") throw PSDError::invalidSignature(label + " blend");
    record.blendKey = reader.fourCC("blend key");
    record.opacity = reader.u8("opacity");
    record.clipping = reader.u8("clipping");
    record.flags = reader.u8("flags");
    reader.skip(1, "filler");
    const std::uint32_t extraLength = reader.u32("extra length");
    PSDReader extra = reader.slice(extraLength, [&] { return label + " extra"; });

    const std::uint32_t maskLength = extra.u32("mask length");
    PSDReader maskData = extra.slice(maskLength, "mask data");
    if (maskLength != 0) record.mask = parseMask(maskData, maskLength, psb);
    const std::uint32_t ranges = extra.u32("blending ranges length");
    extra.skip(ranges, "blending ranges");
    const std::uint8_t nameLength = extra.u8("name length");
    const std::int64_t nameStart = extra.offset();
    extra.skip(nameLength, "name");
    const std::span<const std::uint8_t> nameBytes = extra.bytes().subspan(std::size_t(nameStart), nameLength);
    extra.skip(std::min<std::int64_t>(3 - nameLength % 4, extra.remaining()), "name padding");
    forEachTaggedBlock(extra, psb, 1, [&](const std::string& key, PSDReader& body) { layerBlock(key, body, record); });
    record.pascalName = decodeName(nameBytes);
    return record;
}

PSDMask parseMask(PSDReader reader, std::int64_t length, bool psb)
{
    PSDMask mask;
    mask.rect.top = reader.i32("mask top");
    mask.rect.left = reader.i32("mask left");
    mask.rect.bottom = reader.i32("mask bottom");
    mask.rect.right = reader.i32("mask right");
    checkRect(mask.rect, psb, "mask");
    mask.defaultColor = reader.u8("mask default color");
    mask.flags = reader.u8("mask flags");
    if (length >= 36) {
        mask.realFlags = reader.u8("real flags");
        mask.realDefaultColor = reader.u8("real default");
        PSDRect real;
        real.top = reader.i32("real top");
        real.left = reader.i32("real left");
        real.bottom = reader.i32("real bottom");
        real.right = reader.i32("real right");
        if (real.bottom >= real.top && real.right >= real.left) {
            const std::int64_t sizeLimit = psb ? 1'200'000 : 120'000;
            if (real.width() > sizeLimit || real.height() > sizeLimit) throw PSDError::invalid("real mask size");
            for (std::int64_t v : {real.top, real.left, real.bottom, real.right})
                if (v < -kPositionLimit || v > kPositionLimit) throw PSDError::invalid("real mask position");
            mask.realRect = real;
        }
    }
    if ((mask.flags & 16) && reader.remaining() >= 1) {
        const std::uint8_t parameters = reader.u8("mask parameters");
        if (parameters & 1) mask.density = reader.u8("user mask density");
        if (parameters & 2) mask.feather = reader.f64("user mask feather");
        if (parameters & 4) reader.skip(1, "vector mask density");
        if (parameters & 8) (void)reader.f64("vector mask feather");
    }
    return mask;
}

void forEachTaggedBlock(PSDReader& reader, bool psb, int alignment,
                        const std::function<void(const std::string&, PSDReader&)>& action)
{
    const auto isSignature = [&](std::int64_t at) {
        const std::optional<std::string> code = reader.peekFourCC(at);
        return code && (*code == "8BIM" || *code == "8B64");
    };
    while (reader.remaining() >= 12) {
        if (!isSignature(reader.offset())) {
            std::optional<std::int64_t> found;
            for (std::int64_t step = 1; step <= 3 && !found; ++step)
                if (isSignature(reader.offset() + step)) found = reader.offset() + step;
            if (!found || reader.end() - *found < 12) return;
            reader.seek(*found, "block signature");
        }
        (void)reader.fourCC("block signature");
        const std::string key = reader.fourCC("block key");
        const auto lengthLabel = [&key] { return "block " + key + " length"; };
        const std::int64_t length =
            psb && wideKeys().contains(key) ? reader.length(true, lengthLabel) : std::int64_t(reader.u32(lengthLabel));
        PSDReader body = reader.slice(length, [&key] { return "block " + key; });
        action(key, body);
        if (alignment > 1) {
            const std::int64_t pad = (alignment - length % alignment) % alignment;
            if (pad >= 1 && reader.remaining() >= pad) {
                const std::optional<std::string> next = reader.peekFourCC();
                const bool signatureHere = next && (*next == "8BIM" || *next == "8B64");
                if (!signatureHere) reader.skip(pad, "block padding");
            }
        }
    }
}

} // namespace tavrin::fileio::PSDParser
