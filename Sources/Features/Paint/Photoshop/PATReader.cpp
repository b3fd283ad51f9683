#include "Features/Paint/Photoshop/PATReader.h"

#include "Features/Paint/PaintStrings.h"

#include <algorithm>
#include <optional>

namespace tavrin::paint {

std::string_view rawValue(PATSkipReason reason)
{
    switch (reason) {
    case PATSkipReason::indexedColor: return "indexedColor";
    case PATSkipReason::unknownMode: return "unknownMode";
    case PATSkipReason::implausibleSize: return "implausibleSize";
    case PATSkipReason::overBudget: return "overBudget";
    case PATSkipReason::missingChannels: return "missingChannels";
    case PATSkipReason::unsupportedCompression: return "unsupportedCompression";
    case PATSkipReason::unreadableEntry: return "unreadableEntry";
    case PATSkipReason::truncated: return "truncated";
    }
    return {};
}

core::LocalizedString text(PATSkipReason reason)
{
    switch (reason) {
    case PATSkipReason::indexedColor:
        return PaintStrings::r("paint.ps.pat.skip.indexed", "indexed colour (colour table not supported)");
    case PATSkipReason::unknownMode: return PaintStrings::r("paint.ps.pat.skip.mode", "unknown image mode");
    case PATSkipReason::implausibleSize: return PaintStrings::r("paint.ps.pat.skip.size", "implausible size");
    case PATSkipReason::overBudget: return PaintStrings::r("paint.ps.pat.skip.budget", "exceeds the file's pixel budget");
    case PATSkipReason::missingChannels: return PaintStrings::r("paint.ps.pat.skip.channels", "channels missing");
    case PATSkipReason::unsupportedCompression:
        return PaintStrings::r("paint.ps.pat.skip.compression", "unsupported compression");
    case PATSkipReason::unreadableEntry: return PaintStrings::r("paint.ps.pat.skip.entry", "entry unreadable");
    case PATSkipReason::truncated: return PaintStrings::r("paint.ps.pat.skip.truncated", "file ends before the pattern");
    }
    return {};
}

namespace PATReader {
namespace {

constexpr std::int64_t maxPatterns = 10000;
constexpr std::int64_t maxPatternEdge = 8192;

/// A pattern's image block reaches past the end of the file.
struct PATStop {};

/// The planes as a premultiplied RGBA image, or nothing.
std::optional<core::PatternImage> rgba(std::int64_t mode, const std::vector<std::vector<std::uint8_t>>& planes,
                                       std::int64_t width, std::int64_t height)
{
    const std::int64_t n = width * height;
    if (n <= 0) return std::nullopt;
    const std::size_t colourPlanes = mode == 1 ? 1 : 3;
    if (planes.size() < colourPlanes) return std::nullopt;
    const std::size_t used = std::min(planes.size(), colourPlanes + 1);
    for (std::size_t i = 0; i < used; ++i)
        if (std::int64_t(planes[i].size()) < n) return std::nullopt;
    std::vector<std::uint8_t> out(std::size_t(4 * n), 255);
    const std::uint8_t* r = planes[0].data();
    const std::uint8_t* g = mode == 1 ? r : planes[1].data();
    const std::uint8_t* b = mode == 1 ? r : planes[2].data();
    const std::uint8_t* a = used > colourPlanes ? planes[colourPlanes].data() : nullptr;
    std::uint8_t* o = out.data();
    if (!a) {
        for (std::int64_t i = 0; i < n; ++i) {
            o[4 * i] = r[i];
            o[4 * i + 1] = g[i];
            o[4 * i + 2] = b[i];
        }
    } else {
        const auto times = [](unsigned c, unsigned alpha) {
            const unsigned t = c * alpha + 128;
            return std::uint8_t((t + t / 256) / 256);
        };
        for (std::int64_t i = 0; i < n; ++i) {
            const unsigned alpha = a[i];
            if (alpha == 255) {
                o[4 * i] = r[i];
                o[4 * i + 1] = g[i];
                o[4 * i + 2] = b[i];
            } else {
                o[4 * i] = times(r[i], alpha);
                o[4 * i + 1] = times(g[i], alpha);
                o[4 * i + 2] = times(b[i], alpha);
            }
            o[4 * i + 3] = std::uint8_t(alpha);
        }
    }
    return core::PatternImage::make(width, height, std::move(out));
}

void readBody(PSByteReader& reader, PATContents& contents, std::int64_t mode, std::int64_t width,
              std::int64_t height, const std::string& rawName, const std::string& identifier, std::int64_t end,
              std::int64_t budget)
{
    reader.skip(16);
    const std::int64_t channels = reader.uint32();
    if (mode == 2) return contents.skip(PATSkipReason::indexedColor);
    if (mode != 1 && mode != 3) return contents.skip(PATSkipReason::unknownMode);
    if (width < 1 || width > maxPatternEdge || height < 1 || height > maxPatternEdge)
        return contents.skip(PATSkipReason::implausibleSize);
    if (contents.rgbaBytes + width * height * 4 > budget) return contents.skip(PATSkipReason::overBudget);

    const std::size_t planeLimit = mode == 1 ? 2 : 4;
    const std::int64_t slots = std::min<std::int64_t>(channels + 2, 64);
    std::vector<std::vector<std::uint8_t>> planes;
    bool badChannel = false, badCompression = false;
    for (std::int64_t slot = 0; slot < slots; ++slot) {
        const std::int64_t s = reader.offset();
        if (s + 4 > end || planes.size() >= planeLimit) break;
        if (reader.uint32() == 0) continue;
        if (s + 8 > end) break;
        const std::int64_t N = reader.uint32();
        const std::int64_t channelEnd = s + 8 + N;
        if (channelEnd > end) break;
        if (N == 0) continue;
        if (N < 23) {
            badChannel = true;
            reader.seek(channelEnd);
            continue;
        }
        const std::int64_t depth = reader.uint32();
        const std::int64_t top = reader.int32(), left = reader.int32(), bottom = reader.int32(), right = reader.int32();
        reader.skip(2);
        const std::int64_t compression = reader.byte();
        if (right - left != width || bottom - top != height || (depth != 8 && depth != 16)) {
            badChannel = true;
            reader.seek(channelEnd);
            continue;
        }
        if (compression >= 2) {
            badCompression = true;
            reader.seek(channelEnd);
            continue;
        }
        std::vector<std::uint8_t> plane;
        try {
            const std::int64_t rowBytes = width * depth / 8;
            plane = compression == 0 ? PSPackBits::readRaw(reader, rowBytes, height, channelEnd)
                                     : PSPackBits::decodeImage(reader, rowBytes, height, channelEnd).pixels;
        } catch (const PSReadError&) {
            reader.seek(channelEnd);
            throw;
        }
        if (depth == 16) plane = PSPackBits::narrow16(plane, width, height);
        planes.push_back(std::move(plane));
        reader.seek(channelEnd);
    }
    if (planes.size() < (mode == 1 ? 1u : 3u)) {
        return contents.skip(badCompression ? PATSkipReason::unsupportedCompression
                             : badChannel   ? PATSkipReason::implausibleSize
                                            : PATSkipReason::missingChannels);
    }
    auto image = rgba(mode, planes, width, height);
    if (!image) return contents.skip(PATSkipReason::implausibleSize);
    contents.rgbaBytes += image->byteCount();
    contents.largestEdge = std::max({contents.largestEdge, width, height});
    contents.modeCounts[mode] += 1;
    contents.patterns.push_back({core::PatternLibrary::displayName(rawName), identifier, std::move(*image)});
}

void readPattern(PSByteReader& reader, PATContents& contents, std::int64_t budget)
{
    reader.skip(4);
    const std::int64_t mode = reader.uint32();
    const std::int64_t height = reader.uint16();
    const std::int64_t width = reader.uint16();
    const std::string name = reader.unicodeString();
    const std::string identifier = reader.ascii(reader.byte());

    const std::int64_t p = reader.offset();
    std::int64_t version = reader.uint32();
    // An indexed pattern always carries its colour table (whose first bytes
    // may read as 3); writers put 4 more bytes after the table.
    if (version != 3 || mode == 2) {
        const std::int64_t first = version;
        if (reader.count() - p < 772) throw PSReadError::implausible("Kachelliste Version " + std::to_string(first));
        reader.seek(p + 768);
        version = reader.uint32();
        if (version != 3 && reader.count() - p >= 776) {
            reader.seek(p + 772);
            const std::int64_t after = reader.uint32();
            if (after == 3) version = after;
        }
        if (version != 3) throw PSReadError::implausible("Kachelliste Version " + std::to_string(version));
    }
    const std::int64_t length = reader.uint32();
    if (length <= 19) throw PSReadError::implausible("Kachelliste " + std::to_string(length) + " Bytes");
    const std::int64_t end = reader.offset() + length;
    if (end > reader.count()) throw PATStop{};
    try {
        readBody(reader, contents, mode, width, height, name, identifier, end, budget);
    } catch (const PSReadError&) {
        contents.skip(PATSkipReason::unreadableEntry);
    }
    reader.seek(end);
}

} // namespace

std::int64_t pixelBudget(std::int64_t fileSize)
{
    constexpr std::int64_t floor = 67108864, ceiling = 1073741824;
    return std::clamp(fileSize > ceiling ? ceiling : fileSize * 64, floor, ceiling);
}

PATContents read(std::span<const std::uint8_t> data)
{
    if (data.size() < 10) throw PSReadError::notSupported("Datei zu kurz");
    PSByteReader reader(data);
    const std::string magic = reader.ascii(4);
    if (magic != "8BPT") throw PSReadError::notSupported("Kennung " + magic);
    const std::int64_t version = reader.uint16();
    if (version != 1) throw PSReadError::unsupportedVersion(version);
    const std::int64_t count = reader.uint32();
    if (count > maxPatterns) throw PSReadError::implausible(std::to_string(count) + " Muster im Kopf");
    PATContents contents;
    contents.patterns.reserve(std::size_t(std::min<std::int64_t>(count, 256)));
    const std::int64_t budget = pixelBudget(reader.count());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t left = count - i;
        if (reader.remaining() < 20) {
            contents.wasTruncated = true;
            contents.skip(PATSkipReason::truncated, left);
            break;
        }
        try {
            readPattern(reader, contents, budget);
        } catch (const PATStop&) {
            contents.wasTruncated = true;
            contents.skip(PATSkipReason::truncated, left);
            break;
        } catch (const PSReadError&) {
            contents.skip(PATSkipReason::unreadableEntry, left);
            break;
        }
    }
    return contents;
}

} // namespace PATReader
} // namespace tavrin::paint
