#include "Core/News/TemplateDownload.h"

#include "Core/News/NewsDomains.h"
#include "Core/News/NewsLoader.h"
#include "Core/News/NewsSession.h"
#include "Core/News/TestHTTPSServer.h"
#include "Core/Support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace tavrin::core;
using tavrin::core::tests::LogCapture;
using tavrin::core::tests::TestHTTPSServer;
using Failure = TemplateDownload::Failure;

namespace {

std::string digestOf(const QByteArray& bytes)
{
    return TemplateDownload::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

class TemplateDownloadTest : public ::testing::Test {
protected:
    TemplateDownloadTest()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        for (const char* host : {"tavrin.test", "downloads.tavrin.test", "other.tavrin.test", "eviltavrin.test",
                                 "tavrin.test.evil.test", "evil.test", "unlisted.test"})
            session->routeHostForTesting(host, server.serverPort());
    }

    TemplateDownload::Result fetch(const QString& url, const std::string& digest)
    {
        return runSync(TemplateDownload::fetch(QUrl(url), digest, session.get()));
    }

    static Failure failureOf(const TemplateDownload::Result& result)
    {
        if (const Failure* failure = std::get_if<Failure>(&result)) return *failure;
        ADD_FAILURE() << "the download succeeded";
        return Failure::notAllowed();
    }

    NewsDomains::AllowedHostsOverride hosts{{"tavrin.test", "unlisted.test"}};
    TestHTTPSServer server;
    std::unique_ptr<NewsSession> session = NewsLoader::makeSession();
};

Task<void> fetchInto(QUrl url, std::string digest, NewsSession* session, std::shared_ptr<TemplateDownload::Result> out)
{
    *out = co_await TemplateDownload::fetch(url, digest, session);
}

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(NewsDomains, OnlyPlainHTTPSAddressesOnTheMakersHostsAreAllowed)
{
    NewsDomains::AllowedHostsOverride hosts({"tavrin.app", "tavrin.de"});
    struct Case {
        const char* url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"https://tavrin.app/vorlagen/a.qvtemplatepaket", true},
        {"HTTPS://Downloads.Tavrin.DE/a", true},
        {"https://a.b.tavrin.app", true},
        {"http://tavrin.app/a", false},
        {"ftp://tavrin.app/a", false},
        {"https://tavrin.app:443/a", false},
        {"https://tavrin.app:8443/a", false},
        {"https://user@tavrin.app/a", false},
        {"https://user:secret@tavrin.app/a", false},
        {"https://:secret@tavrin.app/a", false},
        {"https://eviltavrin.app/a", false},
        {"https://tavrin.app.evil.com/a", false},
        {"https://.tavrin.app/a", false},
        {"https:///a", false},
        {"/relative/a", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NewsDomains::isAllowed(QUrl(c.url)), c.allowed) << c.url;
}

TEST(NewsRedirectGuard, FollowsOnlyToAnAllowedAddressOnTheSameHost)
{
    NewsDomains::AllowedHostsOverride hosts({"tavrin.app"});
    const QUrl start("https://dl.tavrin.app/a");
    EXPECT_TRUE(NewsRedirectGuard::allows(start, QUrl("https://dl.tavrin.app/b")));
    LogCapture log;
    EXPECT_FALSE(NewsRedirectGuard::allows(start, QUrl("https://www.tavrin.app/b")));
    EXPECT_FALSE(NewsRedirectGuard::allows(start, QUrl("http://dl.tavrin.app/b")));
    EXPECT_FALSE(NewsRedirectGuard::allows(start, QUrl()));
    EXPECT_FALSE(NewsRedirectGuard::allows(QUrl(), QUrl("https://dl.tavrin.app/b")));
    EXPECT_EQ(log.matching("local.tavrin.core", "Startseite: Umleitung abgelehnt").size(), 4u);
}

TEST(TemplateDownload, DigestTextIsLowerCaseHex)
{
    EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(TemplateDownload, FailureMessages)
{
    EXPECT_EQ(Failure::tooLarge().message(), "The template is larger than 20 MB \u2013 it was refused.");
    EXPECT_EQ(Failure::badResponse(404).message(), "The server answered with 404.");
    EXPECT_EQ(Failure::transport("abgebrochen").message(), "Not loaded (abgebrochen).");
    EXPECT_EQ(Failure::notAllowed().message(), "This address is not allowed \u2013 nothing was loaded.");
    EXPECT_EQ(Failure::hashMismatch("a", "b").message(),
              "The downloaded file does not match its checksum. It was discarded \u2013 nothing was saved.");
}

TEST_F(TemplateDownloadTest, AddressesOutsideTheRulesSendNothing)
{
    for (const char* url : {"http://tavrin.test/a", "https://tavrin.test:8443/a", "https://user@tavrin.test/a",
                            "https://user:pw@tavrin.test/a", "https://eviltavrin.test/a",
                            "https://tavrin.test.evil.test/a", "https://evil.test/a"}) {
        EXPECT_EQ(failureOf(fetch(url, digestOf(""))), Failure::notAllowed()) << url;
    }
    // Without a session of its own the check comes first all the same.
    EXPECT_EQ(failureOf(runSync(TemplateDownload::fetch(QUrl("https://evil.test/a"), ""))), Failure::notAllowed());
    EXPECT_EQ(server.connections, 0);
}

TEST_F(TemplateDownloadTest, AcceptedPackageIsReturnedWithTheRequestHeaders)
{
    const QByteArray body = "{\"files\":{}}";
    server.handler = [&](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.body = body;
        r.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("tracking=1")));
        return r;
    };
    const std::string upper = QString::fromStdString(digestOf(body)).toUpper().toStdString();
    for (int i = 0; i < 2; ++i) {
        const auto result = fetch("https://downloads.tavrin.test/vorlagen/a.qvtemplatepaket", upper);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
        const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), body);
    }
    ASSERT_EQ(server.requests.size(), 2u);
    const auto& request = server.requests.back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/vorlagen/a.qvtemplatepaket");
    EXPECT_EQ(request.header("User-Agent"), "Tavrin");
    EXPECT_EQ(request.header("Accept-Language"), "*");
    EXPECT_EQ(request.header("Accept"), "application/zip, application/octet-stream");
    EXPECT_FALSE(request.hasHeader("Cookie"));
}

TEST_F(TemplateDownloadTest, EmptyBodyMatchesTheDigestOfNothing)
{
    const auto result = fetch("https://tavrin.test/empty", digestOf(""));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
    EXPECT_TRUE(std::get<std::vector<std::uint8_t>>(result).empty());
}

TEST_F(TemplateDownloadTest, DigestsDifferingInAnyWayAreRefused)
{
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.body = "abc";
        return r;
    };
    LogCapture log;
    const std::string right = digestOf("abc");
    EXPECT_EQ(failureOf(fetch("https://tavrin.test/a", right + " ")), Failure::hashMismatch(right + " ", right));
    EXPECT_EQ(failureOf(fetch("https://tavrin.test/a", digestOf("abd"))), Failure::hashMismatch(digestOf("abd"), right));
    EXPECT_EQ(log.matching("local.tavrin.core", "Vorlage: Pr\u00fcfsumme weicht ab \u2013 verworfen").size(), 2u);
}

TEST_F(TemplateDownloadTest, AnswersOtherThan200AreBadResponses)
{
    for (int status : {404, 204, 206, 500}) {
        server.handler = [status](const TestHTTPSServer::Request&) {
            TestHTTPSServer::Response r;
            r.status = status;
            if (status != 204) r.body = "nope";
            return r;
        };
        const Failure failure = failureOf(fetch("https://tavrin.test/a", digestOf("nope")));
        EXPECT_EQ(failure, Failure::badResponse(status));
        EXPECT_EQ(failure.message(), "The server answered with " + std::to_string(status) + ".");
    }
}

TEST_F(TemplateDownloadTest, BodiesOverTheLimitAreRefused)
{
    constexpr std::int64_t limit = TemplateDownload::maxBytes;
    // Announced too large: refused before the body is read.
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.streamedBytes = 64 * 1048576;
        r.announcedLength = limit + 1;
        return r;
    };
    EXPECT_EQ(failureOf(fetch("https://tavrin.test/a", "")), Failure::tooLarge(limit));
    EXPECT_LT(server.streamedBodyBytesWritten, 16 * 1048576);

    // Exactly the limit without an announced length: read whole and checked.
    server.streamedBodyBytesWritten = 0;
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.streamedBytes = limit;
        r.announceLength = false;
        return r;
    };
    const auto whole = fetch("https://tavrin.test/a", digestOf(TestHTTPSServer::generatedBody(limit)));
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(whole));
    EXPECT_EQ(std::int64_t(std::get<std::vector<std::uint8_t>>(whole).size()), limit);

    // One byte more: refused while reading.
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.streamedBytes = limit + 1;
        r.announceLength = false;
        return r;
    };
    const Failure oneMore = failureOf(fetch("https://tavrin.test/a", ""));
    EXPECT_EQ(oneMore, Failure::tooLarge(limit));
    EXPECT_NE(oneMore.message().find("20 MB"), std::string::npos);

    // A body that goes on and on: the transfer stops soon after the limit.
    server.streamedBodyBytesWritten = 0;
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.streamedBytes = 256 * 1048576;
        r.announceLength = false;
        return r;
    };
    EXPECT_EQ(failureOf(fetch("https://tavrin.test/a", "")), Failure::tooLarge(limit));
    QCoreApplication::processEvents();
    EXPECT_LT(server.streamedBodyBytesWritten, 64 * 1048576);
}

TEST_F(TemplateDownloadTest, CancellingGivesTheTransportFailure)
{
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.announceLength = false;
        r.body = "partial";
        r.stall = true;
        return r;
    };
    auto result = std::make_shared<TemplateDownload::Result>(Failure::notAllowed());
    const TaskHandle handle = startOnMain(fetchInto(QUrl("https://tavrin.test/slow"), "", session.get(), result));
    ASSERT_TRUE(waitFor([&] { return !server.requests.empty(); }));
    handle.cancel();
    ASSERT_TRUE(waitFor([&] { return handle.isFinished(); }));
    EXPECT_EQ(failureOf(*result), Failure::transport("abgebrochen"));
    EXPECT_EQ(failureOf(*result).message(), "Not loaded (abgebrochen).");
}

TEST_F(TemplateDownloadTest, StalledTransferEndsWithTheTimeOut)
{
    session->idleTimeout = std::chrono::milliseconds(300);
    server.handler = [](const TestHTTPSServer::Request&) {
        TestHTTPSServer::Response r;
        r.stall = true;
        r.announceLength = false;
        return r;
    };
    const Failure failure = failureOf(fetch("https://tavrin.test/slow", ""));
    EXPECT_EQ(failure, Failure::transport("The request timed out."));
}

TEST_F(TemplateDownloadTest, RedirectsAreFollowedOnlyOnTheSameHost)
{
    server.handler = [](const TestHTTPSServer::Request& request) {
        TestHTTPSServer::Response r;
        if (request.path == "/same") {
            r.status = 302;
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/final")));
        } else if (request.path == "/other") {
            r.status = 301;
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("https://other.tavrin.test/final")));
        } else if (request.path == "/plain") {
            r.status = 307;
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://downloads.tavrin.test/final")));
        } else {
            r.body = "done";
        }
        return r;
    };
    const auto followed = fetch("https://downloads.tavrin.test/same", digestOf("done"));
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(followed));

    LogCapture log;
    EXPECT_EQ(failureOf(fetch("https://downloads.tavrin.test/other", digestOf("done"))), Failure::badResponse(301));
    EXPECT_EQ(failureOf(fetch("https://downloads.tavrin.test/plain", digestOf("done"))), Failure::badResponse(307));
    EXPECT_EQ(log.matching("local.tavrin.core", "Startseite: Umleitung abgelehnt").size(), 2u);
    EXPECT_EQ(server.requests.size(), 4u); // same, final, other, plain: nothing sent to the refused targets
}

TEST_F(TemplateDownloadTest, CertificatesAreChecked)
{
    // The server's certificate does not name this host: the connection is refused.
    const Failure failure = failureOf(fetch("https://unlisted.test/a", digestOf("")));
    EXPECT_EQ(failure.kind(), Failure::Kind::transport);
    EXPECT_FALSE(failure.text().empty());
}
