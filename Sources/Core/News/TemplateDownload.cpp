#include "Core/News/TemplateDownload.h"

#include "Core/News/NewsDomains.h"
#include "Core/News/NewsLoader.h"
#include "Core/News/NewsSession.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Diagnostics.h"

#include <QCryptographicHash>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavrin::core::TemplateDownload {

std::string Failure::message() const
{
    switch (kind_) {
    case Kind::tooLarge:
        return CoreStrings::s("template.download.tooLarge", "The template is larger than %lld MB \u2013 it was refused.",
                              {number_ / 1048576});
    case Kind::badResponse:
        return CoreStrings::s("template.download.badResponse", "The server answered with %lld.", {number_});
    case Kind::hashMismatch:
        return CoreStrings::s("template.download.hashMismatch",
                              "The downloaded file does not match its checksum. It was discarded \u2013 nothing was saved.");
    case Kind::transport:
        return CoreStrings::s("template.download.failed", "Not loaded (%@).", {text_});
    case Kind::notAllowed:
        return CoreStrings::s("template.download.notAllowed", "This address is not allowed \u2013 nothing was loaded.");
    }
    return {};
}

std::string sha256(std::span<const std::uint8_t> bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return hash.result().toHex().toStdString();
}

namespace {

/// The body of an answer, streamed; a failure when it is refused or broken.
Task<Result> readBody(NewsTransfer& transfer, std::string expected)
{
    std::vector<std::uint8_t> buffer;
    buffer.reserve(262144);
    for (;;) {
        std::optional<QByteArray> chunk =
            co_await transfer.nextChunk(maxBytes + 1 - std::int64_t(buffer.size()));
        if (!chunk) break;
        buffer.insert(buffer.end(), chunk->begin(), chunk->end());
        if (std::int64_t(buffer.size()) > maxBytes) {
            transfer.abort();
            co_return Failure::tooLarge(maxBytes);
        }
    }
    std::string got = sha256(buffer);
    if (got != expected) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::info, "Vorlage: Pr\u00fcfsumme weicht ab \u2013 verworfen");
        co_return Failure::hashMismatch(std::move(expected), std::move(got));
    }
    co_return std::move(buffer);
}

} // namespace

Task<Result> fetch(QUrl url, std::string digest, NewsSession* session)
{
    if (!NewsDomains::isAllowed(url)) co_return Failure::notAllowed();

    std::unique_ptr<NewsSession> ownSession;
    if (!session) {
        ownSession = NewsLoader::makeSession();
        session = ownSession.get();
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    request.setRawHeader("User-Agent", QByteArray(NewsLoader::userAgent.data(), qsizetype(NewsLoader::userAgent.size())));
    request.setRawHeader("Accept-Language", "*");
    request.setRawHeader("Accept", "application/zip, application/octet-stream");
    const std::string expected = QString::fromStdString(digest).toLower().toStdString();

    std::unique_ptr<NewsTransfer> transfer;
    std::optional<Failure> failure;
    try {
        transfer = co_await session->start(request);
        if (!transfer->isHTTP()) {
            failure = Failure::badResponse(0);
        } else if (transfer->statusCode() != 200) {
            failure = Failure::badResponse(transfer->statusCode());
        } else if (transfer->expectedContentLength() > maxBytes) {
            failure = Failure::tooLarge(maxBytes);
        } else {
            Result result = co_await readBody(*transfer, expected);
            co_return result;
        }
    } catch (const CancellationError&) {
        failure = Failure::transport("abgebrochen");
    } catch (const NetworkError& error) {
        failure = Failure::transport(error.message());
    } catch (const std::exception& error) {
        failure = Failure::transport(error.what());
    }
    co_return *failure;
}

} // namespace tavrin::core::TemplateDownload
