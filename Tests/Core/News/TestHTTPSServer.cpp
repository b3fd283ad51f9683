#include "Core/News/TestHTTPSServer.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace tavrin::core::tests {

namespace {

struct Credentials {
    QSslCertificate authority;
    QSslCertificate certificate;
    QSslKey key;
};

void run(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + process.readAllStandardError().toStdString());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

/// A fresh authority and a server certificate it signed, made once; the
/// authority is trusted by this process from then on.
const Credentials& credentials()
{
    static const Credentials made = [] {
        QTemporaryDir dir;
        const QString d = dir.path();
        {
            QFile ext(d + "/server.ext");
            ext.open(QIODevice::WriteOnly);
            ext.write("basicConstraints=CA:FALSE\n"
                      "keyUsage=digitalSignature,keyEncipherment\n"
                      "extendedKeyUsage=serverAuth\n"
                      "subjectAltName=DNS:tavrin.test,DNS:*.tavrin.test,DNS:evil.test,DNS:*.evil.test\n");
        }
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        run(d, QStringList{"req", "-x509"} + ec +
                   QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=Tavrin Test Authority",
                               "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                               "keyUsage=critical,keyCertSign,cRLSign"});
        run(d, QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=tavrin.test"});
        run(d, {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                "server.crt", "-days", "2", "-extfile", "server.ext"});
        Credentials c;
        c.authority = QSslCertificate(readAll(d + "/ca.crt"));
        c.certificate = QSslCertificate(readAll(d + "/server.crt"));
        c.key = QSslKey(readAll(d + "/server.key"), QSsl::Ec);
        if (c.authority.isNull() || c.certificate.isNull() || c.key.isNull())
            throw std::runtime_error("the test certificates could not be read");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(c.authority);
        QSslConfiguration::setDefaultConfiguration(configuration);
        return c;
    }();
    return made;
}

constexpr std::int64_t streamPiece = 64 * 1024;

} // namespace

QByteArray TestHTTPSServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool TestHTTPSServer::Request::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QSslCertificate TestHTTPSServer::authority() { return credentials().authority; }

QByteArray TestHTTPSServer::generatedBody(std::int64_t count)
{
    QByteArray body(qsizetype(count), Qt::Uninitialized);
    for (std::int64_t i = 0; i < count; ++i) body[qsizetype(i)] = char(i % 251);
    return body;
}

TestHTTPSServer::TestHTTPSServer()
{
    (void)credentials();
    handler = [](const Request&) { return Response{}; };
    if (!listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("the test server cannot listen");
}

TestHTTPSServer::~TestHTTPSServer()
{
    for (const QPointer<QSslSocket>& socket : sockets_)
        if (socket) socket->abort();
}

void TestHTTPSServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++connections;
    sockets_.append(socket);
    socket->setLocalCertificate(credentials().certificate);
    socket->setPrivateKey(credentials().key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setProperty("buffer", QByteArray());
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { handleData(socket); });
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] { streamMore(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void TestHTTPSServer::handleData(QSslSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    if (socket->property("answered").toBool()) return;
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    socket->setProperty("answered", true);

    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    requests.push_back(request);

    const Response response = handler(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    const std::int64_t bodyLength = response.streamedBytes >= 0 ? response.streamedBytes : response.body.size();
    if (response.announceLength)
        head += "Content-Length: " +
                QByteArray::number(response.announcedLength >= 0 ? response.announcedLength : bodyLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(response.body);
    if (response.stall) return;
    if (response.streamedBytes >= 0) {
        socket->setProperty("streamTotal", qint64(response.streamedBytes));
        socket->setProperty("streamSent", qint64(0));
        streamMore(socket);
        return;
    }
    socket->disconnectFromHost();
}

void TestHTTPSServer::streamMore(QSslSocket* socket)
{
    const QVariant total = socket->property("streamTotal");
    if (!total.isValid()) return;
    std::int64_t sent = socket->property("streamSent").toLongLong();
    // Keep only a little ahead of what the network has taken.
    while (sent < total.toLongLong() && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * streamPiece) {
        const std::int64_t count = std::min<std::int64_t>(streamPiece, total.toLongLong() - sent);
        QByteArray piece(qsizetype(count), Qt::Uninitialized);
        for (std::int64_t i = 0; i < count; ++i) piece[qsizetype(i)] = char((sent + i) % 251);
        socket->write(piece);
        sent += count;
        streamedBodyBytesWritten += count;
    }
    socket->setProperty("streamSent", qint64(sent));
    if (sent >= total.toLongLong()) {
        socket->setProperty("streamTotal", QVariant());
        socket->disconnectFromHost();
    }
}

} // namespace tavrin::core::tests
