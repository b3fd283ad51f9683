#include "Features/FileIO/Export/PSDExportRepair.h"

#include "Core/Support/Diagnostics.h"
#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/PSD/PSDParser.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <map>
#include <set>

namespace tavrin::fileio::PSDExportRepair {

namespace {

struct RepairChannelEntry {
    std::int64_t id = 0;
    std::int64_t lengthFieldInRecord = 0;
    std::int64_t length = 0;
    std::pair<std::int64_t, std::int64_t> range{0, 0};
};

struct RepairMergedChannel {
    std::pair<std::int64_t, std::int64_t> counts{0, 0};
    std::pair<std::int64_t, std::int64_t> rows{0, 0};
};

void repairLog(const std::string& line)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::category("fileio"), core::LogLevel::notice, line);
}

void repairPutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = std::uint8_t(value >> 24);
    bytes[at + 1] = std::uint8_t(value >> 16);
    bytes[at + 2] = std::uint8_t(value >> 8);
    bytes[at + 3] = std::uint8_t(value);
}

void repairAppend(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes, std::int64_t from, std::int64_t to)
{
    out.insert(out.end(), bytes.begin() + from, bytes.begin() + to);
}

void repairAppendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.insert(out.end(), {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)});
}

/// Whether a channel's data are 00 01 followed by exactly the merged channel's counts and rows.
bool repairIntact(std::span<const std::uint8_t> bytes, std::pair<std::int64_t, std::int64_t> range,
                  const RepairMergedChannel& merged)
{
    const std::int64_t countBytes = merged.counts.second - merged.counts.first;
    const std::int64_t rowBytes = merged.rows.second - merged.rows.first;
    if (range.second - range.first != 2 + countBytes + rowBytes) return false;
    const auto at = bytes.begin() + range.first;
    if (at[0] != 0 || at[1] != 1) return false;
    return std::equal(at + 2, at + 2 + countBytes, bytes.begin() + merged.counts.first) &&
           std::equal(at + 2 + countBytes, at + 2 + countBytes + rowBytes, bytes.begin() + merged.rows.first);
}

} // namespace

void validateRows(std::span<const std::uint8_t> bytes, std::span<const std::uint16_t> lengths, std::int64_t start,
                  std::int64_t width)
{
    std::int64_t position = start;
    const auto end = std::int64_t(bytes.size());
    for (std::size_t row = 0; row < lengths.size(); ++row) {
        const std::int64_t n = lengths[row];
        const std::string label = "merged row " + std::to_string(row);
        if (position + n > end) throw PSDError::truncated(label);
        if (n == 0) {
            if (width != 0) throw PSDError::invalid(label);
            continue;
        }
        std::int64_t at = position, pixels = 0;
        while (at < position + n) {
            const auto header = std::int8_t(bytes[std::size_t(at)]);
            if (header >= 0) {
                pixels += header + 1;
                at += header + 2;
            } else if (header == -128) {
                at += 1;
            } else {
                pixels += 1 - header;
                at += 2;
            }
        }
        if (at != position + n || pixels != width) throw PSDError::invalid(label);
        position += n;
    }
}

std::optional<std::vector<std::uint8_t>> rebuild(std::span<const std::uint8_t> bytes)
{
    PSDReader reader(bytes);
    if (reader.fourCC("signature") != "8BPS") return std::nullopt;
    if (reader.u16("version") != 1) return std::nullopt;
    reader.skip(6, "reserved");
    const int channels = reader.u16("channels");
    const std::int64_t height = reader.u32("height");
    const std::int64_t width = reader.u32("width");
    const int depth = reader.u16("depth");
    const int mode = reader.u16("color mode");
    if (depth != 8 || mode != 3 || (channels != 3 && channels != 4) || width < 1 || width > 30'000 || height < 1 ||
        height > 30'000)
        return std::nullopt;
    reader.skip(reader.u32("color mode data length"), "color mode data");
    reader.skip(reader.u32("image resources length"), "image resources");

    const std::int64_t sectionField = reader.offset();
    const std::int64_t sectionLength = reader.u32("layer and mask length");
    if (sectionLength == 0) return std::nullopt;
    const std::int64_t sectionStart = reader.offset();
    if (sectionLength > reader.remaining()) throw PSDError::truncated("layer and mask section");
    const std::int64_t sectionEnd = sectionStart + sectionLength;
    PSDReader section(bytes, sectionStart, sectionEnd);
    section.seek(sectionStart, "layer and mask section");

    const std::int64_t infoLength = section.u32("layer info length");
    if (infoLength == 0) return std::nullopt;
    const std::int64_t infoStart = section.offset();
    if (infoLength > section.remaining()) throw PSDError::truncated("layer info");
    const std::int64_t infoEnd = infoStart + infoLength;
    PSDReader info(bytes, infoStart, infoEnd);
    info.seek(infoStart, "layer info");

    const std::int16_t count = info.i16("layer count");
    if (count != 1 && count != -1) return std::nullopt;
    const std::int64_t recordStart = info.offset();
    const std::int32_t top = info.i32("top"), left = info.i32("left"), bottom = info.i32("bottom"),
                       right = info.i32("right");
    if (top != 0 || left != 0 || bottom != height || right != width) return std::nullopt;
    const int layerChannels = info.u16("layer channels");
    std::vector<RepairChannelEntry> entries;
    for (int i = 0; i < layerChannels; ++i) {
        RepairChannelEntry entry;
        entry.id = info.i16("channel id");
        entry.lengthFieldInRecord = info.offset() - recordStart;
        entry.length = info.u32("channel length");
        entries.push_back(entry);
    }
    const std::set<std::int64_t> expected =
        channels == 3 ? std::set<std::int64_t>{0, 1, 2} : std::set<std::int64_t>{-1, 0, 1, 2};
    std::set<std::int64_t> ids;
    for (const auto& entry : entries) ids.insert(entry.id);
    if (entries.size() != expected.size() || ids != expected) return std::nullopt;
    info.skip(12, "blend mode, opacity, flags");
    info.skip(info.u32("extra data length"), "extra data");
    const std::int64_t recordEnd = info.offset();
    for (auto& entry : entries) {
        const std::int64_t from = info.offset();
        info.skip(entry.length, "channel data");
        entry.range = {from, info.offset()};
    }
    const std::int64_t channelDataEnd = info.offset();

    PSDReader merged(bytes);
    merged.seek(sectionEnd, "merged compression");
    if (merged.u16("merged compression") != 1) return std::nullopt;
    const std::int64_t countsStart = merged.offset();
    std::vector<std::uint16_t> rowCounts;
    rowCounts.reserve(std::size_t(channels * height));
    for (std::int64_t i = 0; i < channels * height; ++i) rowCounts.push_back(merged.u16("merged rle count"));
    std::map<std::int64_t, RepairMergedChannel> mergedChannels;
    std::vector<RepairMergedChannel> byIndex;
    for (int c = 0; c < channels; ++c) {
        std::int64_t sum = 0;
        for (std::int64_t y = 0; y < height; ++y) sum += rowCounts[std::size_t(c * height + y)];
        RepairMergedChannel channel;
        channel.counts = {countsStart + c * height * 2, countsStart + (c + 1) * height * 2};
        const std::int64_t from = merged.offset();
        merged.skip(sum, "merged channel " + std::to_string(c));
        channel.rows = {from, merged.offset()};
        mergedChannels[c == 3 ? -1 : c] = channel;
        byIndex.push_back(channel);
    }

    bool sound = true;
    for (const auto& entry : entries) {
        const auto it = mergedChannels.find(entry.id);
        if (it == mergedChannels.end()) throw PSDError::invalid("psd repair");
        if (!repairIntact(bytes, entry.range, it->second)) sound = false;
    }
    if (sound) return std::nullopt;

    for (int c = 0; c < channels; ++c)
        validateRows(bytes, std::span<const std::uint16_t>(rowCounts).subspan(std::size_t(c * height), std::size_t(height)),
                     byIndex[std::size_t(c)].rows.first, width);

    std::vector<std::uint8_t> record(bytes.begin() + recordStart, bytes.begin() + recordEnd);
    std::int64_t newData = 0;
    for (const auto& entry : entries) {
        const auto& m = mergedChannels.at(entry.id);
        const std::int64_t length = 2 + (m.counts.second - m.counts.first) + (m.rows.second - m.rows.first);
        if (length >= (std::int64_t{1} << 32)) return std::nullopt;
        repairPutU32(record, std::size_t(entry.lengthFieldInRecord), std::uint32_t(length));
        newData += length;
    }
    const std::int64_t infoTail = infoEnd - channelDataEnd;
    std::int64_t newInfo = 2 + std::int64_t(record.size()) + newData + infoTail;
    const bool pad = newInfo % 2 != 0;
    if (pad) newInfo += 1;
    const std::int64_t sectionTail = sectionEnd - infoEnd;
    const std::int64_t newSection = 4 + newInfo + sectionTail;
    if (newSection > 4'294'967'295LL) return std::nullopt;

    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(sectionField + 4 + newSection + (std::int64_t(bytes.size()) - sectionEnd)));
    repairAppend(out, bytes, 0, sectionField);
    repairAppendU32(out, std::uint32_t(newSection));
    repairAppendU32(out, std::uint32_t(newInfo));
    repairAppend(out, bytes, infoStart, infoStart + 2);
    out.insert(out.end(), record.begin(), record.end());
    for (const auto& entry : entries) {
        const auto& m = mergedChannels.at(entry.id);
        out.insert(out.end(), {0, 1});
        repairAppend(out, bytes, m.counts.first, m.counts.second);
        repairAppend(out, bytes, m.rows.first, m.rows.second);
    }
    repairAppend(out, bytes, channelDataEnd, infoEnd);
    if (pad) out.push_back(0);
    repairAppend(out, bytes, infoEnd, sectionEnd);
    repairAppend(out, bytes, sectionEnd, std::int64_t(bytes.size()));

    // The rebuilt file must read back as one layer carrying the merged channels.
    const PSDFile parsed = PSDParser::parse(out);
    if (parsed.layers.size() != 1 || parsed.layers[0].channels.size() != entries.size()) return std::nullopt;
    for (const auto& channel : parsed.layers[0].channels) {
        const auto it = mergedChannels.find(channel.id);
        if (it == mergedChannels.end()) throw PSDError::invalid("psd repair");
        // The merged channel's ranges refer to the old bytes; the merged image is unchanged at the new file's end.
        const std::int64_t shift = std::int64_t(out.size()) - std::int64_t(bytes.size());
        RepairMergedChannel moved = it->second;
        moved.counts = {moved.counts.first + shift, moved.counts.second + shift};
        moved.rows = {moved.rows.first + shift, moved.rows.second + shift};
        if (!repairIntact(out, channel.dataRange, moved)) return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> repaired(std::span<const std::uint8_t> bytes)
{
    try {
        return rebuild(bytes);
    } catch (const PSDError& error) {
        repairLog("PSD-Export: Ebenenkanäle nicht reparierbar – " + error.description());
        return std::nullopt;
    }
}

bool repairFile(const std::filesystem::path& file)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) throw ExportError::writeFailed(file.filename().string());
    std::optional<std::vector<std::uint8_t>> result;
    if (uchar* mapped = in.size() > 0 ? in.map(0, in.size()) : nullptr) {
        result = repaired(std::span<const std::uint8_t>(mapped, std::size_t(in.size())));
        in.unmap(mapped);
    } else {
        const QByteArray all = in.readAll();
        result = repaired(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(all.constData()),
                                                        std::size_t(all.size())));
    }
    in.close();
    if (!result) return false;
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(result->data()), qint64(result->size())) != qint64(result->size()) ||
        !out.commit())
        throw ExportError::writeFailed(file.filename().string());
    repairLog("PSD-Export: fehlerhafte Ebenenkanäle von ImageIO aus dem Gesamtbild neu geschrieben");
    return true;
}

} // namespace tavrin::fileio::PSDExportRepair
