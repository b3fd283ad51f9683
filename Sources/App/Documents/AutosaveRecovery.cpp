#include "App/Documents/AutosaveRecovery.h"

#include "App/AppDefaults.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/TavrinDocument.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/Model/DocumentState.h"
#include "Core/Support/Diagnostics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace tavrin::app::AutosaveRecovery {

namespace fs = std::filesystem;

namespace {

fs::path& overridden()
{
    static fs::path folder;
    return folder;
}

constexpr const char* recordSuffix = ".autosave.json";

fs::path recordOf(const fs::path& autosave)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(autosave.lexically_normal().string()),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return folder() / (hash.toStdString() + recordSuffix);
}

void logLine(core::LogLevel level, const std::string& line)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), level, line);
}

} // namespace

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
        std::optional<core::DocumentState> state;
        try {
            state = core::TavdocFormat::read(entry.autosave);
        } catch (const std::exception& error) {
            // The bytes stay on disk for the user; they are just not offered again.
            logLine(core::LogLevel::error,
                    "Autosave nicht wiederhergestellt: " + entry.autosave.string() + ": " + error.what());
            forget(entry.autosave);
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
        document->setAutosavedContentsFileURL(entry.autosave);
        // What the autosave holds was never saved by the user.
        document->updateChangeCount(DocumentChange::done);
        logLine(core::LogLevel::notice, "Autosave wiederhergestellt: " + entry.autosave.string());
        opened.push_back(document);
    }
    return opened;
}

} // namespace AutosaveRecovery
