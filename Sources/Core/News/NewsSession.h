#pragma once
// The HTTP session of downloads from the maker's web site: Qt Network over TLS
// with the system's certificate store, no HTTP cache, no cookies, no headers of
// its own, a limit on the wait for the next data and on the whole request, and
// redirects followed only where the redirect guard allows. A redirect that is
// not followed leaves its own answer (status 3xx) as the response.
//
// Bodies are streamed: `NewsTransfer::nextChunk` hands over what has arrived,
// and Qt is kept from buffering more than a small window ahead, so a caller
// that stops reading stops the transfer.
//
// Thread safety: a session and its transfers belong to the thread that made
// them (the main thread in the program). Cancelling the awaiting task may
// happen from any thread.
#include "Core/Support/Error.h"
#include "Core/Support/Task.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace tavrin::core {

/// A transfer that failed below HTTP (no connection, refused TLS, a time-out,
/// a broken body). Its message is the localized description of the failure.
class NetworkError : public Error {
public:
    using Error::Error;
};

/// The redirect rule of the maker's sessions: follow only to an allowed
/// address on the same host as the request that started the transfer.
namespace NewsRedirectGuard {
/// Whether a redirect from a transfer started at `original` to `proposed` is
/// followed; a refusal is logged ("Startseite: Umleitung abgelehnt").
bool allows(const QUrl& original, const QUrl& proposed);
} // namespace NewsRedirectGuard

class NewsSession;

/// One answer of a session: its head, then its body piece by piece.
class NewsTransfer : public QObject {
    Q_OBJECT
public:
    ~NewsTransfer() override;

    /// Whether the answer is an HTTP answer (it has a status code).
    bool isHTTP() const { return statusCode_ > 0; }
    /// The HTTP status; 0 when the answer was not HTTP.
    int statusCode() const { return statusCode_; }
    /// The announced body length; −1 when unknown.
    std::int64_t expectedContentLength() const { return expectedLength_; }
    /// The address that answered (after the redirects followed).
    const QUrl& url() const { return url_; }
    /// The value of a response header; empty when absent.
    QByteArray header(const QByteArray& name) const;

    /// Up to `maxBytes` (at least 1) bytes of the body once some have arrived;
    /// nothing at its end. Throws NetworkError when the transfer fails and
    /// CancellationError when the awaiting task is cancelled.
    Task<std::optional<QByteArray>> nextChunk(std::int64_t maxBytes);

    /// Ends the transfer at once; the server sees the connection close.
    void abort();

private:
    friend class NewsSession;
    NewsTransfer(QNetworkReply* reply, QUrl url, std::chrono::milliseconds idleTimeout, QDeadlineTimer deadline);
    Task<void> waitForHead();
    /// Waits for the next change; aborts the transfer when the task is cancelled meanwhile.
    Task<void> waitForChange();
    void noteHead();
    void throwFailure() const;
    void timeOut();
    /// Something happened (head, data, end, failure): resumes the waiting
    /// coroutine from the event loop, never from inside Qt's own signal
    /// handling, so the coroutine may end the transfer when it resumes.
    void wake();

    struct ChangeAwaiter {
        NewsTransfer* transfer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { transfer->waiter_ = handle; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> waiter_;

    QPointer<QNetworkReply> reply_;
    QUrl url_;
    QTimer* idleTimer_ = nullptr;
    QTimer* deadlineTimer_ = nullptr;
    int statusCode_ = 0;
    std::int64_t expectedLength_ = -1;
    bool headSeen_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
};

/// A session as `NewsLoader::makeSession()` makes it.
class NewsSession : public QObject {
    Q_OBJECT
public:
    NewsSession();
    ~NewsSession() override;

    /// Longest wait for the next piece of data (5 s).
    std::chrono::milliseconds idleTimeout{5000};
    /// Longest time for a whole request, redirects included (20 s).
    std::chrono::milliseconds resourceTimeout{20000};
    /// Decides every redirect (original address, proposed address); null follows none.
    std::function<bool(const QUrl&, const QUrl&)> redirectGuard;
    /// The most redirects one request follows.
    int maxRedirects = 16;

    /// Sends `request` (a GET) and returns the answer once its head has
    /// arrived, after following the redirects the guard allows. Throws
    /// NetworkError when no answer comes, CancellationError when cancelled.
    Task<std::unique_ptr<NewsTransfer>> start(QNetworkRequest request);

    /// For tests: connections to `host` go to 127.0.0.1 at `port` instead,
    /// while the address, the redirect rule and the certificate check still
    /// see `host`.
    void routeHostForTesting(const QString& host, quint16 port);

private:
    QNetworkReply* send(const QNetworkRequest& request, const QUrl& url);

    QNetworkAccessManager* manager_ = nullptr;
    QHash<QString, quint16> routes_;
};

} // namespace tavrin::core
