#include "Core/News/NewsSession.h"

#include "Core/News/NewsDomains.h"
#include "Core/Support/CoreStrings.h"
#include "Core/Support/Diagnostics.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <stop_token>
#include <utility>

namespace tavrin::core {

namespace {

/// A cookie jar that neither keeps nor hands out a cookie.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

/// How far Qt may read ahead of the caller; keeps a refused body from being
/// pulled in whole.
constexpr qint64 readWindow = 256 * 1024;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// ------------------------------------------------------------ redirect guard

bool NewsRedirectGuard::allows(const QUrl& original, const QUrl& proposed)
{
    const bool follow = !proposed.isEmpty() && NewsDomains::isAllowed(proposed) && !original.isEmpty() &&
                        proposed.host(QUrl::FullyEncoded) == original.host(QUrl::FullyEncoded);
    if (!follow) CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::info, "Startseite: Umleitung abgelehnt");
    return follow;
}

// ------------------------------------------------------------ transfer

NewsTransfer::NewsTransfer(QNetworkReply* reply, QUrl url, std::chrono::milliseconds idleTimeout,
                           QDeadlineTimer deadline)
    : reply_(reply), url_(std::move(url))
{
    idleTimer_ = new QTimer(this);
    idleTimer_->setSingleShot(true);
    idleTimer_->setInterval(idleTimeout);
    connect(idleTimer_, &QTimer::timeout, this, &NewsTransfer::timeOut);
    idleTimer_->start();

    deadlineTimer_ = new QTimer(this);
    deadlineTimer_->setSingleShot(true);
    deadlineTimer_->setInterval(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    connect(deadlineTimer_, &QTimer::timeout, this, &NewsTransfer::timeOut);
    deadlineTimer_->start();

    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        idleTimer_->start();
        noteHead();
        wake();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        idleTimer_->start();
        wake();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { idleTimer_->start(); });
    connect(reply, &QNetworkReply::finished, this, [this] {
        idleTimer_->stop();
        deadlineTimer_->stop();
        noteHead();
        wake();
    });
}

NewsTransfer::~NewsTransfer()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

QByteArray NewsTransfer::header(const QByteArray& name) const
{
    return reply_ ? reply_->rawHeader(name) : QByteArray();
}

void NewsTransfer::abort()
{
    idleTimer_->stop();
    deadlineTimer_->stop();
    if (reply_ && reply_->isRunning()) reply_->abort();
}

void NewsTransfer::timeOut()
{
    timedOut_ = true;
    if (reply_ && reply_->isRunning()) reply_->abort();
}

void NewsTransfer::wake()
{
    if (!waiter_) return;
    const std::coroutine_handle<> handle = std::exchange(waiter_, nullptr);
    QTimer::singleShot(0, [handle] { handle.resume(); });
}

void NewsTransfer::noteHead()
{
    if (headSeen_ || !reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    headSeen_ = true;
    statusCode_ = status.toInt();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    expectedLength_ = length.isValid() ? length.toLongLong() : -1;
}

void NewsTransfer::throwFailure() const
{
    if (cancelled_) throw CancellationError();
    if (timedOut_) throw NetworkError(CoreStrings::s("news.request.timedOut", "The request timed out."));
    throw NetworkError(reply_ ? reply_->errorString().toStdString() : std::string("no answer"));
}

Task<void> NewsTransfer::waitForChange()
{
    const std::stop_token token = currentStopToken();
    if (token.stop_requested()) {
        cancelled_ = true;
        abort();
        throw CancellationError();
    }
    {
        // The callback may run on any thread; the abort itself happens here,
        // on this object's thread, and is dropped if the object is gone.
        std::stop_callback onStop(token, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    cancelled_ = true;
                    abort();
                    wake();
                },
                Qt::QueuedConnection);
        });
        co_await ChangeAwaiter{this};
    }
    if (cancelled_) throw CancellationError();
}

Task<void> NewsTransfer::waitForHead()
{
    while (!headSeen_ && reply_ && !reply_->isFinished())
        co_await waitForChange();
    if (!headSeen_) throwFailure();
}

Task<std::optional<QByteArray>> NewsTransfer::nextChunk(std::int64_t maxBytes)
{
    maxBytes = std::max<std::int64_t>(maxBytes, 1);
    for (;;) {
        if (cancelled_) throw CancellationError();
        if (!reply_) throwFailure();
        if (reply_->bytesAvailable() > 0) co_return reply_->read(std::min<std::int64_t>(maxBytes, reply_->bytesAvailable()));
        if (reply_->isFinished()) {
            const QNetworkReply::NetworkError error = reply_->error();
            // An HTTP error answer (4xx, 5xx) is a complete answer, not a broken transfer.
            const bool httpError = statusCode_ >= 400 && error >= QNetworkReply::ContentAccessDenied;
            if (error != QNetworkReply::NoError && !httpError) throwFailure();
            co_return std::nullopt;
        }
        co_await waitForChange();
    }
}

// ------------------------------------------------------------ session

NewsSession::NewsSession()
{
    manager_ = new QNetworkAccessManager(this);
    manager_->setCookieJar(new NoCookies(manager_));
    manager_->setCache(nullptr);
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_->setStrictTransportSecurityEnabled(false);
}

NewsSession::~NewsSession() = default;

void NewsSession::routeHostForTesting(const QString& host, quint16 port) { routes_.insert(host.toLower(), port); }

QNetworkReply* NewsSession::send(const QNetworkRequest& request, const QUrl& url)
{
    QNetworkRequest r(request);
    r.setUrl(url);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // HTTP/1.1 keeps Qt's read window (below) in force; a body the caller
    // stops reading then stops arriving.
    r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const QString host = url.host().toLower();
    if (auto route = routes_.constFind(host); route != routes_.cend()) {
        QUrl connectTo = url;
        connectTo.setHost(QStringLiteral("127.0.0.1"));
        connectTo.setPort(*route);
        r.setUrl(connectTo);
        r.setPeerVerifyName(url.host());
    }
    QNetworkReply* reply = manager_->get(r);
    reply->setReadBufferSize(readWindow);
    return reply;
}

Task<std::unique_ptr<NewsTransfer>> NewsSession::start(QNetworkRequest request)
{
    const QUrl original = request.url();
    QUrl current = original;
    const QDeadlineTimer deadline(resourceTimeout);
    for (int followed = 0;; ++followed) {
        std::unique_ptr<NewsTransfer> transfer(new NewsTransfer(send(request, current), current, idleTimeout, deadline));
        co_await transfer->waitForHead();
        if (isRedirectStatus(transfer->statusCode()) && followed < maxRedirects) {
            const QByteArray location = transfer->header("Location");
            const QUrl target = current.resolved(QUrl::fromEncoded(location.trimmed()));
            if (!location.isEmpty() && redirectGuard && redirectGuard(original, target)) {
                transfer->abort();
                current = target;
                continue;
            }
        }
        co_return transfer;
    }
}

} // namespace tavrin::core
