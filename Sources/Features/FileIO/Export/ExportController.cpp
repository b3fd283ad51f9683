#include "Features/FileIO/Export/ExportController.h"

#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Settings/Settings.h"
#include "Core/Support/CoreErrors.h"
#include "Features/FileIO/Export/ExportPipeline.h"
#include "Features/FileIO/Export/FileIOSettings.h"
#include "Features/FileIO/FileIOStrings.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cmath>

namespace tavrin::fileio {

namespace {

// A named coroutine: its parameters live in the frame for the whole export.
core::Task<void> exportOperation(core::DocumentState state, ExportFormat format, ImageExportOptions options,
                                 std::shared_ptr<const core::OffscreenRenderer> renderer, std::filesystem::path url,
                                 core::JobReporter reporter,
                                 std::function<void(double, std::optional<std::string>)> progress)
{
    ExportProgress forward = [reporter, progress](double fraction, std::optional<std::string> message) {
        reporter(fraction, message);
        if (progress) progress(fraction, std::move(message));
    };
    co_await ExportPipeline::run(std::move(state), format, std::move(options), *renderer, std::move(url),
                                 std::move(forward));
}

std::string trimmedName(const std::string& name)
{
    const auto first = name.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(" \t\r\n");
    return name.substr(first, last - first + 1);
}

ImageExportOptions withFullSize(ImageExportOptions options)
{
    options.sizeUnit = ExportSizeUnit::percent;
    options.percent = 100;
    options.pixelWidth = 0;
    options.pixelHeight = 0;
    return options;
}

std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "?";
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

core::Task<void> failNoDocument() { throw ExportError::noDocument(); co_return; }

} // namespace

std::shared_ptr<core::JobHandle> ExportJob::start(core::DocumentState state, ExportFormat format,
                                                  ImageExportOptions options,
                                                  std::shared_ptr<const core::OffscreenRenderer> renderer,
                                                  std::filesystem::path url, core::JobCenter& jobs,
                                                  std::optional<core::DocumentID> documentID,
                                                  std::function<void(double, std::optional<std::string>)> progress)
{
    const core::LocalizedString title(std::string(FileIOStrings::table), "fileio.job.export", "Export “%@”",
                                      {core::FormatArg(url.filename().string())});
    core::JobCenter::Operation operation = [state = std::move(state), format, options = std::move(options),
                                            renderer = std::move(renderer), url = std::move(url),
                                            progress = std::move(progress)](core::JobReporter reporter) {
        return exportOperation(state, format, options, renderer, url, std::move(reporter), progress);
    };
    return jobs.track(title, std::move(documentID), std::move(operation));
}

// ------------------------------------------------------------ controller

ExportController::ExportController(core::DocumentEditing& document, core::SettingsStore& settings,
                                   core::JobCenter& jobs)
    : document_(&document), settings_(settings), jobs_(jobs)
{
    if (auto* session = dynamic_cast<core::DocumentSession*>(&document)) {
        documentAlive_ = std::weak_ptr<void>(session->shared_from_this());
        documentTracked_ = true;
    }
    initialCanvas_ = document.state().canvas;
    documentName_ = trimmedName(document.displayName());
    if (documentName_.empty()) documentName_ = FileIOStrings::s("fileio.export.untitled", "Untitled");
    const ExportStartFormat start = settings.get(FileIOSettings::exportStartFormat);
    format_.set(start.resolve(FileIOSettings::lastExportFormat(settings)));
    // A remembered depth stays until the format is next chosen.
    options_.set(withFullSize(settings.get(FileIOSettings::exportOptions)));
}

std::shared_ptr<ExportController> ExportController::make(core::DocumentEditing& document,
                                                         core::SettingsStore& settings, core::JobCenter& jobs)
{
    std::shared_ptr<ExportController> controller(new ExportController(document, settings, jobs));
    controller->connect();
    return controller;
}

void ExportController::connect()
{
    const auto forward = [this] { changes_.notify(); };
    subscriptions_.push_back(format_.observe(forward));
    subscriptions_.push_back(options_.observe(forward));
    subscriptions_.push_back(phase_.observe(forward));
    subscriptions_.push_back(fraction_.observe(forward));
    subscriptions_.push_back(statusMessage_.observe(forward));
}

core::DocumentEditing* ExportController::document() const
{
    if (documentTracked_ && documentAlive_.expired()) return nullptr;
    return document_;
}

core::CanvasInfo ExportController::canvas() const
{
    if (const auto* d = document()) return d->state().canvas;
    return initialCanvas_;
}

void ExportController::setFormat(ExportFormat format)
{
    format_.set(format);
    const auto depths = format.bitDepths();
    if (std::find(depths.begin(), depths.end(), options_.peek().bitDepth) == depths.end())
        options_.mutate([](ImageExportOptions& o) { o.bitDepth = 8; });
}

bool ExportController::writesLayers() const
{
    return options().preserveLayers && format() == ExportFormat::psd;
}

core::PixelSize ExportController::resultSize() const
{
    const core::PixelSize size = canvas().size;
    if (!writesLayers() && format().usesExportSize()) return options().resultSize(size);
    return size;
}

bool ExportController::isValidSize(core::PixelSize size)
{
    return size.width >= 1 && size.width <= 65535 && size.height >= 1 && size.height <= 65535
        && size.width * size.height <= 400000000;
}

bool ExportController::isSizeValid() const { return isValidSize(resultSize()); }

std::string ExportController::suggestedFileName() const
{
    const core::PixelSize size = canvas().size;
    const bool large = format() == ExportFormat::psd && (size.width > 30000 || size.height > 30000);
    return documentName_ + "." + (large ? std::string("psb") : std::string(format().fileExtension()));
}

void ExportController::setPercent(double percent)
{
    const double stored = std::isfinite(percent) ? std::clamp(percent, 0.01, 100000.0) : 100.0;
    ImageExportOptions o = options_.peek();
    o.percent = stored;
    options_.set(std::move(o));
}

void ExportController::setPixelWidth(std::int64_t width)
{
    options_.mutate([](ImageExportOptions& o) { o.sizeUnit = ExportSizeUnit::pixels; });
    options_.mutate([&](ImageExportOptions& o) { o.pixelWidth = std::max<std::int64_t>(width, 1); });
    options_.mutate([](ImageExportOptions& o) { o.pixelHeight = 0; });
}

void ExportController::setPixelHeight(std::int64_t height)
{
    options_.mutate([](ImageExportOptions& o) { o.sizeUnit = ExportSizeUnit::pixels; });
    options_.mutate([&](ImageExportOptions& o) { o.pixelHeight = std::max<std::int64_t>(height, 1); });
    options_.mutate([](ImageExportOptions& o) { o.pixelWidth = 0; });
}

core::Task<void> followExport(std::weak_ptr<ExportController> controller, std::shared_ptr<core::JobHandle> job,
                              std::filesystem::path url)
{
    // Cancelling this task cancels the job, from a later turn of the loop.
    std::stop_callback onCancel(core::currentStopToken(), [job] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [job] { job->cancel(); }, Qt::QueuedConnection);
    });
    std::exception_ptr error;
    try {
        co_await job->waitUntilFinished();
    } catch (...) {
        error = std::current_exception();
    }
    auto self = controller.lock();
    if (!error) {
        if (self) self->finished(url);
        co_return;
    }
    if (self) {
        if (isCancellation(error)) {
            if (self->phase_.peek().kind != ExportController::Phase::Kind::editing)
                self->phase_.set(ExportController::Phase::editing());
        } else {
            self->phase_.set(ExportController::Phase::failed(errorText(error)));
        }
    }
    std::rethrow_exception(error);
}

std::shared_ptr<core::TaskHandle> ExportController::exportTo(std::filesystem::path url)
{
    if (task_ && phase_.peek().kind == Phase::Kind::exporting) return task_;
    core::DocumentEditing* document = this->document();
    if (!document) {
        phase_.set(Phase::failed(ExportError::noDocument().message()));
        return std::make_shared<core::TaskHandle>(core::startOnMain(failNoDocument()));
    }
    phase_.set(Phase::exporting());
    fraction_.set(0.0);
    statusMessage_.set(std::nullopt);
    std::weak_ptr<ExportController> weak = weak_from_this();
    auto progress = [weak](double fraction, std::optional<std::string> message) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, fraction, message = std::move(message)] {
                if (auto self = weak.lock()) self->report(fraction, message);
            },
            Qt::QueuedConnection);
    };
    job_ = ExportJob::start(document->state(), format(), options(), document->renderer(), url, jobs_, document->id(),
                            std::move(progress));
    task_ = std::make_shared<core::TaskHandle>(core::startOnMain(followExport(weak, job_, std::move(url))));
    return task_;
}

void ExportController::report(double fraction, std::optional<std::string> message)
{
    if (phase_.peek().kind != Phase::Kind::exporting) return;
    // Reports may arrive out of order: the bar never goes back.
    if (!std::isnan(fraction)) fraction_.set(std::max(fraction_.peek(), fraction));
    if (message) statusMessage_.set(std::move(message));
}

void ExportController::finished(const std::filesystem::path& url)
{
    fraction_.set(1.0);
    phase_.set(Phase::finished(url.filename().string()));
    settings_.set(FileIOSettings::exportOptions, withFullSize(options()));
    settings_.set(FileIOSettings::exportFormat, std::string(format().rawValue()));
    if (onFinish) onFinish(url);
}

} // namespace tavrin::fileio
