#include "Core/IO/TemplatePackage.h"

#include "Core/Support/CoreStrings.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace tavrin::core::TemplatePackage {

PackageError::PackageError(Kind kind, std::string message, std::int64_t version, std::string name)
    : Error(message), kind_(kind), version_(version), name_(std::move(name))
{
}

PackageError PackageError::newerVersion(std::int64_t version)
{
    return {Kind::newerVersion,
            CoreStrings::s("template.package.newer",
                           "This template package was written by a newer version (format %lld). It is not installed.",
                           {version}),
            version, {}};
}

PackageError PackageError::badName(std::string name)
{
    std::string text =
        CoreStrings::s("template.package.badName", "The template package holds an unexpected file (%@).", {name});
    return {Kind::badName, std::move(text), 0, std::move(name)};
}

PackageError PackageError::unreadable()
{
    return {Kind::unreadable, CoreStrings::s("template.package.unreadable", "The template package cannot be read."),
            0, {}};
}

PackageError PackageError::tooLarge()
{
    return {Kind::tooLarge, CoreStrings::s("template.package.tooLarge", "The template package is too large."), 0, {}};
}

PackageError PackageError::missingManifest()
{
    return {Kind::missingManifest,
            CoreStrings::s("template.package.missingManifest", "The template package has no template.json."), 0, {}};
}

namespace {

const std::string manifestName = "template.json";

std::int64_t characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::int64_t count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

/// The text after the last full stop, lower-cased; empty without one.
std::string lowerExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return {};
    return name.mid(dot + 1).toLower().toStdString();
}

/// Standard Base64 with nothing outside its alphabet: no line breaks, no
/// blanks, padding only at the end.
std::optional<std::string> strictBase64(const std::string& text)
{
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (padding > 2) return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return result.decoded.toStdString();
}

} // namespace

void check(std::string_view name)
{
    const QString q = QString::fromUtf8(name.data(), qsizetype(name.size()));
    auto refuse = [&] { throw PackageError::badName(std::string(name)); };
    if (name.empty() || q.toUtf8() != QByteArray(name.data(), qsizetype(name.size()))) refuse();
    if (characterCount(q) > 64) refuse();
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos || name.front() == '.')
        refuse();
    for (char32_t scalar : q.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        const bool letterMarkDigit = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other) ||
                                     (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (!letterMarkDigit && scalar != U'.' && scalar != U'_' && scalar != U'-' && scalar != U' ') refuse();
    }
    const std::string extension = lowerExtension(q);
    if (std::find(allowedExtensions.begin(), allowedExtensions.end(), extension) == allowedExtensions.end()) refuse();
}

std::vector<std::uint8_t> pack(const std::filesystem::path& folder)
{
    Json files = Json::object();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            check(name);
            std::error_code typeError;
            if (!std::filesystem::is_regular_file(it->path(), typeError)) continue; // sub-folders such as a package
            std::ifstream stream(it->path(), std::ios::binary);
            if (!stream) continue;
            std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
            if (stream.bad()) continue;
            files[name] = QByteArray::fromStdString(bytes).toBase64().toStdString();
        }
    }
    if (!files.contains(manifestName)) throw PackageError::missingManifest();
    const Json envelope{{"files", std::move(files)}, {"formatVersion", formatVersion}};
    const std::string text = envelope.dump();
    return {text.begin(), text.end()};
}

void unpack(std::string_view bytes, const std::filesystem::path& destination)
{
    if (std::int64_t(bytes.size()) > maxTotalBytes) throw PackageError::tooLarge();

    Json envelope;
    std::int64_t version = 0;
    try {
        envelope = json::parse(std::string(bytes));
        if (!envelope.is_object()) throw PackageError::unreadable();
        const Json& files = json::require(envelope, "files");
        version = json::int64(envelope, "formatVersion");
        if (!files.is_object()) throw PackageError::unreadable();
        for (const auto& [name, value] : files.items())
            if (!value.is_string()) throw PackageError::unreadable();
    } catch (const DecodingError&) {
        throw PackageError::unreadable();
    }
    if (version > formatVersion) throw PackageError::newerVersion(version);

    const Json& files = envelope["files"];
    if (std::int64_t(files.size()) > maxFiles) throw PackageError::tooLarge();
    if (files.empty() || !files.contains(manifestName)) throw PackageError::missingManifest();

    std::map<std::string, std::string> decoded;
    for (const auto& [name, value] : files.items()) {
        check(name);
        // A document package is a folder; carried as one flat file it would
        // make a template that can never be opened.
        if (lowerExtension(QString::fromStdString(name)) == "tavdoc") throw PackageError::badName(name);
        std::optional<std::string> data = strictBase64(value.get<std::string>());
        if (!data) throw PackageError::unreadable();
        decoded.emplace(name, std::move(*data));
    }

    // Everything is checked; build the new folder beside the destination (on
    // the same file system) and swap it in, so the old template stays whole
    // until the new one is complete.
    std::error_code ec;
    if (!destination.parent_path().empty()) std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) throw FileOps::FileError("create folder", destination.parent_path(), ec.value());
    const std::filesystem::path staging = FileOps::makeReplacementFolder(destination);
    try {
        for (const auto& [name, data] : decoded)
            FileOps::writeAtomically(staging / name,
                                     std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
        FileOps::replaceItem(destination, staging);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
}

} // namespace tavrin::core::TemplatePackage
