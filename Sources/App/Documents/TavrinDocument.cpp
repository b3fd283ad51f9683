#include "App/Documents/TavrinDocument.h"

#include "App/AppServices.h"
#include "App/Documents/AutosaveRecovery.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/DocumentPaths.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Documents/StrokeFinishGate.h"
#include "Core/Model/ColorState.h"
#include "Core/Compositing/OffscreenRenderer.h"
#include "Core/Editing/DocumentSession.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/FeatureRegistry.h"
#include "Core/IO/ImageImporter.h"
#include "Core/IO/ImportedDocument.h"
#include "Core/Model/DocumentState.h"
#include "Core/Storage/Tiles.h"
#include "Core/Support/CoreErrors.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Localized.h"
#include "Core/Support/MainThread.h"
#include "Core/Support/Parallel.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QFileDialog>
#include <QImageWriter>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <unistd.h>

namespace tavrin::app {

namespace fs = std::filesystem;

struct TavrinDocument::PendingWrite {
    std::uint64_t token = 0;
    core::DocumentState state;
    std::shared_ptr<core::OffscreenRenderer> renderer;
};

struct TavrinDocument::PendingSlot {
    // Guards `value`: each critical section only copies, stores or removes it.
    std::mutex lock;
    std::unique_ptr<PendingWrite> value;
};

namespace {

using namespace std::chrono_literals;

// One save at a time in the whole program, as on a single writing thread:
// two saves of one document must not interleave their file replacements.
std::mutex& writingLock()
{
    static std::mutex lock;
    return lock;
}

std::string documentBackgroundName()
{
    return core::localized("App", "layer.background", "Background");
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool isMainThread()
{
    return core::isMainThread();
}

void writePNG(const core::DocumentState& state, const core::OffscreenRenderer& renderer, const fs::path& to)
{
    const core::PixelSize size = state.canvas.size;
    const QImage image =
        renderer.compositeSynchronously(state, core::CompositeSource::visible(), core::PixelRect(size), 1,
                                        state.canvas.profile.standardColorSpace(), 8);
    // A complete new file takes the old one's place, or nothing changes.
    QSaveFile file(QString::fromStdString(to.string()));
    if (!file.open(QIODevice::WriteOnly)) throw core::EditError::unsupported("png");
    QImageWriter writer(&file, "png");
    if (!writer.write(image) || !file.commit()) throw core::EditError::unsupported("png");
}

/// The package's preview, at most 1024 pixels on its longer side; a null
/// image when it cannot be rendered.
QImage renderPreview(const core::DocumentState& state, const core::OffscreenRenderer& renderer)
{
    const core::PixelSize size = state.canvas.size;
    std::int64_t longer = std::max(size.width, size.height);
    if (longer < 2) longer = 1;
    const double scale = std::min(1024.0 / double(longer), 1.0);
    try {
        return renderer.compositeSynchronously(state, core::CompositeSource::visible(), core::PixelRect(size), scale,
                                               core::ColorSpace::named(core::ColorSpace::Name::sRGB), 8);
    } catch (const core::CancellationError&) {
        // The save failed before the preview was due; nothing to report.
        return {};
    } catch (const std::exception& error) {
        // The package is still worth writing without its preview.
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::notice,
                                   std::string("Vorschau nicht gerendert: ") + error.what());
        return {};
    }
}

/// The file name of an untitled document's autosave: its name made safe for
/// a file name, and a random part so two documents of one name never meet.
std::string untitledAutosaveName(const std::string& displayName)
{
    std::string safe;
    for (char c : displayName) safe += (c == '/' || c == '\0') ? '-' : c;
    if (safe.empty() || safe.front() == '.') safe.insert(safe.begin(), '_');
    if (safe.size() > 64) safe.resize(64);
    const std::string random = QUuid::createUuid().toString(QUuid::Id128).left(8).toStdString();
    return safe + " " + random + ".tavdoc";
}

} // namespace

TavrinDocument::SavePanel TavrinDocument::savePanel;
TavrinDocument::CloseQuestion TavrinDocument::closeQuestion;

// ====================================================================== types

const std::vector<std::string>& TavrinDocument::readableTypes()
{
    static const std::vector<std::string> types{std::string(nativeType),
                                                "public.png",
                                                "public.jpeg",
                                                "public.heic",
                                                "public.tiff",
                                                "public.avif",
                                                "org.webmproject.webp",
                                                "com.adobe.photoshop-image",
                                                "public.camera-raw-image",
                                                "com.adobe.pdf"};
    return types;
}

const std::vector<std::string>& TavrinDocument::writableTypes()
{
    static const std::vector<std::string> types{std::string(nativeType), std::string(pngType)};
    return types;
}

std::vector<std::string> TavrinDocument::writableTypes(SaveOperation operation)
{
    if (operation == SaveOperation::saveTo) return writableTypes();
    return {std::string(nativeType)};
}

std::string TavrinDocument::typeForContents(const fs::path& file)
{
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == nativeExtension) return std::string(nativeType);
    static const std::vector<std::pair<std::string_view, std::string_view>> byExtension{
        {"png", "public.png"},   {"jpg", "public.jpeg"},  {"jpeg", "public.jpeg"},  {"jpe", "public.jpeg"},
        {"heic", "public.heic"}, {"heif", "public.heic"}, {"tif", "public.tiff"},   {"tiff", "public.tiff"},
        {"avif", "public.avif"}, {"webp", "org.webmproject.webp"},                 {"psd", "com.adobe.photoshop-image"},
        {"pdf", "com.adobe.pdf"}, {"dng", "public.camera-raw-image"},             {"cr2", "public.camera-raw-image"},
        {"cr3", "public.camera-raw-image"}, {"nef", "public.camera-raw-image"},   {"arw", "public.camera-raw-image"},
        {"raf", "public.camera-raw-image"}, {"orf", "public.camera-raw-image"},   {"rw2", "public.camera-raw-image"}};
    for (const auto& [ext, type] : byExtension)
        if (extension == ext) return std::string(type);
    std::error_code error;
    if (fs::is_directory(file, error)) return std::string(nativeType);
    return {};
}

// ====================================================================== default value

core::DocumentState TavrinDocument::defaultState(core::PixelSize size, std::optional<core::RGBAColor> background)
{
    core::CanvasInfo canvas(size, core::ColorProfile::sRGB(), 72);
    core::LayerNode node(core::LayerID::make(), documentBackgroundName(), core::LayerKind::pixel());
    core::TileGrid grid = background ? core::TileGrid::filled(*background, core::PixelRect(size))
                                     : core::TileGrid(core::TileFormat::rgba16Float);
    core::DocumentState state(canvas, {}, {});
    state.insert(node, {std::move(grid), std::nullopt}, core::LayerTreePosition::top());
    state.setActiveLayer(node.id);
    return state;
}

// ====================================================================== life

TavrinDocument::TavrinDocument(DocumentController& controller)
    : controller_(controller), pending_(std::make_shared<PendingSlot>())
{
}

TavrinDocument::TavrinDocument(DocumentController& controller, core::DocumentState state,
                               std::optional<std::string> name)
    : TavrinDocument(controller)
{
    fileType_ = std::string(nativeType);
    loaded_ = std::make_unique<core::DocumentState>(std::move(state));
    importedName_ = std::move(name);
}

TavrinDocument::~TavrinDocument()
{
    *alive_ = false;
    if (autosaveTimer_) autosaveTimer_->stop();
    if (session_) session_->onChange = nullptr;
    // The window the controller fills goes with it.
    if (window_) delete window_->window();
}

core::Task<void> TavrinDocument::readContents(fs::path file)
{
    fileURL_ = file;
    fileType_ = typeForContents(file);
    const std::string type = fileType_;
    auto body = [this, file, type] { read(file, type); };
    co_await core::runOffMain(std::move(body));
}

void TavrinDocument::read(const fs::path& from, std::string_view type)
{
    auto value = [&]() -> core::DocumentState {
        if (isNativeType(type) || from.extension() == ".tavdoc") return core::TavdocFormat::read(from);
        // A plain image: the size in its header is checked before a pixel is decoded.
        core::ImportedDocument imported = core::ImageIOImporter::readSync(from);
        for (core::ImportedLayer& layer : imported.layers) layer.node.name = documentBackgroundName();
        return core::documentState(imported);
    }();
    std::lock_guard lock(loadedLock_);
    loaded_ = std::make_unique<core::DocumentState>(std::move(value));
}

core::DocumentState TavrinDocument::untitledOrLoaded()
{
    std::unique_ptr<core::DocumentState> taken;
    {
        std::lock_guard lock(loadedLock_);
        taken = std::move(loaded_);
    }
    if (taken) return std::move(*taken);
    return defaultState(defaultSize, core::RGBAColor::white);
}

void TavrinDocument::makeWindowControllers()
{
    AppServices* services = controller_.services();
    if (!services || session_) return;
    core::DocumentState state = untitledOrLoaded();
    if (!fileType_.empty() && !isNativeType(fileType_)) {
        // A foreign file becomes an untitled native document named after it;
        // saving asks for a place and writes a package.
        importedName_ = fileURL_ ? std::optional<std::string>(fileURL_->stem().string()) : std::nullopt;
        importedFrom_ = fileURL_;
        fileURL_.reset();
        fileType_ = std::string(nativeType);
    }
    session_ = core::DocumentSession::make(std::move(state), services->registry, services->jobs, nullptr,
                                           displayName());
    std::weak_ptr<bool> alive = alive_;
    session_->onChange = [this, alive](core::DocumentChangeKind kind) {
        if (alive.expired() || !*alive.lock()) return;
        switch (kind) {
        case core::DocumentChangeKind::done: updateChangeCount(DocumentChange::done); break;
        case core::DocumentChangeKind::undone: updateChangeCount(DocumentChange::undone); break;
        case core::DocumentChangeKind::redone: updateChangeCount(DocumentChange::redone); break;
        }
    };
    if (services->colors) {
        core::ColorState* colors = services->colors.get();
        session_->onColorUsed = [colors](core::RGBAColor color) { colors->noteUsed(color); };
    }
    window_ = new DocumentWindowController(*this, session_, *services);
}

DocumentWindowController* TavrinDocument::windowController() const
{
    return window_.data();
}

QWidget* TavrinDocument::window() const
{
    return window_.data();
}

void TavrinDocument::showWindows()
{
    if (window_ && window_->isVisible()) {
        window_->showWindow();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, [this, alive] {
        const auto flag = alive.lock();
        if (!flag || !*flag || !window_) return;
        window_->showWindow();
    });
}

void TavrinDocument::revert(const fs::path& file, std::string_view type)
{
    if (session_ && session_->isBusy()) throw core::EditError::busy();
    read(file, type);
    if (!session_) return;
    std::unique_ptr<core::DocumentState> taken;
    {
        std::lock_guard lock(loadedLock_);
        taken = std::move(loaded_);
    }
    if (!taken) return;
    session_->revert(std::move(*taken));
    updateChangeCount(DocumentChange::cleared);
}

TavrinDocument* TavrinDocument::duplicate()
{
    if (!session_) throw core::EditError::unsupported("session");
    const std::string name = core::formatted(core::localized("App", "document.duplicateName", "%@ copy"),
                                                   {displayName()});
    TavrinDocument* copy = controller_.openUntitledDocument(session_->state(), name, true);
    // The copy has never been saved: quitting or closing asks about it.
    if (copy) copy->updateChangeCount(DocumentChange::done);
    return copy;
}

// ====================================================================== state

void TavrinDocument::setFileURL(std::optional<fs::path> file)
{
    fileURL_ = std::move(file);
}

std::string TavrinDocument::displayName() const
{
    if (importedName_) return *importedName_;
    if (fileURL_) return fileURL_->stem().string();
    return untitledName_;
}

void TavrinDocument::setDisplayName(std::string name)
{
    importedName_ = std::move(name);
    if (session_) session_->setDisplayName(*importedName_);
    if (window_) window_->documentNameChanged();
}

fs::path TavrinDocument::saveDialogFolder() const
{
    std::error_code error;
    for (const std::optional<fs::path>& near : {fileURL_, importedFrom_})
        if (near && fs::is_directory(near->parent_path(), error)) return near->parent_path();
    return DocumentPaths::lastUsedFolder().toStdString();
}

void TavrinDocument::updateChangeCount(DocumentChange change)
{
    switch (change) {
    case DocumentChange::done:
    case DocumentChange::redone: ++changeCount_; break;
    case DocumentChange::undone: --changeCount_; break;
    case DocumentChange::cleared: changeCount_ = savedChangeCount_ = autosavedChangeCount_ = 0; break;
    }
    if (onChangeCountChanged) onChangeCountChanged();
    scheduleAutosave();
}

void TavrinDocument::setAutosavedContentsFileURL(std::optional<fs::path> file)
{
    autosaveURL_ = std::move(file);
}

void TavrinDocument::adoptAutosave(AutosaveRecovery::Claim claim)
{
    autosaveURL_ = claim.autosave();
    autosaveClaim_ = std::move(claim);
}

std::optional<fs::path> TavrinDocument::claimAutosaveLocation()
{
    if (autosaveURL_ && autosaveClaim_ && autosaveClaim_->autosave() == *autosaveURL_) return autosaveURL_;
    std::vector<fs::path> candidates;
    if (autosaveURL_) candidates.push_back(*autosaveURL_);
    if (fileURL_) {
        const fs::path folder = fileURL_->parent_path();
        // Beside the user's file, hidden; the user's file itself is never written.
        if (::access(folder.c_str(), W_OK) == 0) {
            const std::string stem = "." + fileURL_->stem().string() + " (Autosaved";
            const std::string extension = ")." + std::string(nativeExtension);
            candidates.push_back(folder / (stem + extension));
            // The first is another live program's (the same file open twice).
            for (int n = 2; n <= 9; ++n) candidates.push_back(folder / (stem + " " + std::to_string(n) + extension));
        }
    }
    candidates.push_back(AutosaveRecovery::folder() / untitledAutosaveName(displayName()));
    for (const fs::path& candidate : candidates)
        if (std::optional<AutosaveRecovery::Claim> claim = AutosaveRecovery::Claim::take(candidate)) {
            if (autosaveClaim_ && autosaveClaim_->autosave() != candidate) autosaveClaim_->release();
            autosaveClaim_ = std::move(claim);
            return candidate;
        }
    return std::nullopt;
}

void TavrinDocument::discardAutosave()
{
    if (!autosaveURL_) {
        if (autosaveClaim_) autosaveClaim_->release();
        autosaveClaim_.reset();
        return;
    }
    const fs::path autosave = *autosaveURL_;
    autosaveURL_.reset();
    AutosaveRecovery::forget(autosave);
    if (autosaveClaim_) autosaveClaim_->release();
    autosaveClaim_.reset();
    if (fileURL_ && autosave == *fileURL_) return;
    std::error_code ignored;
    fs::remove_all(autosave, ignored);
}

void TavrinDocument::scheduleAutosave()
{
    if (!isDocumentEdited() || !hasUnautosavedChanges() || !session_) return;
    if (!autosaveTimer_) {
        autosaveTimer_ = std::make_unique<QTimer>();
        autosaveTimer_->setSingleShot(true);
        std::weak_ptr<bool> alive = alive_;
        QObject::connect(autosaveTimer_.get(), &QTimer::timeout,
                         [this, alive] { core::startOnMain(autosaveInBackground(this, alive)); });
    }
    // Counted from the first unsaved change, so steady editing is still autosaved.
    if (!autosaveTimer_->isActive()) autosaveTimer_->start(autosaveDelaySeconds * 1000);
}

// ====================================================================== saving

std::optional<std::uint64_t> TavrinDocument::pendingWriteToken() const
{
    std::lock_guard lock(pending_->lock);
    if (!pending_->value) return std::nullopt;
    return pending_->value->token;
}

void TavrinDocument::takeSnapshot(std::uint64_t token)
{
    auto pending = std::make_unique<PendingWrite>(PendingWrite{token, session_->state(), session_->renderer()});
    std::lock_guard lock(pending_->lock);
    pending_->value = std::move(pending);
}

void TavrinDocument::clearSnapshot(std::uint64_t token)
{
    std::unique_ptr<PendingWrite> released;
    std::lock_guard lock(pending_->lock);
    if (pending_->value && pending_->value->token == token) released = std::move(pending_->value);
}

void TavrinDocument::write(const fs::path& to, std::string_view type, SaveOperation,
                           const std::optional<fs::path>& originalContents)
{
    writeFrom(*pending_, isMainThread() ? session_.get() : nullptr, to, type, originalContents);
}

void TavrinDocument::writeFrom(PendingSlot& slot, const core::DocumentSession* sessionOnMain, const fs::path& to,
                               std::string_view type, const std::optional<fs::path>& originalContents)
{
    std::optional<PendingWrite> snapshot;
    {
        std::lock_guard lock(slot.lock);
        if (slot.value) snapshot = *slot.value;
    }
    if (!snapshot) {
        if (!sessionOnMain) throw core::EditError::unsupported("snapshot");
        snapshot = PendingWrite{0, sessionOnMain->state(), sessionOnMain->renderer()};
    }
    std::lock_guard writing(writingLock());
    if (type == pngType) {
        writePNG(snapshot->state, *snapshot->renderer, to);
        return;
    }
    std::optional<fs::path> previous;
    if (originalContents && originalContents->extension() == ".tavdoc") previous = originalContents;
    // The preview is composited while the tiles are compressed and written.
    const core::DocumentState& state = snapshot->state;
    const core::OffscreenRenderer& renderer = *snapshot->renderer;
    core::TavdocFormat::write(state, to, [&state, &renderer] { return renderPreview(state, renderer); }, previous);
}

core::Task<void> TavrinDocument::save(fs::path to, std::string type, SaveOperation operation)
{
    core::assertMainThread();
    // The file being replaced lends the package writer its unchanged segments.
    std::optional<fs::path> original;
    std::error_code error;
    if (fs::exists(to, error)) original = to;

    const std::uint64_t token = session_ ? ++saveCounter_ : 0;
    const std::int64_t countAtSnapshot = changeCount_;
    if (session_) takeSnapshot(token);
    std::weak_ptr<bool> alive = alive_;
    try {
        if (session_) {
            // Only the snapshot goes to the writing thread, never the document.
            auto body = [slot = pending_, to, type, original] { writeFrom(*slot, nullptr, to, type, original); };
            co_await core::runOffMain(std::move(body));
        } else {
            write(to, type, operation, original);
        }
    } catch (...) {
        if (!alive.expired()) clearSnapshot(token);
        throw;
    }
    if (alive.expired()) co_return;
    clearSnapshot(token);
    savedChangeCountReached(countAtSnapshot, operation);
    if (operation == SaveOperation::save || operation == SaveOperation::saveAs) {
        fileURL_ = to;
        fileType_ = type;
        importedName_.reset();
        if (session_) session_->setDisplayName(displayName());
        // The title follows the new name at once, not at the next edit.
        if (window_) window_->documentNameChanged();
        controller_.noteNewRecentDocumentURL(to);
    }
    if (operation == SaveOperation::autosave) {
        autosaveURL_ = to;
        AutosaveRecovery::note(to, fileURL_, displayName());
    } else {
        DocumentPaths::noteUsedFolder(to);
    }
}

void TavrinDocument::savedChangeCountReached(std::int64_t count, SaveOperation operation)
{
    switch (operation) {
    case SaveOperation::save:
    case SaveOperation::saveAs:
        savedChangeCount_ = count;
        autosavedChangeCount_ = count;
        // The file now holds what the autosave held; an autosave of later
        // changes is kept until they are saved too.
        if (changeCount_ == count) discardAutosave();
        break;
    case SaveOperation::autosave: autosavedChangeCount_ = count; break;
    case SaveOperation::saveTo: break;
    }
    if (onChangeCountChanged) onChangeCountChanged();
}

namespace {

/// Waits up to 2 s for a stroke being finished; the save goes ahead either way.
core::Task<void> waitBeforeSaving(std::shared_ptr<core::DocumentSession> session, std::string reason)
{
    if (!session || !StrokeFinishGate::enabled() || !session->isFinishingStroke()) co_return;
    StrokeFinishGate::Sessions sessions{session};
    co_await StrokeFinishGate::wait(std::move(sessions), std::move(reason), 2s, std::nullopt);
}

core::Task<std::optional<std::pair<fs::path, std::string>>> askWithDialog(TavrinDocument& document, SaveOperation,
                                                                          std::vector<std::string> types)
{
    if (ui::QuietPresentation::isQuiet()) co_return std::nullopt;
    QStringList filters;
    for (const std::string& type : types)
        filters << (type == TavrinDocument::pngType ? QStringLiteral("PNG image (*.png)")
                                                    : QStringLiteral("Tavrin document (*.tavdoc)"));
    QString chosenFilter = filters.front();
    const QString suggested = qs(document.displayName()) + (types.front() == TavrinDocument::pngType ? ".png" : ".tavdoc");
    const QString folder = qs(document.saveDialogFolder().string());
    const QString path = QFileDialog::getSaveFileName(document.windowController(), QString(), folder + "/" + suggested,
                                                      filters.join(";;"), &chosenFilter);
    if (path.isEmpty()) co_return std::nullopt;
    const std::string type = chosenFilter.contains("png") ? std::string(TavrinDocument::pngType)
                                                          : std::string(TavrinDocument::nativeType);
    fs::path file = path.toStdString();
    const std::string extension = type == TavrinDocument::pngType ? ".png" : ".tavdoc";
    if (file.extension() != extension) file += extension;
    co_return std::make_pair(file, type);
}

core::Task<TavrinDocument::CloseAnswer> askAboutChanges(TavrinDocument& document)
{
    if (ui::QuietPresentation::isQuiet()) co_return TavrinDocument::CloseAnswer::discard;
    QMessageBox box(QMessageBox::Warning, QString(),
                    qs(core::formatted(core::localized("App", "document.close.question",
                                                             "Do you want to save the changes made to the document “%@”?"),
                                             {document.displayName()})),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, document.windowController());
    box.setInformativeText(qs(core::localized("App", "document.close.info",
                                              "Your changes will be lost if you don’t save them.")));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save: co_return TavrinDocument::CloseAnswer::save;
    case QMessageBox::Discard: co_return TavrinDocument::CloseAnswer::discard;
    default: co_return TavrinDocument::CloseAnswer::cancel;
    }
}

} // namespace

core::Task<bool> TavrinDocument::saveDocument()
{
    std::weak_ptr<bool> alive = alive_;
    co_await waitBeforeSaving(session_, "Sichern");
    if (alive.expired()) co_return false;
    if (!fileURL_) co_return co_await saveDocumentAs();
    // Arguments built first: GCC 12 destroys a conditional's temporary twice
    // inside a co_await expression.
    fs::path file = *fileURL_;
    std::string type = fileType_.empty() ? std::string(nativeType) : fileType_;
    co_return co_await saveReporting(std::move(file), std::move(type), SaveOperation::save);
}

core::Task<bool> TavrinDocument::saveReporting(fs::path to, std::string type, SaveOperation operation)
{
    std::weak_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        co_await save(std::move(to), std::move(type), operation);
    } catch (const core::CancellationError&) {
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return !alive.expired();
    // The previous file is whole; the document stays open with its changes.
    ui::QuietPresentation::presentError(failure, alive.expired() ? nullptr : window());
    co_return false;
}

core::Task<bool> TavrinDocument::saveDocumentAs()
{
    const SavePanel& panel = savePanel ? savePanel : SavePanel(askWithDialog);
    const auto place = co_await panel(*this, SaveOperation::saveAs, writableTypes(SaveOperation::saveAs));
    if (!place) co_return false;
    std::weak_ptr<bool> alive = alive_;
    co_await waitBeforeSaving(session_, "Sichern");
    if (alive.expired()) co_return false;
    co_return co_await saveReporting(place->first, place->second, SaveOperation::saveAs);
}

core::Task<bool> TavrinDocument::saveDocumentTo()
{
    const SavePanel& panel = savePanel ? savePanel : SavePanel(askWithDialog);
    const auto place = co_await panel(*this, SaveOperation::saveTo, writableTypes(SaveOperation::saveTo));
    if (!place) co_return false;
    std::weak_ptr<bool> alive = alive_;
    co_await waitBeforeSaving(session_, "Sichern");
    if (alive.expired()) co_return false;
    co_return co_await saveReporting(place->first, place->second, SaveOperation::saveTo);
}

core::Task<bool> TavrinDocument::autosave()
{
    if (!session_ || !hasUnautosavedChanges()) co_return true;
    std::weak_ptr<bool> alive = alive_;
    co_await waitBeforeSaving(session_, "Autosichern");
    if (alive.expired()) co_return false;
    if (!hasUnautosavedChanges()) co_return true;
    const std::optional<fs::path> claimed = claimAutosaveLocation();
    if (!claimed) {
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                                   "Autosichern fehlgeschlagen: kein freier Ort für " + displayName());
        co_return false;
    }
    const fs::path location = *claimed;
    std::error_code ignored;
    fs::create_directories(location.parent_path(), ignored);
    try {
        co_await save(location, std::string(autosavingFileType), SaveOperation::autosave);
    } catch (const core::CancellationError&) {
        co_return false;
    } catch (...) {
        if (alive.expired()) co_return false;
        core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::error,
                                   "Autosichern fehlgeschlagen: " +
                                       ui::QuietPresentation::description(std::current_exception()).toStdString());
        // Told once until an autosave succeeds again, not at every attempt.
        if (!autosaveFailureShown_) ui::QuietPresentation::presentError(std::current_exception(), window());
        autosaveFailureShown_ = true;
        co_return false;
    }
    if (alive.expired()) co_return false;
    autosaveFailureShown_ = false;
    co_return true;
}

core::Task<bool> TavrinDocument::canClose()
{
    std::weak_ptr<bool> alive = alive_;
    if (session_ && StrokeFinishGate::enabled() && session_->isFinishingStroke()) {
        StrokeFinishGate::Sessions sessions{session_};
        const bool taken = co_await StrokeFinishGate::finished(std::move(sessions), "Schließen", 2s, 30s);
        // Closing now would lose the stroke: the window stays open.
        if (!taken || alive.expired()) co_return false;
    }
    if (!isDocumentEdited()) co_return true;
    const CloseQuestion& question = closeQuestion ? closeQuestion : CloseQuestion(askAboutChanges);
    const CloseAnswer answer = co_await question(*this);
    if (alive.expired()) co_return false;
    switch (answer) {
    case CloseAnswer::save: co_return co_await saveDocument();
    case CloseAnswer::discard: co_return true;
    case CloseAnswer::cancel: break;
    }
    co_return false;
}

bool TavrinDocument::windowShouldClose()
{
    if (closeApproved_) return true;
    const bool finishing = session_ && StrokeFinishGate::enabled() && session_->isFinishingStroke();
    if (!finishing && !isDocumentEdited()) {
        closeApproved_ = true;
        discardAutosave();
        return true;
    }
    requestClose();
    return false;
}

void TavrinDocument::requestClose()
{
    if (closeRequested_) return;
    closeRequested_ = true;
    core::startOnMain(closeIfAllowed(this, alive_));
}

core::Task<void> TavrinDocument::autosaveInBackground(TavrinDocument* document, std::weak_ptr<bool> alive)
{
    if (alive.expired() || !*alive.lock()) co_return;
    co_await document->autosave();
}

core::Task<void> TavrinDocument::closeIfAllowed(TavrinDocument* document, std::weak_ptr<bool> alive)
{
    const bool allowed = co_await document->canClose();
    // canClose touches the document only while it exists.
    if (alive.expired() || !*alive.lock()) co_return;
    document->closeRequested_ = false;
    if (allowed) document->close();
}

void TavrinDocument::close()
{
    if (closeApproved_ && closing_) return;
    closeApproved_ = true;
    closing_ = true;
    if (autosaveTimer_) autosaveTimer_->stop();
    discardAutosave();
    if (window_)
        window_->close();
    else
        controller_.remove(this);
}

} // namespace tavrin::app
