#include "Features/Paint/Photoshop/PhotoshopImport.h"

#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Photoshop/ABRBrushMapper.h"
#include "Features/Paint/Photoshop/ABRReader.h"
#include "Features/Paint/Photoshop/GRDReader.h"
#include "Features/Paint/Photoshop/PSByteReader.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavrin::paint {

std::string_view rawValue(PhotoshopPresetKind kind)
{
    switch (kind) {
    case PhotoshopPresetKind::brushes: return "abr";
    case PhotoshopPresetKind::gradients: return "grd";
    case PhotoshopPresetKind::swatches: return "aco";
    case PhotoshopPresetKind::patterns: return "pat";
    }
    return "abr";
}

std::optional<PhotoshopPresetKind> photoshopPresetKind(std::string_view raw)
{
    for (PhotoshopPresetKind kind : allPhotoshopPresetKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::vector<std::string> allowedPhotoshopExtensions()
{
    std::vector<std::string> out;
    for (PhotoshopPresetKind kind : allPhotoshopPresetKinds) out.emplace_back(rawValue(kind));
    return out;
}

namespace {

/// The extension without its dot, as stored.
std::string presetExtension(const fs::path& file)
{
    std::string ext = file.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return ext;
}

std::optional<PhotoshopPresetKind> presetKindOf(const fs::path& file)
{
    std::string ext = presetExtension(file);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return photoshopPresetKind(ext);
}

/// Sorting key: the path in its composed form, so equivalent spellings sort together.
std::string presetSortKey(const fs::path& file)
{
    return QString::fromStdString(file.string()).normalized(QString::NormalizationForm_C).toStdString();
}

void throwSizeTooLarge(std::int64_t size)
{
    throw PSReadError::implausible("Datei " + std::to_string(size / 1'048'576) + " MB");
}

/// Closes a descriptor when the read ends, however it ends.
struct PresetFileDescriptor {
    int fd = -1;
    ~PresetFileDescriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::string unreadableMessage(const fs::path& file)
{
    return PaintStrings::s("paint.ps.error.unreadable", "“%@” could not be read.", {file.filename().string()});
}

} // namespace

// ------------------------------------------------------------ scan and parse

namespace PhotoshopImporter {

std::vector<fs::path> scan(const std::vector<fs::path>& chosen)
{
    std::vector<fs::path> found;
    bool stopped = false;
    for (const fs::path& path : chosen) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (error || !fs::exists(status)) continue;
        if (!fs::is_directory(status)) {
            if (presetKindOf(path)) found.push_back(path);
            continue;
        }
        // Links to folders are not followed (the iterator's default), and a
        // link is never taken for a regular file.
        fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
        if (error) continue;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
            if (error) break;
            const std::string name = it->path().filename().string();
            if (!name.empty() && name.front() == '.') {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            if (!presetKindOf(it->path())) continue;
            std::error_code statusError;
            const fs::file_status own = it->symlink_status(statusError);
            if (statusError || !fs::is_regular_file(own)) continue;
            found.push_back(it->path());
            if (found.size() >= scanLimit) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
    }

    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(found.size());
    for (fs::path& p : found) keyed.emplace_back(presetSortKey(p), std::move(p));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> sorted;
    sorted.reserve(keyed.size());
    if (stopped) {
        for (auto& [key, p] : keyed) sorted.push_back(std::move(p));
        return sorted;
    }
    std::set<std::string> seen;
    for (auto& [key, p] : keyed)
        if (seen.insert(p.lexically_normal().string()).second) sorted.push_back(std::move(p));
    return sorted;
}

std::vector<std::uint8_t> readPresetBytes(const fs::path& file, std::int64_t limit)
{
    // Without O_NONBLOCK a FIFO without a writer would hold the import for good.
    PresetFileDescriptor fd{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (fd.fd < 0) throw core::Error(unreadableMessage(file));
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0) throw core::Error(unreadableMessage(file));
    if (!S_ISREG(info.st_mode)) throw PSReadError::notSupported("keine reguläre Datei");
    if (std::int64_t(info.st_size) > limit) throwSizeTooLarge(std::int64_t(info.st_size));

    // The size may change while reading: never hold more than limit + 1 bytes.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(std::max<std::int64_t>(info.st_size, 0)));
    constexpr std::size_t chunk = 1 << 20;
    std::size_t total = 0;
    for (;;) {
        const std::size_t room = std::size_t(limit + 1) - total;
        if (room == 0) break;
        bytes.resize(total + std::min(chunk, room));
        const ssize_t n = ::read(fd.fd, bytes.data() + total, bytes.size() - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw core::Error(unreadableMessage(file));
        }
        if (n == 0) break;
        total += std::size_t(n);
    }
    bytes.resize(total);
    if (std::int64_t(total) > limit) throwSizeTooLarge(std::int64_t(total));
    return bytes;
}

PhotoshopParsedFile parse(const fs::path& file)
{
    const std::optional<PhotoshopPresetKind> kind = presetKindOf(file);
    if (!kind) throw PSReadError::notSupported(presetExtension(file));
    const std::vector<std::uint8_t> bytes = readPresetBytes(file);

    PhotoshopParsedFile parsed;
    parsed.url = file;
    parsed.kind = *kind;
    parsed.setName = file.stem().string();
    const std::span<const std::uint8_t> data(bytes);
    switch (*kind) {
    case PhotoshopPresetKind::brushes: {
        ABRContents contents = ABRReader::read(data);
        const std::int64_t failed = contents.failedSamples, overBudget = contents.overBudgetSamples;
        parsed.clippedTips = std::count_if(contents.samples.begin(), contents.samples.end(),
                                           [](const ABRSample& s) { return s.wasClipped; });
        parsed.version = contents.version;
        parsed.wasTruncated = contents.wasTruncated;
        const bool modern = !contents.presets.empty();
        ABRBrushMapper::Result mapped =
            modern ? ABRBrushMapper::modernTips(std::move(contents)) : ABRBrushMapper::legacyTips(std::move(contents));
        parsed.tips = std::move(mapped.tips);
        parsed.skippedTips = mapped.skipped + failed + overBudget;
        parsed.overBudgetTips = overBudget;
        if (parsed.tips.empty()) throw PSReadError::implausible("keine lesbare Spitze");
        break;
    }
    case PhotoshopPresetKind::gradients: {
        GRDReader::Result result = GRDReader::readAll(data);
        parsed.gradients = std::move(result.gradients);
        parsed.skippedNoiseGradients = result.skippedNoiseGradients;
        break;
    }
    case PhotoshopPresetKind::swatches:
        parsed.swatches = ACOReader::read(data);
        break;
    case PhotoshopPresetKind::patterns: {
        PATContents contents = PATReader::read(data);
        parsed.patterns = std::move(contents.patterns);
        parsed.skippedPatterns = std::move(contents.skipped);
        parsed.patternModes = std::move(contents.modeCounts);
        parsed.largestPatternEdge = contents.largestEdge;
        parsed.version = contents.version;
        parsed.wasTruncated = contents.wasTruncated;
        if (parsed.patterns.empty()) throw PSReadError::implausible("kein lesbares Muster");
        break;
    }
    }
    return parsed;
}

} // namespace PhotoshopImporter

// ------------------------------------------------------------ report

void PhotoshopImportReport::add(const PhotoshopParsedFile& file)
{
    ++filesRead;
    switch (file.kind) {
    case PhotoshopPresetKind::brushes: {
        ++brushFiles;
        const auto count = std::int64_t(file.tips.size());
        tips += count;
        approximatedTips += std::count_if(file.tips.begin(), file.tips.end(),
                                          [](const core::BrushLibrary::ImportedTip& t) { return !t.notes.empty(); });
        skippedTips += file.skippedTips;
        if (file.wasTruncated) ++truncatedFiles;
        clippedTips += file.clippedTips;
        overBudgetTips += file.overBudgetTips;
        if (count > 0 && std::none_of(file.tips.begin(), file.tips.end(), [](const auto& t) { return bool(t.mask); }))
            fullyApproximatedSets.push_back(file.setName);
        if (!file.version.empty()) tipsByVersion[file.version] += count;
        break;
    }
    case PhotoshopPresetKind::gradients:
        ++gradientFiles;
        gradients += std::int64_t(file.gradients.size());
        skippedNoiseGradients += file.skippedNoiseGradients;
        break;
    case PhotoshopPresetKind::swatches:
        ++swatchFiles;
        swatches += std::int64_t(file.swatches.size());
        approximatedSwatches += std::count_if(file.swatches.begin(), file.swatches.end(), [](const PSSwatchColor& c) {
            return c.space == ACOReader::Space::cmyk || c.space == ACOReader::Space::lab ||
                   c.space == ACOReader::Space::wideCMYK;
        });
        break;
    case PhotoshopPresetKind::patterns:
        ++patternFiles;
        patterns += std::int64_t(file.patterns.size());
        for (const auto& [reason, count] : file.skippedPatterns) skippedPatterns[reason] += count;
        for (const auto& [mode, count] : file.patternModes) patternModes[mode] += count;
        largestPatternEdge = std::max(largestPatternEdge, file.largestPatternEdge);
        if (file.wasTruncated) ++truncatedFiles;
        break;
    }
}

std::int64_t PhotoshopImportReport::skippedPatternsTotal() const
{
    std::int64_t total = 0;
    for (const auto& [reason, count] : skippedPatterns) total += count;
    return total;
}

std::string PhotoshopImportReport::summary() const
{
    std::vector<std::string> lines;
    if (tips >= 1) lines.push_back(PaintStrings::s("paint.ps.report.brushes", "%lld brushes from %lld files", {tips, brushFiles}));
    if (gradients > 0) lines.push_back(PaintStrings::s("paint.ps.report.gradients", "%lld gradients", {gradients}));
    if (swatches > 0) lines.push_back(PaintStrings::s("paint.ps.report.swatches", "%lld swatches", {swatches}));
    if (patterns > 0)
        lines.push_back(PaintStrings::s("paint.ps.report.patterns", "%lld patterns from %lld files", {patterns, patternFiles}));
    if (approximatedTips > 0)
        lines.push_back(PaintStrings::s("paint.ps.report.approximated", "%lld approximated", {approximatedTips}));
    const std::int64_t skipped = skippedTips + skippedNoiseGradients + skippedPatternsTotal();
    if (skipped > 0) lines.push_back(PaintStrings::s("paint.ps.report.skipped", "%lld skipped", {skipped}));
    if (truncatedFiles > 0)
        lines.push_back(PaintStrings::s("paint.ps.report.truncated", "%lld files read incompletely", {truncatedFiles}));
    if (clippedTips > 0)
        lines.push_back(PaintStrings::s("paint.ps.report.clipped", "%lld tips with missing rows", {clippedTips}));
    if (!failures.empty())
        lines.push_back(PaintStrings::s("paint.ps.report.failed", "%lld files failed", {std::int64_t(failures.size())}));
    if (lines.empty()) return PaintStrings::s("paint.ps.report.nothing", "Nothing imported");
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += " · ";
        out += lines[i];
    }
    return out;
}

} // namespace tavrin::paint
