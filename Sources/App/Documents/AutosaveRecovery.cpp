#include "App/Documents/AutosaveRecovery.h"

#include "App/AppDefaults.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/Localized.h"
#include "App/Windows/DocumentWindowController.h"
#include "App/Documents/DocumentContext.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tavrin::app::AutosaveRecovery {

namespace fs = std::filesystem;

namespace {

fs::path& overridden()
{
    static fs::path folder;
    return folder;
}

constexpr const char* recordSuffix = ".autosave.json";
constexpr const char* autosaveLockSuffix = ".autosave.lock";

std::string autosaveKeyOf(const fs::path& autosave)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(autosave.lexically_normal().string()),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24)
        .toStdString();
}

fs::path recordOf(const fs::path& autosave)
{
    return folder() / (autosaveKeyOf(autosave) + recordSuffix);
}

fs::path autosaveLockOf(const fs::path& autosave)
{
    return folder() / (autosaveKeyOf(autosave) + autosaveLockSuffix);
}

void logLine(core::LogLevel level, const std::string& line)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), level, line);
}

/// The window says where the document came from: in its status area (read
/// out by assistive technology) and, outside automated runs, in a message
/// on the window that stays until the user dismisses it.
void tellAutosaveRecovered(TavrinDocument& document);

} // namespace

// ====================================================================== claims

std::optional<Claim> Claim::take(const fs::path& autosave)
{
    std::error_code ignored;
    fs::create_directories(folder(), ignored);
    const fs::path lockFile = autosaveLockOf(autosave);
    // The lock belongs to this open file: a second open, even in this
    // program, finds it taken, and the kernel lets go of it when the owner ends.
    const int descriptor = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return std::nullopt;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return Claim(autosave, lockFile, descriptor);
}

bool Claim::isHeld(const fs::path& autosave)
{
    const fs::path lockFile = autosaveLockOf(autosave);
    const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No lock file: the record was written before records had owners, or
    // its owner released it; nobody holds it.
    if (descriptor < 0) return false;
    const bool held = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

Claim::Claim(Claim&& other) noexcept
    : autosave_(std::move(other.autosave_)), lockFile_(std::move(other.lockFile_)), descriptor_(other.descriptor_)
{
    other.descriptor_ = -1;
}

Claim& Claim::operator=(Claim&& other) noexcept
{
    if (this == &other) return *this;
    if (descriptor_ >= 0) ::close(descriptor_);
    autosave_ = std::move(other.autosave_);
    lockFile_ = std::move(other.lockFile_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
    return *this;
}

Claim::~Claim()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

void Claim::release()
{
    if (descriptor_ < 0) return;
    // Removed while still held, so nobody takes a lock on a file about to go.
    std::error_code ignored;
    fs::remove(lockFile_, ignored);
    ::close(descriptor_);
    descriptor_ = -1;
}

// ====================================================================== records

fs::path folder()
{
    if (!overridden().empty()) return overridden();
    if (AppDefaults::isIsolated() && !AppDefaults::suiteName().isEmpty())
        return fs::path(QFileInfo(AppDefaults::suiteName()).absolutePath().toStdString()) / "Autosave Information";
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()) /
           "Autosave Information";
}

void setFolder(fs::path folder)
{
    overridden() = std::move(folder);
}

void note(const fs::path& autosave, const std::optional<fs::path>& file, const std::string& name)
{
    std::error_code ignored;
    fs::create_directories(folder(), ignored);
    nlohmann::json record{{"autosave", autosave.string()}, {"name", name}};
    if (file) record["file"] = file->string();
    QSaveFile out(QString::fromStdString(recordOf(autosave).string()));
    const std::string bytes = record.dump();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !out.commit())
        logLine(core::LogLevel::error, "Autosave-Eintrag nicht geschrieben: " + autosave.string());
}

void forget(const fs::path& autosave)
{
    std::error_code ignored;
    fs::remove(recordOf(autosave), ignored);
}

std::vector<Entry> pending()
{
    std::vector<std::pair<fs::file_time_type, Entry>> found;
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(folder(), error)) {
        const std::string fileName = item.path().filename().string();
        if (fileName.size() <= std::string_view(recordSuffix).size() ||
            !fileName.ends_with(recordSuffix) || !item.is_regular_file(error))
            continue;
        const std::string key = fileName.substr(0, fileName.size() - std::string_view(recordSuffix).size());
        // A live owner's record is its business: neither offered nor touched.
        // The lock is held while the record is looked at, so nobody takes it
        // meanwhile; a record that goes, goes with its lock file.
        const fs::path lockFile = folder() / (key + autosaveLockSuffix);
        const int lock = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        struct Unlock {
            int descriptor;
            ~Unlock()
            {
                if (descriptor >= 0) ::close(descriptor);
            }
        } unlock{lock};
        std::optional<Entry> entry;
        try {
            std::ifstream in(item.path());
            const nlohmann::json record = nlohmann::json::parse(in);
            Entry read{record.at("autosave").get<std::string>(), std::nullopt, record.at("name").get<std::string>()};
            if (record.contains("file")) read.file = fs::path(record.at("file").get<std::string>());
            entry = std::move(read);
        } catch (const std::exception&) {
            logLine(core::LogLevel::error, "Autosave-Eintrag unlesbar: " + item.path().string());
        }
        std::error_code missing;
        if (!entry || !fs::exists(entry->autosave, missing)) {
            fs::remove(item.path(), missing);
            if (lock >= 0) fs::remove(lockFile, missing);
            continue;
        }
        found.emplace_back(item.last_write_time(error), std::move(*entry));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Entry> entries;
    for (auto& [time, entry] : found) entries.push_back(std::move(entry));
    return entries;
}

std::vector<TavrinDocument*> restore(DocumentController& documents)
{
    std::vector<TavrinDocument*> opened;
    for (const Entry& entry : pending()) {
        // Another program starting at the same moment may have taken it first.
        std::optional<Claim> claim = Claim::take(entry.autosave);
        if (!claim) continue;
        std::optional<core::DocumentState> state;
        try {
            state = core::TavdocFormat::read(entry.autosave);
        } catch (const std::exception& error) {
            // The bytes stay on disk for the user; they are just not offered again.
            logLine(core::LogLevel::error,
                    "Autosave nicht wiederhergestellt: " + entry.autosave.string() + ": " + error.what());
            forget(entry.autosave);
            claim->release();
            continue;
        }
        std::error_code missing;
        const bool fileExists = entry.file && fs::exists(*entry.file, missing);
        TavrinDocument* document =
            documents.openUntitledDocument(std::move(*state), fileExists ? std::nullopt : std::optional(entry.name), true);
        if (!document) continue;
        if (fileExists) {
            document->setFileURL(entry.file);
            document->setDisplayName(entry.file->stem().string());
        }
        document->adoptAutosave(std::move(*claim));
        // What the autosave holds was never saved by the user.
        document->updateChangeCount(DocumentChange::done);
        logLine(core::LogLevel::notice, "Autosave wiederhergestellt: " + entry.autosave.string());
        tellAutosaveRecovered(*document);
        opened.push_back(document);
    }
    return opened;
}

std::string recoveredMessage()
{
    return core::localized("App", "document.recovered",
                           "This document was recovered from its autosave after the program ended unexpectedly. "
                           "Save it to keep the changes.");
}

namespace {

void tellAutosaveRecovered(TavrinDocument& document)
{
    DocumentWindowController* window = document.windowController();
    if (!window) return;
    const std::string text = recoveredMessage();
    window->context()->announce(text);
    if (ui::QuietPresentation::isQuiet()) return;
    auto* box = new QMessageBox(QMessageBox::Information, QString(), QString::fromStdString(text), QMessageBox::Ok,
                                window->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Once the window is on the screen; the document's window shows on the next turn.
    QTimer::singleShot(0, box, [box] { box->open(); });
}

} // namespace

} // namespace AutosaveRecovery
