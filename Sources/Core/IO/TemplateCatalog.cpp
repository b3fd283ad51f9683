#include "Core/IO/TemplateCatalog.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/MainThread.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

namespace tavrin::core::TemplateCatalog {

namespace {

// Guards `addedFolders`: adding may happen on any thread while the main thread lists.
std::mutex addedLock;
std::vector<std::filesystem::path> addedFolders;

QString qPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray(path.c_str())); }
std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

struct ScanState {
    std::map<std::string, Entry> entries;
    std::set<std::string> builtInIDs;
    std::vector<std::string> skipped;
};

void scan(const std::filesystem::path& folder, bool isUserFolder, ScanState& state)
{
    QDir dir(qPath(folder));
    if (!dir.exists()) return;
    // Hidden items are left out (QDir::Hidden not given).
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    std::vector<std::string> sorted;
    sorted.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        sorted.push_back(name.normalized(QString::NormalizationForm_C).toStdString());
    // UTF-8 byte order is code point order.
    std::sort(sorted.begin(), sorted.end());

    for (const std::string& name : sorted) {
        const QString qName = QString::fromStdString(name);
        if (QFileInfo(qName).suffix() != u"qvtemplate") continue;
        const QString itemPath = dir.filePath(qName);
        const std::filesystem::path url = fsPath(itemPath);
        std::optional<TemplateBundle> bundle;
        try {
            bundle.emplace(TemplateBundle::read(url));
        } catch (const Error& error) {
            state.skipped.push_back(error.message());
            continue;
        } catch (const std::exception&) {
            state.skipped.push_back(CoreStrings::s("template.error.unreadable",
                                                  "The template \u201c%@\u201d could not be read.", {name}));
            continue;
        }
        const std::string id = bundle->descriptor.id;
        Entry entry{std::move(bundle->descriptor), url, isUserFolder, isUserFolder && state.builtInIDs.contains(id)};
        if (!isUserFolder) state.builtInIDs.insert(id);
        auto existing = state.entries.find(id);
        if (existing != state.entries.end() && existing->second.isUserTemplate && !isUserFolder) continue;
        state.entries.insert_or_assign(id, std::move(entry));
    }
}

/// Compares as a file browser orders names: runs of digits by their value,
/// everything between them with the locale's case-insensitive collation.
/// (QCollator's own numeric mode is missing where Qt falls back to the C
/// library's collation.)
int naturalCompare(const QString& a, const QString& b, const QCollator& collator)
{
    qsizetype i = 0, j = 0;
    auto run = [](const QString& s, qsizetype& at, bool digits) {
        const qsizetype start = at;
        while (at < s.size() && s[at].isDigit() == digits) ++at;
        return s.mid(start, at - start);
    };
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i].isDigit(), digitB = b[j].isDigit();
        if (digitA && digitB) {
            QString x = run(a, i, true), y = run(b, j, true);
            QString nx, ny;
            for (QChar c : x) nx += QChar(u'0' + c.digitValue());
            for (QChar c : y) ny += QChar(u'0' + c.digitValue());
            while (nx.size() > 1 && nx.front() == u'0') nx.remove(0, 1);
            while (ny.size() > 1 && ny.front() == u'0') ny.remove(0, 1);
            if (nx.size() != ny.size()) return nx.size() < ny.size() ? -1 : 1;
            if (const int c = nx.compare(ny); c != 0) return c < 0 ? -1 : 1;
        } else if (!digitA && !digitB) {
            const QString x = run(a, i, false), y = run(b, j, false);
            if (const int c = collator.compare(x, y); c != 0) return c;
        } else {
            return collator.compare(a.mid(i), b.mid(j));
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

} // namespace

Listing list(const std::optional<std::filesystem::path>& userDirectory,
             const std::optional<std::vector<std::filesystem::path>>& builtIn)
{
    assertMainThread();
    ScanState state;
    for (const std::filesystem::path& folder : builtIn ? *builtIn : builtInDirectories())
        scan(folder, false, state);
    if (userDirectory) scan(*userDirectory, true, state);

    Listing listing;
    listing.skipped = std::move(state.skipped);
    for (auto& [id, entry] : state.entries)
        listing.entries.push_back(std::move(entry));

    // Titles compare as a file browser shows names: without regard to case and
    // with numbers by their value, in the user's locale. Entries come from a
    // map by identifier, so equal keys keep identifier order.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(listing.entries.begin(), listing.entries.end(), [&collator](const Entry& a, const Entry& b) {
        if (a.descriptor.order != b.descriptor.order) return a.descriptor.order < b.descriptor.order;
        return naturalCompare(QString::fromStdString(a.descriptor.title.resolved()),
                              QString::fromStdString(b.descriptor.title.resolved()), collator) < 0;
    });
    return listing;
}

std::vector<std::filesystem::path> builtInDirectories()
{
    std::vector<std::filesystem::path> folders;
    if (QDir(QStringLiteral(":/Vorlagen")).exists()) folders.emplace_back(":/Vorlagen");
    std::lock_guard lock(addedLock);
    folders.insert(folders.end(), addedFolders.begin(), addedFolders.end());
    return folders;
}

void addBuiltInDirectory(const std::filesystem::path& folder)
{
    std::lock_guard lock(addedLock);
    if (std::find(addedFolders.begin(), addedFolders.end(), folder) == addedFolders.end())
        addedFolders.push_back(folder);
}

std::filesystem::path userURL(const std::string& id, const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw FileOps::FileError("create folder", folder, ec.value());
    return folder / (DocumentSource::sanitizedName(id) + "." + std::string(TemplateBundle::fileExtension));
}

void removeUserTemplate(const std::filesystem::path& url, const std::filesystem::path& userDirectory)
{
    if (url.extension() != "." + std::string(TemplateBundle::fileExtension)) return;

    // Only a bundle directly inside the user folder may go: the folder that
    // holds it must be the user folder itself once links and ".." are resolved,
    // and its own name must be a plain one.
    const std::filesystem::path name = url.filename();
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::weakly_canonical(url.parent_path(), ec);
    std::error_code ec2;
    const std::filesystem::path user = std::filesystem::weakly_canonical(userDirectory, ec2);
    if (ec || ec2 || name.empty() || name == "." || name == ".." || parent != user)
        throw FileOps::FileError("remove template", url, EPERM);

    const std::filesystem::path item = parent / name;
    const auto status = std::filesystem::symlink_status(item, ec);
    if (ec || !std::filesystem::exists(status)) throw FileOps::FileError("remove template", url, ENOENT);
    // remove_all neither follows a link given to it nor links inside the folder.
    std::filesystem::remove_all(item, ec);
    if (ec) throw FileOps::FileError("remove template", url, ec.value());
}

} // namespace tavrin::core::TemplateCatalog
