// The layered Photoshop writer's second half: header, resources, the layer
// section with every record's channels, and the merged image, streamed to a
// file with positioned writes. Packed channels whose lengths are known only
// at the end wait in unnamed files beside the output, so memory holds at
// most one rendered band and its packed rows.
#include "Features/FileIO/PSD/PSDLayeredWriter.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Model/DocumentState.h"
#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/FileIOStrings.h"
#include "Features/FileIO/PSD/PSDByteWriter.h"

#include <QImage>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tavrin::fileio::PSDLayeredWriter {

namespace {

/// The output file: created anew, written only with positioned writes, closed
/// on every way out. Thread safety: one task.
class PSDOutputFile {
public:
    PSDOutputFile(const std::filesystem::path& path, std::string name) : name_(std::move(name))
    {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) throw ExportError::writeFailed(name_);
    }
    ~PSDOutputFile()
    {
        if (fd_ >= 0) ::close(fd_);  // a failure to close changes nothing for the caller
    }
    PSDOutputFile(const PSDOutputFile&) = delete;
    PSDOutputFile& operator=(const PSDOutputFile&) = delete;

    std::int64_t end() const { return end_; }
    void writeAt(std::int64_t offset, const std::uint8_t* data, std::int64_t count)
    {
        while (count > 0) {
            const ssize_t n = ::pwrite(fd_, data, static_cast<std::size_t>(count), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ExportError::writeFailed(name_);
            data += n;
            offset += n;
            count -= n;
        }
        end_ = std::max(end_, offset);
    }
    void writeAt(std::int64_t offset, const std::vector<std::uint8_t>& bytes)
    {
        writeAt(offset, bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    void append(const std::vector<std::uint8_t>& bytes) { writeAt(end_, bytes); }
    void append(const std::uint8_t* data, std::int64_t count) { writeAt(end_, data, count); }
    void zeros(std::int64_t count) { append(std::vector<std::uint8_t>(static_cast<std::size_t>(count), 0)); }
    void sync()
    {
        if (::fsync(fd_) != 0) throw ExportError::writeFailed(name_);
    }
    const std::string& name() const { return name_; }

private:
    int fd_ = -1;
    std::int64_t end_ = 0;
    std::string name_;
};

/// Bytes waiting for their place in the output: an unnamed file in the
/// output's folder, gone with its descriptor whatever happens.
class PSDSpillFile {
public:
    PSDSpillFile(const std::filesystem::path& folder, std::string name) : name_(std::move(name))
    {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            // File systems without unnamed files: a named one, unlinked at once.
            std::string pattern = (folder / "psd-spill-XXXXXX").string();
            fd_ = ::mkstemp(pattern.data());
            if (fd_ >= 0) ::unlink(pattern.c_str());
        }
        if (fd_ < 0) throw ExportError::writeFailed(name_);
    }
    ~PSDSpillFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    PSDSpillFile(const PSDSpillFile&) = delete;
    PSDSpillFile& operator=(const PSDSpillFile&) = delete;

    std::int64_t size() const { return size_; }
    void append(const std::uint8_t* data, std::int64_t count)
    {
        while (count > 0) {
            const ssize_t n = ::pwrite(fd_, data, static_cast<std::size_t>(count), size_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ExportError::writeFailed(name_);
            data += n;
            size_ += n;
            count -= n;
        }
    }
    /// Copies everything to the end of `out`.
    void copyTo(PSDOutputFile& out) const
    {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(size_, 4 << 20)));
        for (std::int64_t at = 0; at < size_;) {
            const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw ExportError::writeFailed(name_);
            out.append(chunk.data(), n);
            at += n;
        }
    }

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::string name_;
};

/// One sample of premultiplied colour as stored; `alpha` is already clamped.
inline std::uint32_t psdSample(float premultiplied, float alpha, float maximum)
{
    if (!(alpha > 0)) return 0;
    const float value = premultiplied / alpha;
    if (!(value > 0)) return 0;  // NaN included
    return static_cast<std::uint32_t>(std::lround(std::min(value, 1.0f) * maximum));
}

/// Converts rendered bands into channel rows (packed or raw) and hands each
/// band's rows on in top-to-bottom order.
struct BandPacker {
    std::int64_t width = 0;
    int bits = 8;
    bool rle = true;
    std::array<int, 4> order{0, 1, 2, 3};

    std::int64_t rowBytes() const { return width * bits / 8; }
    std::int64_t rowCapacity() const { return rle ? PackBitsEncoder::worstCase(rowBytes()) + 1 : rowBytes(); }

    /// Converts at most `rows` rows of a 32-bit float RGBA image; `sink` gets
    /// (row, channel, bytes, count) for every row in order, channel 0 to 3.
    template <typename Sink>
    void add(const QImage& image, std::int64_t rows, Sink&& sink) const
    {
        if (image.isNull() || image.format() != QImage::Format_RGBA32FPx4_Premultiplied || image.width() < width)
            throw ExportError::writeFailed("psd");
        const std::int64_t n = std::min<std::int64_t>(image.height(), rows);
        const std::int64_t capacity = rowCapacity();
        const std::int64_t bytesPerRow = rowBytes();
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::max<std::int64_t>(n * 4 * capacity, 1)));
        std::vector<std::int64_t> counts(static_cast<std::size_t>(n * 4), 0);
        const float maximum = bits == 16 ? 65535.0f : 255.0f;
        const auto convertRow = [&](std::int64_t r) {
            std::vector<std::uint8_t> planes(static_cast<std::size_t>(4 * bytesPerRow));
            const auto* pixels = reinterpret_cast<const float*>(image.constScanLine(static_cast<int>(r)));
            for (std::int64_t x = 0; x < width; ++x) {
                const float* p = pixels + 4 * x;
                const float alpha = p[3] > 0 ? std::min(p[3], 1.0f) : 0.0f;
                const std::array<std::uint32_t, 4> samples{
                    psdSample(p[0], alpha, maximum), psdSample(p[1], alpha, maximum), psdSample(p[2], alpha, maximum),
                    static_cast<std::uint32_t>(std::lround(alpha * maximum))};
                for (int plane = 0; plane < 4; ++plane) {
                    std::uint8_t* at = planes.data() + plane * bytesPerRow;
                    if (bits == 16) {
                        at[2 * x] = static_cast<std::uint8_t>(samples[plane] >> 8);
                        at[2 * x + 1] = static_cast<std::uint8_t>(samples[plane]);
                    } else {
                        at[x] = static_cast<std::uint8_t>(samples[plane]);
                    }
                }
            }
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t* plane = planes.data() + order[static_cast<std::size_t>(k)] * bytesPerRow;
                std::uint8_t* slot = scratch.data() + (r * 4 + k) * capacity;
                if (rle) {
                    counts[static_cast<std::size_t>(r * 4 + k)] = PackBitsEncoder::encodeRaw(plane, bytesPerRow, slot);
                } else {
                    std::memcpy(slot, plane, static_cast<std::size_t>(bytesPerRow));
                    counts[static_cast<std::size_t>(r * 4 + k)] = bytesPerRow;
                }
            }
        };
        // The renderer runs on the same workers; isolation keeps a waiting row from stealing render work.
        tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::int64_t(0), n, convertRow); });
        for (std::int64_t r = 0; r < n; ++r)
            for (int k = 0; k < 4; ++k)
                sink(r, k, scratch.data() + (r * 4 + k) * capacity, counts[static_cast<std::size_t>(r * 4 + k)]);
    }
};

/// One channel gathered row by row: its row byte counts in memory, its bytes in a spill file.
struct PSDChannelSpill {
    std::vector<std::int64_t> rowLengths;
    std::unique_ptr<PSDSpillFile> data;
};

/// Writes a gathered channel to the end of `out`: compression, the row
/// counts when packed, then the rows. Answers the bytes written.
std::int64_t psdWriteChannel(PSDOutputFile& out, const PSDChannelSpill& channel, bool rle, bool psb)
{
    const std::int64_t start = out.end();
    PSDByteWriter head;
    head.u16(rle ? 1 : 0);
    if (rle) {
        for (std::int64_t length : channel.rowLengths) {
            if (psb)
                head.u32(static_cast<std::uint32_t>(length));
            else
                head.u16(static_cast<std::uint16_t>(length));
        }
    }
    out.append(head.bytes);
    channel.data->copyTo(out);
    return out.end() - start;
}

void psdReport(const Progress& progress, double fraction, std::optional<std::string> message = std::nullopt)
{
    if (progress) progress(fraction, std::move(message));
}

std::vector<std::uint8_t> psdHeaderAndResources(const core::DocumentState& state, int bits, bool psb,
                                                const core::ColorSpace& space)
{
    PSDByteWriter header;
    header.bytes.reserve(1024);
    header.bytes.insert(header.bytes.end(), {'8', 'B', 'P', 'S'});
    header.u16(psb ? 2 : 1);
    header.bytes.insert(header.bytes.end(), 6, 0);
    header.u16(4);
    header.u32(static_cast<std::uint32_t>(state.canvas.size.height));
    header.u32(static_cast<std::uint32_t>(state.canvas.size.width));
    header.u16(static_cast<std::uint16_t>(bits));
    header.u16(3);
    header.u32(0);  // no colour mode data

    PSDByteWriter resources;
    resources.bytes.reserve(1024);
    resources.resource(1005, resolutionResource(state.canvas.dpi));
    if (const auto icc = space.iccData(); icc && !icc->empty())
        resources.resource(1039, std::vector<std::uint8_t>(icc->begin(), icc->end()));
    header.u32(static_cast<std::uint32_t>(resources.bytes.size()));
    header.bytes.insert(header.bytes.end(), resources.bytes.begin(), resources.bytes.end());
    return std::move(header.bytes);
}

/// The channel data of one record, appended to the file; the byte count of
/// each channel in `channelIDs` order.
core::Task<std::vector<std::int64_t>> psdWriteChannels(const Plan& plan, const core::DocumentState& state, int bits,
                                                       bool psb, const core::ColorSpace& space,
                                                       const core::OffscreenRenderer& renderer, PSDOutputFile& out,
                                                       const std::filesystem::path& folder)
{
    std::vector<std::int64_t> counts;
    if (plan.hasPixels()) {
        const std::int64_t w = plan.rect.width(), h = plan.rect.height();
        BandPacker packer{w, bits, packsRows(w, bits, psb), {3, 0, 1, 2}};
        std::array<PSDChannelSpill, 4> channels;
        for (auto& channel : channels) {
            channel.rowLengths.reserve(static_cast<std::size_t>(h));
            channel.data = std::make_unique<PSDSpillFile>(folder, out.name());
        }
        const std::int64_t band = bandHeight(w, h);
        for (std::int64_t y = plan.rect.top; y < plan.rect.bottom;) {
            core::checkCancellation();
            const std::int64_t rows = std::min(plan.rect.bottom - y, band);
            const QImage image = co_await renderer.composite(state, core::CompositeSource::layer(*plan.id),
                                                             core::PixelRect(plan.rect.left, y, w, rows), 1, space, 32);
            packer.add(image, rows, [&](std::int64_t, int k, const std::uint8_t* bytes, std::int64_t count) {
                channels[static_cast<std::size_t>(k)].rowLengths.push_back(count);
                channels[static_cast<std::size_t>(k)].data->append(bytes, count);
            });
            y += rows;
        }
        for (const auto& channel : channels)
            counts.push_back(psdWriteChannel(out, channel, packer.rle, psb));
    } else {
        for (int k = 0; k < 4; ++k) {
            out.append(emptyChannel());
            counts.push_back(2);
        }
    }
    if (!plan.mask) co_return counts;

    const PSDRect& rect = plan.mask->rect;
    if (!plan.id || rect.width() < 1 || rect.height() < 1) {
        out.append(emptyChannel());
        counts.push_back(2);
        co_return counts;
    }
    const std::int64_t w = rect.width(), h = rect.height();
    const std::int64_t rowBytes = w * bits / 8;
    const bool rle = packsRows(w, bits, psb);
    PSDChannelSpill mask;
    mask.rowLengths.reserve(static_cast<std::size_t>(h));
    mask.data = std::make_unique<PSDSpillFile>(folder, out.name());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    std::vector<std::uint8_t> packed;
    const std::int64_t band = bandHeight(w, h);
    for (std::int64_t y = rect.top; y < rect.bottom;) {
        core::checkCancellation();
        const std::int64_t rows = std::min(rect.bottom - y, band);
        QImage image = co_await renderer.composite(state, core::CompositeSource::layerMask(*plan.id),
                                                   core::PixelRect(rect.left, y, w, rows), 1, space, 8);
        if (image.isNull() || image.width() < w) throw ExportError::writeFailed("psd");
        if (image.format() != QImage::Format_Grayscale8) image = image.convertToFormat(QImage::Format_Grayscale8);
        const std::int64_t n = std::min<std::int64_t>(image.height(), rows);
        for (std::int64_t r = 0; r < n; ++r) {
            const std::uint8_t* grey = image.constScanLine(static_cast<int>(r));
            if (bits == 16) {
                for (std::int64_t x = 0; x < w; ++x) row[2 * x] = row[2 * x + 1] = grey[x];
            } else {
                std::memcpy(row.data(), grey, static_cast<std::size_t>(w));
            }
            if (rle) {
                packed.clear();
                const std::int64_t count = PackBitsEncoder::encode(row.data(), rowBytes, packed);
                mask.rowLengths.push_back(count);
                mask.data->append(packed.data(), count);
            } else {
                mask.data->append(row.data(), rowBytes);
            }
        }
        y += rows;
    }
    counts.push_back(psdWriteChannel(out, mask, rle, psb));
    co_return counts;
}

core::Task<void> psdWriteLayerSection(const core::DocumentState& state, const std::vector<Plan>& plans, int bits,
                                      bool psb, const core::ColorSpace& space, const core::OffscreenRenderer& renderer,
                                      PSDOutputFile& out, const std::filesystem::path& folder,
                                      const Progress& progress)
{
    const int wide = psb ? 8 : 4;
    PSDByteWriter lengthBytes;
    if (plans.empty()) {
        lengthBytes.length(0, psb);
        out.append(lengthBytes.bytes);
        co_return;
    }
    const std::int64_t a = out.end();
    out.zeros(wide);
    std::int64_t l = 0;
    if (bits == 8) {
        l = out.end();
        out.zeros(wide);
    } else {
        PSDByteWriter prefix;
        prefix.length(0, psb);  // empty layer info
        prefix.u32(0);          // empty global layer mask info
        prefix.bytes.insert(prefix.bytes.end(), {'8', 'B', 'I', 'M', 'L', 'r', '1', '6'});
        out.append(prefix.bytes);
        l = out.end();
        out.zeros(wide);
    }
    const std::int64_t c = out.end();
    PSDByteWriter count;
    count.u16(static_cast<std::uint16_t>(-static_cast<std::int64_t>(plans.size())));
    out.append(count.bytes);

    std::vector<std::uint8_t> records;
    std::vector<std::vector<std::int64_t>> lengthOffsets;
    for (const Plan& plan : plans) {
        RecordBytes record = recordBytes(plan, psb);
        const auto base = static_cast<std::int64_t>(records.size());
        for (auto& offset : record.lengthOffsets) offset += base;
        lengthOffsets.push_back(std::move(record.lengthOffsets));
        records.insert(records.end(), record.bytes.begin(), record.bytes.end());
    }
    const std::int64_t r = out.end();
    out.append(records);
    records = {};

    const auto withPixels = std::count_if(plans.begin(), plans.end(), [](const Plan& p) { return p.hasPixels(); });
    std::int64_t done = 0;
    std::vector<std::vector<std::int64_t>> channelCounts;
    for (const Plan& plan : plans) {
        core::checkCancellation();
        channelCounts.push_back(co_await psdWriteChannels(plan, state, bits, psb, space, renderer, out, folder));
        if (plan.hasPixels()) {
            ++done;
            psdReport(progress, 0.05 + 0.65 * double(done) / double(std::max<std::int64_t>(withPixels, 1)),
                      FileIOStrings::s("fileio.progress.layers", "Writing layers…"));
        }
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        for (std::size_t k = 0; k < lengthOffsets[i].size(); ++k) {
            PSDByteWriter field;
            field.length(channelCounts[i][k], psb);
            out.writeAt(r + lengthOffsets[i][k], field.bytes);
        }
    }
    std::int64_t g = out.end() - c;
    const int alignment = bits == 8 ? 2 : 4;
    if (g % alignment != 0) {
        out.zeros(alignment - g % alignment);
        g = out.end() - c;
    }
    PSDByteWriter infoLength;
    infoLength.length(g, psb);
    out.writeAt(l, infoLength.bytes);
    if (bits == 8) {
        PSDByteWriter globalMask;
        globalMask.u32(0);
        out.append(globalMask.bytes);
    }
    PSDByteWriter sectionLength;
    sectionLength.length(out.end() - a - wide, psb);
    out.writeAt(a, sectionLength.bytes);
}

core::Task<void> psdWriteComposite(const core::DocumentState& state, int bits, bool psb, const core::ColorSpace& space,
                                   const core::OffscreenRenderer& renderer, PSDOutputFile& out,
                                   const std::filesystem::path& folder)
{
    const std::int64_t width = state.canvas.size.width, height = state.canvas.size.height;
    BandPacker packer{width, bits, bits == 8 && packsRows(width, bits, psb), {0, 1, 2, 3}};
    const std::int64_t band = bandHeight(width, height);
    PSDByteWriter compression;
    compression.u16(packer.rle ? 1 : 0);

    if (!packer.rle) {
        // Raw rows have known places: each goes straight to its offset.
        out.append(compression.bytes);
        const std::int64_t base = out.end();
        const std::int64_t rowBytes = packer.rowBytes();
        for (std::int64_t y = 0; y < height;) {
            core::checkCancellation();
            const std::int64_t rows = std::min(height - y, band);
            const QImage image = co_await renderer.composite(state, core::CompositeSource::visible(),
                                                             core::PixelRect(0, y, width, rows), 1, space, 32);
            packer.add(image, rows, [&](std::int64_t row, int k, const std::uint8_t* bytes, std::int64_t count) {
                out.writeAt(base + (k * height + y + row) * rowBytes, bytes, count);
            });
            y += rows;
        }
        co_return;
    }

    std::array<PSDChannelSpill, 4> channels;
    for (auto& channel : channels) {
        channel.rowLengths.reserve(static_cast<std::size_t>(height));
        channel.data = std::make_unique<PSDSpillFile>(folder, out.name());
    }
    for (std::int64_t y = 0; y < height;) {
        core::checkCancellation();
        const std::int64_t rows = std::min(height - y, band);
        const QImage image = co_await renderer.composite(state, core::CompositeSource::visible(),
                                                         core::PixelRect(0, y, width, rows), 1, space, 32);
        packer.add(image, rows, [&](std::int64_t, int k, const std::uint8_t* bytes, std::int64_t count) {
            channels[static_cast<std::size_t>(k)].rowLengths.push_back(count);
            channels[static_cast<std::size_t>(k)].data->append(bytes, count);
        });
        y += rows;
    }
    PSDByteWriter head;
    head.bytes.reserve(static_cast<std::size_t>(2 + 4 * height * (psb ? 4 : 2)));
    head.u16(1);
    for (const auto& channel : channels)
        for (std::int64_t length : channel.rowLengths) {
            if (psb)
                head.u32(static_cast<std::uint32_t>(length));
            else
                head.u16(static_cast<std::uint16_t>(length));
        }
    out.append(head.bytes);
    for (const auto& channel : channels) channel.data->copyTo(out);
}

} // namespace

std::int64_t bandHeight(std::int64_t width, std::int64_t height)
{
    std::int64_t band = 256;
    if (width <= 16'384)
        band = std::max<std::int64_t>((std::int64_t{1} << 26) / (16 * std::max<std::int64_t>(width, 1)) / 256 * 256, 256);
    return std::min(band, std::max<std::int64_t>(height, 1));
}

std::pair<std::uint32_t, std::uint32_t> storedSamples(float premultiplied, float alpha, int bits)
{
    const float maximum = bits == 16 ? 65535.0f : 255.0f;
    const float a = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;
    return {psdSample(premultiplied, a, maximum), static_cast<std::uint32_t>(std::lround(a * maximum))};
}

bool isLargeDocument(core::PixelSize canvas)
{
    return canvas.width > largestPSDSide || canvas.height > largestPSDSide;
}

bool packsRows(std::int64_t width, int bits, bool psb)
{
    return psb || PackBitsEncoder::worstCase(width * bits / 8) <= 65'535;
}

core::Task<void> write(core::DocumentState state, std::filesystem::path file, int depth, core::ColorSpace colorSpace,
                       const core::OffscreenRenderer& renderer, Progress progress)
{
    const int bits = depth == 16 ? 16 : 8;
    const bool psb = isLargeDocument(state.canvas.size);
    const std::vector<Plan> plans = plan(state, psb);
    if (static_cast<std::int64_t>(plans.size()) > maximumRecords)
        throw ExportError::tooManyLayers(static_cast<std::int64_t>(plans.size()), maximumRecords);

    PSDOutputFile out(file, file.filename().string());
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    try {
        out.append(psdHeaderAndResources(state, bits, psb, colorSpace));
        co_await psdWriteLayerSection(state, plans, bits, psb, colorSpace, renderer, out, folder, progress);
        core::checkCancellation();
        psdReport(progress, 0.75, FileIOStrings::s("fileio.progress.composite", "Writing merged image…"));
        co_await psdWriteComposite(state, bits, psb, colorSpace, renderer, out, folder);
        out.sync();
    } catch (...) {
        // A file cut short must not pass for a Photoshop file.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw;
    }
    psdReport(progress, 0.95);
}

} // namespace tavrin::fileio::PSDLayeredWriter
