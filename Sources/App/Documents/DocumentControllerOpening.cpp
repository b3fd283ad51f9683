// The document controller's road for files: routing before any document is
// made, imports through registered importers, the document's own reading of
// packages and images, and the desktop's recent files.
#include "App/Documents/DocumentController.h"

#include "App/AppDefaults.h"
#include "App/AppServices.h"
#include "App/Documents/DocumentContext.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Documents/RecentDocuments.h"
#include "Core/Actions/ForeignActionSources.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/FileTypes.h"
#include "Core/IO/ImageImporter.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Localized.h"
#include "Core/Support/Parallel.h"

namespace tavrin::app {

namespace {

struct Opened {
    TavrinDocument* document = nullptr;
    bool alreadyOpen = false;
};

std::string baseName(const std::filesystem::path& file)
{
    return file.stem().string();
}

std::string backgroundName()
{
    return core::localized("App", "layer.background", "Background");
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

} // namespace

namespace {

/// Action files go to the action import, gathered with those that arrive
/// close by; nothing is collected before the services exist.
void collectActionFiles(const std::vector<std::filesystem::path>& files, std::shared_ptr<core::CommandContext> context)
{
    if (context) core::ForeignActionOpenSource::collect(files, std::move(context));
}

} // namespace

std::shared_ptr<const core::DocumentImporter> DocumentController::packageImporter(const std::filesystem::path& file) const
{
    if (!services_) return nullptr;
    const core::FileType* type = core::FileTypes::ofFile(file);
    if (!type || type->identifier == core::FileTypes::document) return nullptr;
    std::shared_ptr<const core::DocumentImporter> importer =
        services_->registry->preferredImporter(std::string(type->identifier));
    if (!importer || importer->descriptor().id == core::ImageIOImporter::formatDescriptor().id) return nullptr;
    return importer;
}

std::shared_ptr<core::CommandContext> DocumentController::packageContext() const
{
    if (!services_) return nullptr;
    if (DocumentWindowController* window = services_->activeWindowController()) return window->context();
    return std::make_shared<AppCommandContext>(*services_);
}

core::Task<std::optional<core::ImportedDocument>> DocumentController::preflight(std::filesystem::path file) const
{
    if (!services_ || !services_->registry->importPreflight()) co_return std::nullopt;
    const std::shared_ptr<core::CommandContext> context = packageContext();
    if (!context) co_return std::nullopt;
    // Held here: the hook is a copy, the context is kept alive while it runs.
    const core::FeatureRegistry::ImportPreflight hook = services_->registry->importPreflight();
    co_return co_await hook(std::move(file), *context);
}

void DocumentController::nameSingleFlatLayerBackground(core::ImportedDocument& imported,
                                                       const std::shared_ptr<const core::DocumentImporter>& importer)
{
    if (!importer || importer->descriptor().preservesLayers) return;
    if (imported.layers.size() != 1 || !imported.childPixels.empty()) return;
    core::LayerNode& node = imported.layers.front().node;
    if (node.kind.kind() != core::LayerKind::Case::pixel) return;
    node.name = backgroundName();
}

void DocumentController::noteNewRecentDocumentURL(const std::filesystem::path& file)
{
    // Automated runs leave no trace in the user's recent files.
    if (AppDefaults::isIsolated() && !recentEvenWhenQuiet_) return;
    RecentDocuments::note(file, recentListFile());
}

QString DocumentController::recentListFile() const
{
    return recentListFile_.isEmpty() ? RecentDocuments::defaultListFile() : recentListFile_;
}

namespace {

core::Task<Opened> importThroughPackage(DocumentController* controller, AppServices* services,
                                        std::filesystem::path file, bool display,
                                        std::shared_ptr<const core::DocumentImporter> importer)
{
    namespace diag = core::CoreDiagnostics;
    std::optional<core::ImportedDocument> imported = co_await controller->preflight(file);
    if (!imported) imported = co_await importer->read(file, core::TileFactory());
    DocumentController::nameSingleFlatLayerBackground(*imported, importer);
    const std::string fileName = file.filename().string();
    for (const std::string& warning : imported->warnings)
        diag::log(diag::logger(), core::LogLevel::notice, "Import " + fileName + ": " + warning);

    TavrinDocument* document = controller->openUntitledDocument(core::documentState(*imported), baseName(file), display);
    document->setImportedFrom(file);
    controller->noteNewRecentDocumentURL(file);

    const core::FeatureRegistry::ImportWarningsPresenter& presenter = services->registry->importWarningsPresenter();
    if (display && !imported->warnings.empty() && presenter)
        if (DocumentWindowController* window = document->windowController())
            presenter(imported->warnings, *window->context());
    co_return Opened{document, false};
}

/// The document reads the native package and plain images itself; a foreign
/// file then becomes an untitled native document named after the file.
core::Task<Opened> openThePlatformWay(DocumentController* controller, std::filesystem::path file, bool display)
{
    // A package that is open already is brought forward, not opened twice.
    for (const auto& open : controller->documents())
        if (open->fileURL() && sameFile(*open->fileURL(), file)) {
            if (display) open->showWindows();
            co_return Opened{open.get(), true};
        }
    auto document = std::make_unique<TavrinDocument>(*controller);
    co_await document->readContents(file);
    TavrinDocument* added = controller->addDocument(std::move(document));
    added->makeWindowControllers();
    if (display) added->showWindows();
    controller->noteNewRecentDocumentURL(file);
    co_return Opened{added, false};
}

core::Task<Opened> route(DocumentController* controller, AppServices* services, std::filesystem::path file,
                         bool display)
{
    if (std::shared_ptr<const core::DocumentImporter> importer = controller->packageImporter(file))
        co_return co_await importThroughPackage(controller, services, std::move(file), display, std::move(importer));
    co_return co_await openThePlatformWay(controller, std::move(file), display);
}

core::Task<void> routeWithCompletion(DocumentController* controller, AppServices* services, std::filesystem::path file,
                                     bool display, DocumentController::OpenCompletion completion)
{
    Opened opened;
    std::exception_ptr failure;
    try {
        opened = co_await route(controller, services, std::move(file), display);
    } catch (...) {
        failure = std::current_exception();
    }
    if (completion) completion(failure ? nullptr : opened.document, opened.alreadyOpen, failure);
}

} // namespace

void DocumentController::openDocument(std::filesystem::path file, bool display, OpenCompletion completion)
{
    if (core::ForeignActionOpenSource::isActionFile(file)) {
        collectActionFiles({file}, packageContext());
        // A cancellation: whoever opened it shows nothing.
        if (completion) completion(nullptr, false, std::make_exception_ptr(core::CancellationError()));
        return;
    }
    core::startOnMain(routeWithCompletion(this, services_, std::move(file), display, std::move(completion)));
}

core::Task<TavrinDocument*> DocumentController::openDocument(std::filesystem::path file, bool display)
{
    if (core::ForeignActionOpenSource::isActionFile(file)) {
        collectActionFiles({file}, packageContext());
        throw core::CancellationError();
    }
    const Opened opened = co_await route(this, services_, std::move(file), display);
    co_return opened.document;
}

core::Task<void> DocumentController::open(std::vector<std::filesystem::path> files)
{
    std::vector<std::filesystem::path> actions, others;
    for (std::filesystem::path& file : files) (core::ForeignActionOpenSource::isActionFile(file) ? actions : others).push_back(std::move(file));
    if (!actions.empty())
        collectActionFiles(actions, packageContext());
    for (std::filesystem::path& file : others) (void)co_await openDocument(std::move(file), true);
}

core::Task<void> DocumentController::newDocument(std::shared_ptr<const core::ImportedDocument> imported,
                                                 std::string name)
{
    TavrinDocument* document = openUntitledDocument(core::documentState(*imported), name, true);
    if (!document->session()) throw core::EditError::unsupported("session");
    co_return;
}

} // namespace tavrin::app
