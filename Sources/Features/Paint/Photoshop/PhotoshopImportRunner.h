#pragma once
// One import of Photoshop preset files as a background job: the chosen files
// and folders are scanned and each file is read off the main thread, then
// written into the user's libraries as a new brush group, pattern group,
// gradient set or swatch set, and counted in a report that goes to the caller
// when the run has ended.
//
// Thread safety: the runner and its properties belong to the main thread.
// A run is a coroutine on the main thread that sends the reading of each file
// to a worker and writes the libraries between its suspension points, in
// batches, so the main thread is never held for long.
#include "Core/Support/Observation.h"
#include "Core/Support/Task.h"
#include "Features/Paint/Photoshop/PhotoshopImport.h"
#include "Features/Paint/Photoshop/SwatchSetLibrary.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin::core {
class JobCenter;
class JobHandle;
} // namespace tavrin::core

namespace tavrin::paint {

class PhotoshopImportRunner : public QObject {
public:
    /// At most this many tips or patterns go into one library write …
    static constexpr std::size_t batchItemLimit = 64;
    /// … and at most this many image bytes, unless one item alone is larger.
    static constexpr std::int64_t batchByteLimit = 524'288;

    using Folder = std::optional<std::filesystem::path>;
    using OnFinish = std::function<void(const PhotoshopImportReport&)>;

    PhotoshopImportRunner() = default;

    /// The report of the last run that ended while the runner existed.
    const std::optional<PhotoshopImportReport>& report() const { return report_; }
    const core::Observable<bool>& isRunning() const { return isRunning_; }
    /// One more after every file whose commit succeeded.
    const core::Observable<std::int64_t>& revision() const { return revision_; }

    /// Library folders of runs started from now on; none: the default folders.
    Folder brushDirectory, gradientDirectory, swatchDirectory, patternDirectory;
    /// Runs after every library write of runs started from now on (the
    /// program sets none; tests step a run with it).
    std::function<void()> onLibraryWrite;

    /// Starts one run as a job of `jobs` (which must be held by a shared
    /// pointer) and answers its handle at once. `onFinish` runs on the main
    /// thread with the finished report, also when the runner is gone by then.
    std::shared_ptr<core::JobHandle> start(std::vector<std::filesystem::path> urls, core::JobCenter& jobs,
                                           OnFinish onFinish);

    /// Writes one parsed file into the library of its kind: brushes and
    /// patterns in batches (cancellation is tested before each; what was
    /// written stays), a gradient or swatch file as one new set. `onHop` runs
    /// after every library write. `file` must outlive the task.
    static core::Task<void> commit(const PhotoshopParsedFile& file, Folder brushDir, Folder gradientDir,
                                   Folder swatchDir, Folder patternDir, std::function<void()> onHop = {});

    /// The entry of one swatch under a new id: its name without control
    /// characters and cut to 120 characters, the source space's label, and
    /// whether RGB cannot hold the colour exactly.
    static SwatchSet::Entry swatchEntry(const PSSwatchColor& swatch);

private:
    friend struct PhotoshopImportRun;
    std::optional<PhotoshopImportReport> report_;
    core::Observable<bool> isRunning_;
    core::Observable<std::int64_t> revision_;
};

} // namespace tavrin::paint
