#include "Features/Paint/Photoshop/PhotoshopImportRunner.h"

#include "Core/Jobs/Jobs.h"
#include "Core/Painting/GroupLibrary.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"
#include "Features/Paint/PaintStrings.h"
#include "Features/Paint/Photoshop/GradientLibrary.h"

#include <QPointer>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>

namespace fs = std::filesystem;

namespace tavrin::paint {

using core::Task;

namespace {

/// Lets other waiting work of the event loop run, then goes on (a queued resumption).
struct ImportYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(0, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

/// Whether the group index is due: it grew by a quarter since its last write
/// (any growth from nothing).
bool importIndexDue(std::size_t written, std::size_t indexed) { return 4 * (written - indexed) >= indexed; }

/// The items of one batch: [first, end) of the resources.
std::size_t importBatchEnd(const std::vector<std::int64_t>& sizes, std::size_t first)
{
    std::size_t end = first + 1;
    std::int64_t bytes = sizes[first];
    while (end < sizes.size() && end - first < PhotoshopImportRunner::batchItemLimit &&
           bytes + sizes[end] <= PhotoshopImportRunner::batchByteLimit) {
        bytes += sizes[end];
        ++end;
    }
    return end;
}

/// The batched write of one brush or pattern file. `writeImages(group, first,
/// end)` writes the images of a batch only, `writeIndex(group)` the group
/// index; both throw the library's error.
template <class Group, class Resource, class WriteImages, class WriteIndex>
Task<void> commitBatched(Group group, std::vector<Resource> resources, std::vector<Resource> Group::*items,
                         std::vector<std::int64_t> sizes, WriteImages writeImages, WriteIndex writeIndex,
                         std::function<void()> onHop)
{
    std::size_t written = 0, indexed = 0;
    // Before the commit stops, the index covers every image written so far.
    const auto closeIndex = [&] {
        if (indexed == written) return;
        (group.*items).assign(resources.begin(), resources.begin() + std::ptrdiff_t(written));
        writeIndex(group);
        indexed = written;
    };
    while (written < resources.size()) {
        if (core::isCancelled()) {
            closeIndex();
            throw core::CancellationError();
        }
        const std::size_t end = importBatchEnd(sizes, written);
        bool failed = false;
        std::exception_ptr failure;
        try {
            writeImages(group, written, end);
        } catch (...) {
            failed = true;
            failure = std::current_exception();
        }
        if (failed) {
            try {
                closeIndex();
            } catch (...) {
                // The image write's error is the one to report.
            }
            std::rethrow_exception(failure);
        }
        written = end;
        if (written == resources.size() || importIndexDue(written, indexed)) closeIndex();
        if (onHop) onHop();
        ImportYield yield;
        co_await yield;
    }
}

Task<void> commitBrushFile(const PhotoshopParsedFile& file, PhotoshopImportRunner::Folder directory,
                           std::function<void()> onHop)
{
    if (file.tips.empty()) co_return;
    const auto noted = [](std::vector<core::BrushImportNote>& notes, core::BrushImportNote note) {
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    };
    std::vector<core::BrushTipResource> resources;
    std::vector<std::int64_t> sizes;
    auto masks = std::make_shared<core::BrushLibrary::Masks>();
    resources.reserve(file.tips.size());
    sizes.reserve(file.tips.size());
    for (const core::BrushLibrary::ImportedTip& tip : file.tips) {
        const core::Uuid id = core::Uuid::random();
        std::vector<core::BrushImportNote> notes = tip.notes;
        core::BrushTipResource::Shape shape = core::BrushTipResource::Shape::round(tip.hardness);
        std::int64_t size = 0;
        if (tip.mask) {
            const core::BrushTipMask& m = *tip.mask;
            if (m.width() < m.originalWidth() || m.height() < m.originalHeight())
                noted(notes, core::BrushImportNote::downscaled);
            shape = core::BrushTipResource::Shape::bitmap(core::uuidString(id) + ".png", m.width(), m.height());
            size = std::int64_t(m.coverage().size());
            masks->emplace(id, tip.mask);
        } else {
            noted(notes, core::BrushImportNote::computedTipApproximated);
        }
        resources.emplace_back(id, tip.name, std::move(shape), tip.diameter, tip.spacing, tip.angle, tip.roundness,
                               tip.dynamics, std::move(notes));
        sizes.push_back(size);
    }
    const std::int64_t order = core::GroupLibrary::nextOrder(core::BrushLibrary::list(directory).groups);
    core::BrushGroup group(core::Uuid::random(), core::BrushLibrary::sanitized(file.setName), {}, order, true);

    auto ids = std::make_shared<std::vector<core::Uuid>>();
    ids->reserve(resources.size());
    for (const core::BrushTipResource& r : resources) ids->push_back(r.id);
    const auto writeImages = [masks, ids, directory](const core::BrushGroup& g, std::size_t first, std::size_t end) {
        core::BrushLibrary::Masks batch;
        for (std::size_t i = first; i < end; ++i)
            if (const auto it = masks->find((*ids)[i]); it != masks->end()) batch.emplace(it->first, it->second);
        core::BrushLibrary::writeMasks(g, batch, directory);
    };
    const auto writeIndex = [directory](const core::BrushGroup& g) { core::BrushLibrary::write(g, {}, directory); };
    co_await commitBatched(std::move(group), std::move(resources), &core::BrushGroup::tips, std::move(sizes),
                           writeImages, writeIndex, std::move(onHop));
}

Task<void> commitPatternFile(const PhotoshopParsedFile& file, PhotoshopImportRunner::Folder directory,
                             std::function<void()> onHop)
{
    if (file.patterns.empty()) co_return;
    std::vector<core::PatternResource> resources;
    std::vector<std::int64_t> sizes;
    resources.reserve(file.patterns.size());
    for (const core::PatternLibrary::ImportedPattern& pattern : file.patterns) {
        const core::Uuid id = core::Uuid::random();
        resources.emplace_back(id, pattern.name, pattern.photoshopID, pattern.image.width, pattern.image.height,
                               core::uuidString(id) + ".png");
        sizes.push_back(pattern.image.byteCount());
    }
    const std::int64_t order = core::GroupLibrary::nextOrder(core::PatternLibrary::list(directory).groups);
    core::PatternGroup group(core::Uuid::random(), core::PatternLibrary::sanitized(file.setName), {}, order, true);

    const PhotoshopParsedFile* source = &file;
    auto ids = std::make_shared<std::vector<core::Uuid>>();
    for (const core::PatternResource& r : resources) ids->push_back(r.id);
    const auto writeImages = [source, ids, directory](const core::PatternGroup& g, std::size_t first, std::size_t end) {
        core::PatternLibrary::Images batch;
        for (std::size_t i = first; i < end; ++i) batch.emplace((*ids)[i], source->patterns[i].image);
        core::PatternLibrary::writeImages(g, batch, directory);
    };
    const auto writeIndex = [directory](const core::PatternGroup& g) {
        core::PatternLibrary::write(g, {}, directory);
    };
    co_await commitBatched(std::move(group), std::move(resources), &core::PatternGroup::patterns, std::move(sizes),
                           writeImages, writeIndex, std::move(onHop));
}

} // namespace

SwatchSet::Entry PhotoshopImportRunner::swatchEntry(const PSSwatchColor& swatch)
{
    QString name = QString::fromStdString(swatch.name);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control) clean.append(c);
    // At most 120 characters as the user sees them (a letter with its marks is one).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, clean);
    int count = 0;
    qsizetype cut = clean.size();
    while (finder.toNextBoundary() != -1) {
        if (++count == 120) {
            cut = finder.position();
            break;
        }
    }
    clean.truncate(cut);

    SwatchSet::Entry entry;
    entry.id = core::Uuid::random();
    entry.name = clean.toStdString();
    entry.color = swatch.color;
    switch (swatch.space) {
    case ACOReader::Space::rgb: entry.space = "RGB"; break;
    case ACOReader::Space::hsb: entry.space = "HSB"; break;
    case ACOReader::Space::cmyk:
    case ACOReader::Space::wideCMYK: entry.space = "CMYK"; entry.isApproximate = true; break;
    case ACOReader::Space::lab: entry.space = "Lab"; entry.isApproximate = true; break;
    case ACOReader::Space::grayscale: entry.space = PaintStrings::s("paint.ps.space.gray", "Grayscale"); break;
    }
    return entry;
}

Task<void> PhotoshopImportRunner::commit(const PhotoshopParsedFile& file, Folder brushDir, Folder gradientDir,
                                         Folder swatchDir, Folder patternDir, std::function<void()> onHop)
{
    core::assertMainThread();
    switch (file.kind) {
    case PhotoshopPresetKind::brushes:
        co_await commitBrushFile(file, std::move(brushDir), std::move(onHop));
        break;
    case PhotoshopPresetKind::patterns:
        co_await commitPatternFile(file, std::move(patternDir), std::move(onHop));
        break;
    case PhotoshopPresetKind::gradients: {
        if (file.gradients.empty()) co_return;
        const std::int64_t order = core::GroupLibrary::nextOrder(GradientLibrary::list(gradientDir).sets);
        GradientLibrary::write(
            GradientSet{core::Uuid::random(), GradientDefinition::sanitized(file.setName), file.gradients, order},
            gradientDir);
        if (onHop) onHop();
        break;
    }
    case PhotoshopPresetKind::swatches: {
        if (file.swatches.empty()) co_return;
        const std::int64_t order = core::GroupLibrary::nextOrder(SwatchSetLibrary::list(swatchDir).sets);
        SwatchSet set{core::Uuid::random(), GradientDefinition::sanitized(file.setName), {}, order};
        set.entries.reserve(file.swatches.size());
        for (const PSSwatchColor& swatch : file.swatches) set.entries.push_back(swatchEntry(swatch));
        SwatchSetLibrary::write(set, swatchDir);
        if (onHop) onHop();
        break;
    }
    }
}

// ------------------------------------------------------------ the run

/// The job of one run; holds the runner weakly.
struct PhotoshopImportRun {
    static Task<void> run(QPointer<PhotoshopImportRunner> runner, std::vector<fs::path> urls,
                          std::array<PhotoshopImportRunner::Folder, 4> folders,
                          std::function<void()> onHop, PhotoshopImportRunner::OnFinish onFinish,
                          core::JobReporter reporter)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto scanBody = [urls] { return PhotoshopImporter::scan(urls); };
        const std::vector<fs::path> files = co_await core::runOffMain(scanBody);
        PhotoshopImportReport report;
        report.filesTotal = std::int64_t(files.size());
        reporter(0.0);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (core::isCancelled()) {
                report.wasCancelled = true;
                break;
            }
            const std::string name = files[i].filename().string();
            bool cancelled = false;
            std::optional<std::string> failure;
            try {
                const fs::path path = files[i];
                const auto parseBody = [path] { return PhotoshopImporter::parse(path); };
                const PhotoshopParsedFile parsed = co_await core::runOffMain(parseBody);
                co_await PhotoshopImportRunner::commit(parsed, folders[0], folders[1], folders[2], folders[3], onHop);
                if (runner) runner->revision_.set(runner->revision_.peek() + 1);
                report.add(parsed);
            } catch (const core::CancellationError&) {
                cancelled = true;
            } catch (const std::exception& error) {
                failure = error.what();
            }
            if (cancelled) {
                report.wasCancelled = true;
                break;
            }
            if (failure) report.failures.push_back({name, *failure});
            reporter(double(i + 1) / double(files.size()), name);
            ImportYield yield;
            co_await yield;
        }
        report.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (runner) {
            runner->isRunning_.set(false);
            runner->report_ = report;
        }
        if (onFinish) onFinish(report);
    }
};

std::shared_ptr<core::JobHandle> PhotoshopImportRunner::start(std::vector<fs::path> urls, core::JobCenter& jobs,
                                                              OnFinish onFinish)
{
    core::assertMainThread();
    isRunning_.set(true);
    const std::array<Folder, 4> folders{brushDirectory, gradientDirectory, swatchDirectory, patternDirectory};
    QPointer<PhotoshopImportRunner> weak(this);
    core::JobCenter::Operation operation = [weak, urls = std::move(urls), folders, onHop = onLibraryWrite,
                                            onFinish = std::move(onFinish)](core::JobReporter reporter) {
        return PhotoshopImportRun::run(weak, urls, folders, onHop, onFinish, std::move(reporter));
    };
    return jobs.track(PaintStrings::r("paint.ps.job.title", "Importing Photoshop presets"), std::nullopt,
                      std::move(operation));
}

} // namespace tavrin::paint
