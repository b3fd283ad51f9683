#pragma once
// The model behind the Export As dialog: the chosen format and options, the
// size they give, whether it can be written and the suggested file name; it
// starts the export as a job of the job centre on a snapshot of the document,
// follows its progress and remembers the format and options after a
// successful export. `ExportJob::start` is the one way exports start, from
// the dialog and from quick export.
//
// Thread safety: main thread only, except the progress callback of
// `ExportJob::start`, which may be called on any thread.
#include "Core/Jobs/Jobs.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Observation.h"
#include "Features/FileIO/Export/ExportOptions.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {
class DocumentEditing;
class OffscreenRenderer;
class SettingsStore;
} // namespace tavrin::core

namespace tavrin::fileio {

namespace ExportJob {
/// Starts the export of `state` as a tracked job titled "Export “name”";
/// each progress report goes to the job's reporter, then to `progress`. The
/// handle comes back at once; the pipeline's error ends the job.
std::shared_ptr<core::JobHandle> start(core::DocumentState state, ExportFormat format, ImageExportOptions options,
                                       std::shared_ptr<const core::OffscreenRenderer> renderer,
                                       std::filesystem::path url, core::JobCenter& jobs,
                                       std::optional<core::DocumentID> documentID,
                                       std::function<void(double, std::optional<std::string>)> progress = {});
} // namespace ExportJob

class ExportController : public std::enable_shared_from_this<ExportController> {
public:
    struct Phase {
        enum class Kind : std::uint8_t { editing, exporting, finished, failed };
        Kind kind = Kind::editing;
        /// The written file's name (finished) or the failure message (failed).
        std::string text;

        static Phase editing() { return {}; }
        static Phase exporting() { return {Kind::exporting, {}}; }
        static Phase finished(std::string name) { return {Kind::finished, std::move(name)}; }
        static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    /// The document is held weakly where it is a document session; the job
    /// centre must be held by a shared pointer (it tracks the export).
    static std::shared_ptr<ExportController> make(core::DocumentEditing& document, core::SettingsStore& settings,
                                                  core::JobCenter& jobs);

    ExportFormat format() const { return format_.get(); }
    /// Stores the format; a bit depth the format does not offer becomes 8.
    void setFormat(ExportFormat format);
    const ImageExportOptions& options() const { return options_.get(); }
    void setOptions(ImageExportOptions options) { options_.set(std::move(options)); }
    const Phase& phase() const { return phase_.get(); }
    double fraction() const { return fraction_.get(); }
    const std::optional<std::string>& statusMessage() const { return statusMessage_.get(); }
    const std::string& documentName() const { return documentName_; }
    const core::CanvasInfo& initialCanvas() const { return initialCanvas_; }
    /// The document while it is open.
    core::DocumentEditing* document() const;
    /// The canvas of the open document, else the one captured at creation.
    core::CanvasInfo canvas() const;

    bool writesLayers() const;
    core::PixelSize resultSize() const;
    bool isSizeValid() const;
    std::string suggestedFileName() const;
    double percent() const { return options().percent; }
    /// Clamped to 0.01 … 100,000; a value that is not finite stores 100.
    void setPercent(double percent);
    void setPixelWidth(std::int64_t width);
    void setPixelHeight(std::int64_t height);

    /// Starts the export to `url` (once: a second call while it runs returns
    /// the running task). The task ends with nothing, a cancellation or the
    /// export's error.
    std::shared_ptr<core::TaskHandle> exportTo(std::filesystem::path url);

    /// One progress report of the running export, on the main thread:
    /// the fraction only grows, a message replaces the shown one; ignored
    /// outside an export.
    void report(double fraction, std::optional<std::string> message);

    const std::shared_ptr<core::TaskHandle>& task() const { return task_; }
    const std::shared_ptr<core::JobHandle>& job() const { return job_; }
    /// Called with the written file after a successful export.
    std::function<void(const std::filesystem::path&)> onFinish;

    /// Called after any change of the format, options, phase, fraction or
    /// status message.
    [[nodiscard]] core::Subscription observe(std::function<void()> observer) const
    {
        return changes_.observe(std::move(observer));
    }

    /// `resultSize`'s sides are each 1 … 65,535 and their product at most 400,000,000.
    static bool isValidSize(core::PixelSize size);

private:
    ExportController(core::DocumentEditing& document, core::SettingsStore& settings, core::JobCenter& jobs);
    void finished(const std::filesystem::path& url);
    friend core::Task<void> followExport(std::weak_ptr<ExportController> controller,
                                         std::shared_ptr<core::JobHandle> job, std::filesystem::path url);
    void connect();

    core::Observable<ExportFormat::Case> format_{ExportFormat::png};
    core::Observable<ImageExportOptions> options_;
    core::Observable<Phase> phase_;
    core::Observable<double> fraction_{0.0};
    core::Observable<std::optional<std::string>> statusMessage_;
    std::string documentName_;
    core::CanvasInfo initialCanvas_;
    core::DocumentEditing* document_;
    std::weak_ptr<void> documentAlive_;
    bool documentTracked_ = false;
    core::SettingsStore& settings_;
    core::JobCenter& jobs_;
    std::shared_ptr<core::TaskHandle> task_;
    std::shared_ptr<core::JobHandle> job_;
    mutable core::ObserverList changes_;
    std::vector<core::Subscription> subscriptions_;
};

} // namespace tavrin::fileio
