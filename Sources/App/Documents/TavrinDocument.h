#pragma once
// One open image document. It holds the document's value from the moment it
// is read or handed over until its window exists; from then on the editing
// session owns pixels, history and jobs, and the document keeps what saving
// and naming need: its file, its type, its name and its count of unsaved
// changes.
//
// Saving takes a snapshot of the session's value on the main thread and
// writes it on a writing thread of its own, the native package with a preview
// of at most 1024 pixels on its longer side, or a flat PNG for a copy. The new
// file is complete before it takes the place of the old one, so a failing or
// killed save leaves the previous file whole. Autosaves never touch the user's
// file: they go to a hidden package beside it (untitled documents: to the
// program's autosave folder), and one that a crash left behind is offered
// back on the next start (AutosaveRecovery).
//
// Saving, autosaving and closing first wait for a brush stroke that is still
// being finished (StrokeFinishGate), so a stroke the user saw is never lost.
//
// Thread safety: main thread only, except `read` (any thread; it touches
// nothing but the loaded value, under its lock) and `write` (the writing
// thread; it uses only the pending snapshot, under its lock).
#include "App/Documents/AutosaveRecovery.h"
#include "Core/Color/Color.h"
#include "Core/Support/Geometry.h"
#include "Core/Support/Task.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;
class QWidget;

namespace tavrin::core {
class DocumentSession;
class DocumentState;
class OffscreenRenderer;
} // namespace tavrin::core

namespace tavrin::app {

class AppServices;
class DocumentController;
class DocumentWindowController;

/// How a save was asked for: the document's own file, a new place that
/// becomes its file, a copy elsewhere (export), or an autosave.
enum class SaveOperation : std::uint8_t { save, saveAs, saveTo, autosave };

/// What changed the document's count of unsaved changes.
enum class DocumentChange : std::uint8_t { done, undone, redone, cleared };

class TavrinDocument {
public:
    // ---------------------------------------------------------------- types
    /// The native package type; its files carry the extension "tavdoc".
    static constexpr std::string_view nativeType = "local.tavrin.document";
    static constexpr std::string_view nativeExtension = "tavdoc";
    static constexpr std::string_view pngType = "public.png";
    /// The native type, then the image and document types opened as images.
    static const std::vector<std::string>& readableTypes();
    /// The native type and "public.png".
    static const std::vector<std::string>& writableTypes();
    /// What a save offers: the native type and PNG for a copy, the native type otherwise.
    static std::vector<std::string> writableTypes(SaveOperation operation);
    static bool isNativeType(std::string_view type) { return type == nativeType; }
    static bool canConcurrentlyReadDocuments(std::string_view) { return true; }
    static bool canAsynchronouslyWrite(SaveOperation) { return true; }
    static constexpr std::string_view autosavingFileType = nativeType;
    /// The type of a file, from its extension ("tavdoc" is the native type;
    /// a folder is the native type too); empty when nothing matches.
    static std::string typeForContents(const std::filesystem::path& file);

    // ---------------------------------------------------------------- default value
    /// The size of the document that opens when nothing else does.
    static constexpr core::PixelSize defaultSize{1920, 1080};
    /// A sRGB, 72 dpi canvas with one pixel layer "Background", the active and
    /// only selected layer: filled with `background`, or transparent (and
    /// holding no tiles) without one.
    static core::DocumentState defaultState(core::PixelSize size, std::optional<core::RGBAColor> background);

    // ---------------------------------------------------------------- life
    /// An empty document; the platform's opening of a file fills it (`readContents`).
    explicit TavrinDocument(DocumentController& controller);
    /// An untitled native document of `state`, named `name` when given.
    TavrinDocument(DocumentController& controller, core::DocumentState state, std::optional<std::string> name);
    ~TavrinDocument();
    TavrinDocument(const TavrinDocument&) = delete;
    TavrinDocument& operator=(const TavrinDocument&) = delete;

    /// What opening a file does before the window: sets the file and its type
    /// (from its contents' name) and reads it on a worker thread. Throws what
    /// `read` throws; the document is then unusable and is dropped.
    core::Task<void> readContents(std::filesystem::path file);
    /// Reads the native package (type native, or extension "tavdoc") or a
    /// plain image into the loaded value. Any thread. Throws the package's
    /// FormatError, ImportError::unreadable naming the file, or the import
    /// size error before any pixel is decoded.
    void read(const std::filesystem::path& from, std::string_view type);

    /// Creates the session and the window (once). Without services it does nothing.
    void makeWindowControllers();
    /// Shows the window: at once when it is already visible, otherwise on the
    /// next turn of the event loop (and not at all if the document has gone).
    void showWindows();
    /// Replaces the document's value by the file's as one history step and
    /// clears the unsaved changes. EditError::busy while an edit holds the
    /// session; read errors pass on; the document is unchanged on failure.
    void revert(const std::filesystem::path& file, std::string_view type);
    /// A displayed untitled copy named "<name> copy" with the current value
    /// and a history of its own. It has never been saved, so it counts as
    /// edited until it is.
    TavrinDocument* duplicate();

    // ---------------------------------------------------------------- state
    const std::shared_ptr<core::DocumentSession>& session() const { return session_; }
    DocumentWindowController* windowController() const;
    DocumentController& controller() const { return controller_; }

    const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
    void setFileURL(std::optional<std::filesystem::path> file);
    const std::string& fileType() const { return fileType_; }
    void setFileType(std::string type) { fileType_ = std::move(type); }
    /// The name given or imported, else the file's base name, else "Untitled".
    std::string displayName() const;
    void setDisplayName(std::string name);
    /// The name a document had without a file of its own; absent otherwise.
    const std::optional<std::string>& importedName() const { return importedName_; }
    /// The foreign file the document was imported from; absent otherwise.
    const std::optional<std::filesystem::path>& importedFrom() const { return importedFrom_; }
    void setImportedFrom(std::optional<std::filesystem::path> file) { importedFrom_ = std::move(file); }
    /// Where the save dialogs start: beside the document's file, else beside
    /// the file it was imported from, else in the folder used last.
    std::filesystem::path saveDialogFolder() const;

    bool isDocumentEdited() const { return changeCount_ != savedChangeCount_; }
    void updateChangeCount(DocumentChange change);
    /// Called after every change of the change count or of the saved count,
    /// so the window can show whether the document is edited.
    std::function<void()> onChangeCountChanged;
    /// Changes not yet in an autosave.
    bool hasUnautosavedChanges() const { return changeCount_ != autosavedChangeCount_; }
    /// Where the document's latest autosave lies; absent while it has none.
    const std::optional<std::filesystem::path>& autosavedContentsFileURL() const { return autosaveURL_; }
    /// Forgets the autosave location without deleting anything.
    void setAutosavedContentsFileURL(std::optional<std::filesystem::path> file);
    /// Takes over an autosave left by a program that is gone, with its claim.
    void adoptAutosave(AutosaveRecovery::Claim claim);
    /// Where the next autosave goes, claimed for this document: a hidden
    /// package beside the document's file ("(Autosaved 2)" and on while
    /// another live program holds the first), or the program's autosave
    /// folder for an untitled document. None when no place could be claimed.
    std::optional<std::filesystem::path> claimAutosaveLocation();
    /// Deletes the autosave (when it is not the document's own file), its
    /// record and claim, and forgets it.
    void discardAutosave();

    // ---------------------------------------------------------------- saving
    /// Snapshot on the main thread, then the write on the writing thread to a
    /// complete new file that replaces the old one. Updates the file, type and
    /// unsaved changes as the operation asks. Throws the write's error; the
    /// file at `to` is then as it was and the document unchanged.
    core::Task<void> save(std::filesystem::path to, std::string type, SaveOperation operation);
    /// Writes the pending snapshot (or, on the main thread without one, the
    /// session's value) to `to`; `originalContents` is the file being replaced.
    /// Throws EditError::unsupported("snapshot") without a snapshot off the
    /// main thread, ("png") when the PNG cannot be written, and the package's errors.
    void write(const std::filesystem::path& to, std::string_view type, SaveOperation operation,
               const std::optional<std::filesystem::path>& originalContents);

    /// The user's Save: waits up to 2 s for a finishing stroke (then saves
    /// anyway), asks for a place when the document has no file, and saves.
    /// A failure is shown to the user and answers false; a cancelled place
    /// answers false silently.
    core::Task<bool> saveDocument();
    /// Save As: always asks for a place (native type only).
    core::Task<bool> saveDocumentAs();
    /// Save To: a copy as a package or PNG; the document keeps its file.
    core::Task<bool> saveDocumentTo();
    /// Autosave of unsaved changes (waits up to 2 s for a stroke, then saves
    /// anyway). The user's file is never written. True when nothing was due
    /// or the autosave succeeded.
    core::Task<bool> autosave();
    /// Whether the document may close: waits up to 30 s for a finishing
    /// stroke (refused when it is not taken over), then asks about unsaved
    /// changes (save, discard or cancel).
    core::Task<bool> canClose();
    /// Closes without asking: the window goes, the autosave is deleted and
    /// the controller forgets the document.
    void close();
    /// Asks `canClose` in the background and closes when it answers true.
    void requestClose();
    /// What the window asks when it is about to close: true at once for a
    /// document without unsaved changes or finishing stroke (or one already
    /// allowed to close); otherwise false, and `requestClose` decides.
    bool windowShouldClose();

    // ---------------------------------------------------------------- hooks
    /// Asks the user where to save (`types` offered, first preferred); none
    /// when cancelled. Default: the file dialog. Tests replace it.
    using SavePanel = std::function<core::Task<std::optional<std::pair<std::filesystem::path, std::string>>>(
        TavrinDocument& document, SaveOperation operation, std::vector<std::string> types)>;
    static SavePanel savePanel;
    /// What to do with unsaved changes at closing.
    enum class CloseAnswer : std::uint8_t { save, discard, cancel };
    using CloseQuestion = std::function<core::Task<CloseAnswer>(TavrinDocument& document)>;
    /// Default: a window-modal question; quiet runs answer discard. Tests replace it.
    static CloseQuestion closeQuestion;
    /// Seconds between the first unsaved change and its autosave.
    static constexpr int autosaveDelaySeconds = 15;

    /// Number of saves started (the token of the latest snapshot).
    std::uint64_t saveCounter() const { return saveCounter_; }
    /// The token of the pending snapshot; absent when none is pending.
    std::optional<std::uint64_t> pendingWriteToken() const;

private:
    struct PendingWrite;
    struct PendingSlot;
    void scheduleAutosave();
    core::DocumentState untitledOrLoaded();
    void takeSnapshot(std::uint64_t token);
    static void writeFrom(PendingSlot& slot, const core::DocumentSession* sessionOnMain,
                          const std::filesystem::path& to, std::string_view type,
                          const std::optional<std::filesystem::path>& originalContents);
    void clearSnapshot(std::uint64_t token);
    void savedChangeCountReached(std::int64_t count, SaveOperation operation);
    QWidget* window() const;
    /// `save`, with a failure shown to the user; true on success.
    core::Task<bool> saveReporting(std::filesystem::path to, std::string type, SaveOperation operation);
    static core::Task<void> autosaveInBackground(TavrinDocument* document, std::weak_ptr<bool> alive);
    static core::Task<void> closeIfAllowed(TavrinDocument* document, std::weak_ptr<bool> alive);

    DocumentController& controller_;

    // The value read or handed over, until the window takes it. Guarded
    // because the platform's reading may run on any thread.
    mutable std::mutex loadedLock_;
    std::unique_ptr<core::DocumentState> loaded_;

    // The snapshot the next write uses; written on the main thread, read by
    // the writing thread. Shared with a write in flight, which may outlive
    // the document when it closes meanwhile.
    std::shared_ptr<PendingSlot> pending_;

    std::uint64_t saveCounter_ = 0;
    std::shared_ptr<core::DocumentSession> session_;
    std::optional<std::string> importedName_;
    std::optional<std::filesystem::path> importedFrom_;

    std::optional<std::filesystem::path> fileURL_;
    std::string fileType_;
    std::string untitledName_ = "Untitled";

    std::int64_t changeCount_ = 0;
    std::int64_t savedChangeCount_ = 0;
    std::int64_t autosavedChangeCount_ = 0;
    std::optional<std::filesystem::path> autosaveURL_;
    // Held for the document's life: no other program opens or deletes the
    // autosave while this one may still write it.
    std::optional<AutosaveRecovery::Claim> autosaveClaim_;
    std::unique_ptr<QTimer> autosaveTimer_;
    bool autosaveFailureShown_ = false;
    bool closeApproved_ = false;
    bool closeRequested_ = false;
    bool closing_ = false;

    QPointer<DocumentWindowController> window_;
    // Lets the next-turn callbacks find out the document has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tavrin::app
