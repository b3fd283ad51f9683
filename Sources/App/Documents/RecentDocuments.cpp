#include "App/Documents/RecentDocuments.h"

#include "Core/Support/Diagnostics.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>
#include <optional>

namespace tavrin::app::RecentDocuments {

namespace {

const QString bookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString applicationName = QStringLiteral("tavrin");

QString timestamp(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

/// What the list already knew of the file.
struct Earlier {
    QString added;
    qint64 count = 0;
};

/// Copies `reader` into `writer`, leaving out the bookmark of `href` (whose
/// dates and count it keeps in `earlier`) and adding the new one before the
/// end of the list. False when the list is not a bookmark list or is damaged.
bool copyWithout(QXmlStreamReader& reader, QXmlStreamWriter& writer, const QString& href, Earlier& earlier,
                 const std::function<void()>& writeEntry)
{
    int depth = 0;
    bool sawList = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) {
                if (reader.name() != QLatin1String("xbel")) return false;
                sawList = true;
            }
            if (depth == 2 && reader.name() == QLatin1String("bookmark") &&
                reader.attributes().value(QLatin1String("href")) == href) {
                earlier.added = reader.attributes().value(QLatin1String("added")).toString();
                // Skip the old entry, noting how often this program used it.
                int inner = 1;
                while (inner > 0 && !reader.atEnd()) {
                    reader.readNext();
                    if (reader.isStartElement()) {
                        ++inner;
                        if (reader.name() == QLatin1String("application") &&
                            reader.attributes().value(QLatin1String("name")) == applicationName)
                            earlier.count = reader.attributes().value(QLatin1String("count")).toLongLong();
                    } else if (reader.isEndElement()) {
                        --inner;
                    }
                }
                --depth;
                continue;
            }
        } else if (reader.isEndElement()) {
            if (depth == 1) writeEntry();
            --depth;
        } else if (reader.isStartDocument() || reader.isEndDocument()) {
            continue;
        }
        if (reader.tokenType() == QXmlStreamReader::Invalid) break;
        writer.writeCurrentToken(reader);
    }
    return sawList && !reader.hasError();
}

} // namespace

QString defaultListFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

bool note(const std::filesystem::path& file, const QString& listFile)
{
    namespace diag = core::CoreDiagnostics;
    const QFileInfo info(QString::fromStdString(file.string()));
    const QString href = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString now = timestamp(QDateTime::currentDateTimeUtc());
    const QString mimeType = QMimeDatabase().mimeTypeForFile(info).name();

    QByteArray existing;
    if (QFile in(listFile); in.exists()) {
        if (!in.open(QIODevice::ReadOnly)) return false;
        existing = in.readAll();
    }

    Earlier earlier;
    QByteArray output;
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(false);
    auto writeEntry = [&] {
        writer.writeStartElement(QStringLiteral("bookmark"));
        writer.writeAttribute(QStringLiteral("href"), href);
        writer.writeAttribute(QStringLiteral("added"), earlier.added.isEmpty() ? now : earlier.added);
        writer.writeAttribute(QStringLiteral("modified"), now);
        writer.writeAttribute(QStringLiteral("visited"), now);
        writer.writeStartElement(QStringLiteral("info"));
        writer.writeStartElement(QStringLiteral("metadata"));
        writer.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
        writer.writeEmptyElement(mimeNamespace, QStringLiteral("mime-type"));
        writer.writeAttribute(QStringLiteral("type"), mimeType);
        writer.writeStartElement(bookmarkNamespace, QStringLiteral("applications"));
        writer.writeEmptyElement(bookmarkNamespace, QStringLiteral("application"));
        writer.writeAttribute(QStringLiteral("name"), applicationName);
        writer.writeAttribute(QStringLiteral("exec"), QStringLiteral("'tavrin %u'"));
        writer.writeAttribute(QStringLiteral("modified"), now);
        writer.writeAttribute(QStringLiteral("count"), QString::number(earlier.count + 1));
        writer.writeEndElement(); // applications
        writer.writeEndElement(); // metadata
        writer.writeEndElement(); // info
        writer.writeEndElement(); // bookmark
        writer.writeCharacters(QStringLiteral("\n"));
    };

    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeCharacters(QStringLiteral("\n"));
    if (existing.trimmed().isEmpty()) {
        writer.writeStartElement(QStringLiteral("xbel"));
        writer.writeNamespace(bookmarkNamespace, QStringLiteral("bookmark"));
        writer.writeNamespace(mimeNamespace, QStringLiteral("mime"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        writer.writeCharacters(QStringLiteral("\n"));
        writeEntry();
        writer.writeEndElement();
    } else {
        QXmlStreamReader reader(existing);
        if (!copyWithout(reader, writer, href, earlier, writeEntry)) {
            diag::log(diag::logger(), core::LogLevel::notice,
                      "Liste zuletzt benutzter Dateien unlesbar, unverändert: " + listFile.toStdString());
            return false;
        }
    }
    writer.writeEndDocument();

    QDir().mkpath(QFileInfo(listFile).absolutePath());
    QSaveFile out(listFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(output) != output.size() || !out.commit()) return false;
    return true;
}

namespace {

/// Each bookmark's address, the time this program last used it and how many
/// other programs used it.
struct Bookmark {
    QString href;
    QString used;
    int others = 0;
    bool ours = false;
};

std::optional<std::vector<Bookmark>> readBookmarks(const QByteArray& bytes)
{
    std::vector<Bookmark> bookmarks;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    bool sawList = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 1) {
                if (reader.name() != QLatin1String("xbel")) return std::nullopt;
                sawList = true;
            } else if (depth == 2 && reader.name() == QLatin1String("bookmark")) {
                bookmarks.push_back({reader.attributes().value(QLatin1String("href")).toString(),
                                     reader.attributes().value(QLatin1String("modified")).toString(), 0, false});
            } else if (!bookmarks.empty() && reader.name() == QLatin1String("application")) {
                Bookmark& bookmark = bookmarks.back();
                if (reader.attributes().value(QLatin1String("name")) == applicationName) {
                    bookmark.ours = true;
                    const QString modified = reader.attributes().value(QLatin1String("modified")).toString();
                    if (!modified.isEmpty()) bookmark.used = modified;
                } else {
                    ++bookmark.others;
                }
            }
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    if (!sawList || reader.hasError()) return std::nullopt;
    return bookmarks;
}

QByteArray readList(const QString& listFile, bool& readable)
{
    readable = true;
    QFile in(listFile);
    if (!in.exists()) return {};
    if (!in.open(QIODevice::ReadOnly)) {
        readable = false;
        return {};
    }
    return in.readAll();
}

} // namespace

std::vector<std::filesystem::path> list(const QString& listFile, int limit)
{
    bool readable = false;
    const QByteArray bytes = readList(listFile, readable);
    if (!readable || bytes.trimmed().isEmpty()) return {};
    std::optional<std::vector<Bookmark>> bookmarks = readBookmarks(bytes);
    if (!bookmarks) return {};
    std::vector<Bookmark> ours;
    for (Bookmark& bookmark : *bookmarks)
        if (bookmark.ours && QUrl(bookmark.href).isLocalFile()) ours.push_back(std::move(bookmark));
    // The times are ISO 8601 in UTC: their text sorts as they do.
    std::stable_sort(ours.begin(), ours.end(), [](const Bookmark& a, const Bookmark& b) { return a.used > b.used; });
    std::vector<std::filesystem::path> files;
    for (const Bookmark& bookmark : ours) {
        if (int(files.size()) >= limit) break;
        files.emplace_back(QUrl(bookmark.href).toLocalFile().toStdString());
    }
    return files;
}

bool clear(const QString& listFile)
{
    namespace diag = core::CoreDiagnostics;
    bool readable = false;
    const QByteArray existing = readList(listFile, readable);
    if (!readable) return false;
    if (existing.trimmed().isEmpty()) return true;
    const std::optional<std::vector<Bookmark>> bookmarks = readBookmarks(existing);
    if (!bookmarks) {
        diag::log(diag::logger(), core::LogLevel::notice,
                  "Liste zuletzt benutzter Dateien unlesbar, unverändert: " + listFile.toStdString());
        return false;
    }
    QStringList dropped;
    for (const Bookmark& bookmark : *bookmarks)
        if (bookmark.ours && bookmark.others == 0) dropped << bookmark.href;

    QByteArray output;
    QXmlStreamWriter writer(&output);
    writer.setAutoFormatting(false);
    QXmlStreamReader reader(existing);
    auto skipElement = [&reader] {
        int inner = 1;
        while (inner > 0 && !reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) ++inner;
            else if (reader.isEndElement()) --inner;
        }
    };
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 1 && reader.name() == QLatin1String("bookmark") &&
                dropped.contains(reader.attributes().value(QLatin1String("href")).toString())) {
                skipElement();
                continue;
            }
            if (reader.name() == QLatin1String("application") &&
                reader.attributes().value(QLatin1String("name")) == applicationName) {
                skipElement();
                continue;
            }
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        }
        if (reader.tokenType() == QXmlStreamReader::Invalid) break;
        writer.writeCurrentToken(reader);
    }
    if (reader.hasError()) return false;
    QSaveFile out(listFile);
    return out.open(QIODevice::WriteOnly) && out.write(output) == output.size() && out.commit();
}

} // namespace tavrin::app::RecentDocuments
