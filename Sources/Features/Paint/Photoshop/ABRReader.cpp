#include "Features/Paint/Photoshop/ABRReader.h"

#include <algorithm>

namespace tavrin::paint {

std::unordered_map<std::string, const ABRSample*> ABRContents::samplesByGUID() const
{
    std::unordered_map<std::string, const ABRSample*> map;
    for (const auto& s : samples)
        if (!s.guid.empty()) map[s.guid] = &s;
    return map;
}

namespace ABRReader {
namespace {

constexpr std::int64_t maxLegacyCount = 200000;
constexpr std::int64_t maxSamples = 200000;
constexpr std::int64_t maxTipSide = 8192;

/// Decodes one image into coverage, or counts it; `end` bounds the image data.
/// Answers the sample's coverage, or nothing when it was skipped or failed.
std::optional<ABRSample> decodeTip(PSByteReader& reader, std::int64_t top, std::int64_t left, std::int64_t bottom,
                                   std::int64_t right, std::int64_t depth, std::int64_t compression, std::int64_t end,
                                   std::int64_t budget, ABRContents& contents)
{
    const std::int64_t width = right - left, height = bottom - top;
    const bool sized = width >= 1 && width <= maxTipSide && height >= 1 && height <= maxTipSide;
    const bool deep = depth == 8 || depth == 16;
    const std::int64_t cost = sized && deep ? width * height * depth / 8 : 0;
    if (contents.coverageBytes + cost > budget) {
        ++contents.overBudgetSamples;
        return std::nullopt;
    }
    if (!sized || !deep || (compression != 0 && compression != 1)) {
        ++contents.failedSamples;
        return std::nullopt;
    }
    ABRSample sample;
    sample.width = width;
    sample.height = height;
    try {
        const std::int64_t rowBytes = width * depth / 8;
        std::vector<std::uint8_t> plane;
        if (compression == 0) {
            plane = PSPackBits::readRaw(reader, rowBytes, height, end);
        } else {
            auto decoded = PSPackBits::decodeImage(reader, rowBytes, height, end);
            plane = std::move(decoded.pixels);
            sample.wasClipped = decoded.wasClipped;
        }
        sample.coverage = depth == 16 ? PSPackBits::narrow16(plane, width, height) : std::move(plane);
    } catch (const PSReadError&) {
        ++contents.failedSamples;
        return std::nullopt;
    }
    contents.coverageBytes += std::int64_t(sample.coverage.size());
    return sample;
}

void readLegacy(PSByteReader& reader, std::int64_t version, std::int64_t count, std::int64_t budget,
                ABRContents& contents)
{
    contents.samples.reserve(std::size_t(std::min<std::int64_t>(count, 256)));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t start = reader.offset();
        if (reader.remaining() < 6) {
            contents.wasTruncated = true;
            return;
        }
        const std::int64_t type = reader.uint16();
        const std::int64_t size = reader.uint32();
        const std::int64_t end = start + 6 + size;
        if (end > reader.count()) {
            contents.wasTruncated = true;
            return;
        }
        try {
            reader.skip(4);
            const double spacing = reader.uint16();
            std::optional<std::string> name;
            if (version == 2) name = psResourceStripped(reader.unicodeString());
            if (type != 2) {
                ABRSample sample;
                sample.name = std::move(name);
                sample.legacySpacingPercent = spacing;
                sample.isComputed = true;
                contents.samples.push_back(std::move(sample));
            } else {
                reader.skip(1 + 8);
                const std::int64_t top = reader.int32(), left = reader.int32();
                const std::int64_t bottom = reader.int32(), right = reader.int32();
                const std::int64_t depth = reader.uint16();
                const std::int64_t compression = reader.byte();
                if (auto sample = decodeTip(reader, top, left, bottom, right, depth, compression, end, budget,
                                            contents)) {
                    sample->name = std::move(name);
                    sample->legacySpacingPercent = spacing;
                    contents.samples.push_back(std::move(*sample));
                }
            }
        } catch (const PSReadError&) {
            ++contents.failedSamples;
        }
        reader.seek(end);
    }
}

void readSampleBlock(PSByteReader body, std::int64_t preamble, std::int64_t budget, ABRContents& contents)
{
    while (body.remaining() >= 4) {
        const std::int64_t at = body.offset();
        const std::int64_t length = body.uint32();
        if (length == 0) return;
        const std::int64_t end = at + 4 + length;
        if (end > body.count()) return;
        try {
            const std::int64_t keyLength = body.byte();
            std::string guid = body.ascii(keyLength);
            body.skip(preamble);
            const std::int64_t top = body.int32(), left = body.int32();
            const std::int64_t bottom = body.int32(), right = body.int32();
            const std::int64_t depth = body.uint16();
            const std::int64_t compression = body.byte();
            if (auto sample = decodeTip(body, top, left, bottom, right, depth, compression, end, budget, contents)) {
                sample->guid = std::move(guid);
                contents.samples.push_back(std::move(*sample));
            }
        } catch (const PSReadError&) {
            ++contents.failedSamples;
        }
        if (std::int64_t(contents.samples.size()) > maxSamples) return;
        body.seek(end);
        body.align(4);
    }
}

void collectPresets(const PSDescriptor& d, std::vector<ABRPreset>& into, int depth)
{
    if (depth >= 32) return;
    if (const PSValue* brsh = d["Brsh"]; brsh && brsh->descriptor() && (*brsh->descriptor())["Dmtr"]) {
        const PSDescriptor& brush = *brsh->descriptor();
        std::string name;
        if (const PSValue* n = d["Nm  "]; n && n->stringValue()) name = *n->stringValue();
        else if (const PSValue* bn = brush["Nm  "]; bn && bn->stringValue()) name = *bn->stringValue();
        into.push_back({psResourceStripped(std::move(name)), brush, d});
        return;
    }
    for (const auto& [key, value] : d.entries) {
        if (const PSDescriptor* child = value.descriptor()) {
            collectPresets(*child, into, depth + 1);
        } else if (const auto* list = value.list()) {
            for (const PSValue& item : *list)
                if (const PSDescriptor* child = item.descriptor()) collectPresets(*child, into, depth + 1);
        }
    }
}

void readDescriptorBlock(std::span<const std::uint8_t> body, ABRContents& contents)
{
    std::optional<PSDescriptor> root;
    try {
        PSByteReader reader(body);
        root = PSDescriptorReader::readVersioned(reader, 0);
    } catch (const PSReadError&) {
        try {
            PSByteReader reader(body);
            root = PSDescriptorReader::read(reader, 0);
        } catch (const PSReadError&) {
            return;
        }
    }
    collectPresets(*root, contents.presets, 0);
}

void readModern(PSByteReader& reader, std::int64_t sub, std::int64_t budget, ABRContents& contents)
{
    const std::int64_t preamble = sub <= 1 ? 10 : 264;
    while (reader.remaining() >= 12) {
        if (reader.ascii(4) != "8BIM") return;
        const std::string key = reader.fourCC();
        const std::int64_t length = reader.uint32();
        const std::int64_t end = reader.offset() + length;
        if (end > reader.count()) {
            contents.wasTruncated = true;
            return;
        }
        const auto body = reader.data().subspan(std::size_t(reader.offset()), std::size_t(length));
        if (key == "samp") readSampleBlock(PSByteReader(body), preamble, budget, contents);
        else if (key == "desc") readDescriptorBlock(body, contents);
        reader.seek(end);
        reader.align(4);
    }
}

} // namespace

std::int64_t coverageBudget(std::int64_t fileSize)
{
    constexpr std::int64_t floor = 67108864, ceiling = 4294967296;
    return std::clamp(fileSize > ceiling ? ceiling : fileSize * 64, floor, ceiling);
}

ABRContents read(std::span<const std::uint8_t> data)
{
    if (data.size() < 4) throw PSReadError::notSupported("Datei zu kurz");
    PSByteReader reader(data);
    const std::int64_t version = reader.uint16();
    const std::int64_t second = reader.uint16();
    const std::int64_t budget = coverageBudget(reader.count());
    ABRContents contents;
    if (version == 1 || version == 2) {
        if (second > maxLegacyCount) throw PSReadError::implausible(std::to_string(second) + " Pinsel im Kopf");
        contents.version = std::to_string(version);
        readLegacy(reader, version, second, budget, contents);
    } else if (version == 6 || version == 9 || version == 10) {
        contents.version = std::to_string(version) + "." + std::to_string(second);
        readModern(reader, second, budget, contents);
    } else {
        throw PSReadError::notSupported("Kopfversion " + std::to_string(version));
    }
    return contents;
}

} // namespace ABRReader
} // namespace tavrin::paint
