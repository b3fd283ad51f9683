#include "App/SingleInstance.h"

#include "App/AppDefaults.h"
#include "Core/Support/Diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::app {

namespace {

constexpr int singleInstanceTimeoutMs = 5000;
const QByteArray singleInstanceAcknowledgement = QByteArrayLiteral("ok\n");

void logSingleInstance(const std::string& line)
{
    core::CoreDiagnostics::log(core::CoreDiagnostics::logger(), core::LogLevel::notice, line);
}

/// Whether the other end of the connection runs as this user; the socket's
/// folder already keeps others out, this holds where it does not.
bool peerIsSameUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    onFiles = nullptr;
}

bool SingleInstance::appliesToThisRun()
{
    return !AppDefaults::isIsolated();
}

QString SingleInstance::socketPath()
{
    // Qt makes sure the folder is the user's own and closed to others.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    return folder + QStringLiteral("/tavrin.socket");
}

QByteArray SingleInstance::encode(const QStringList& files)
{
    nlohmann::json list = nlohmann::json::array();
    for (const QString& file : files) list.push_back(file.toStdString());
    return QByteArray::fromStdString(list.dump());
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& message)
{
    if (message.size() > maxMessageBytes) return std::nullopt;
    const nlohmann::json list = nlohmann::json::parse(message.begin(), message.end(), nullptr, false);
    if (!list.is_array() || list.size() > std::size_t(maxFiles)) return std::nullopt;
    QStringList files;
    for (const nlohmann::json& item : list) {
        if (!item.is_string()) return std::nullopt;
        const std::string& path = item.get_ref<const std::string&>();
        // Paths only: nothing relative to the running program's folder, no
        // option, no URL of another scheme.
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
        files.append(QString::fromStdString(path));
    }
    return files;
}

bool SingleInstance::handOverOrListen(const QStringList& files)
{
    const QString path = socketPath();
    if (path.isEmpty()) return false;
    QStringList absolute;
    for (const QString& file : files) {
        const QUrl url(file);
        const QString local = url.isLocalFile() ? url.toLocalFile() : file;
        absolute.append(QFileInfo(local).absoluteFilePath());
    }
    // Two starts at the same moment: one listens, the other hands over.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(singleInstanceTimeoutMs);
    if (handOver(absolute)) return true;
    // Nobody answers: a socket left by a program that ended is removed.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        logSingleInstance("Zweiter Start wird nicht angenommen: " + server_->errorString().toStdString());
        server_.reset();
    } else {
        connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    }
    if (locked) lock.unlock();
    return false;
}

bool SingleInstance::isListening() const
{
    return server_ && server_->isListening();
}

bool SingleInstance::handOver(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(singleInstanceTimeoutMs)) return false;
    socket.write(encode(files) + '\n');
    socket.flush();
    QByteArray reply;
    while (reply.size() < singleInstanceAcknowledgement.size() && socket.waitForReadyRead(singleInstanceTimeoutMs))
        reply += socket.readAll();
    return reply.startsWith(singleInstanceAcknowledgement);
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        // A start that says nothing for long is dropped.
        QTimer::singleShot(singleInstanceTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // The message is one line: JSON writes a line break inside a path escaped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(maxMessageBytes + 1);
            const std::optional<QStringList> files = decode(line.trimmed());
            if (!files) {
                logSingleInstance("Zweiter Start mit unlesbarer Nachricht abgewiesen");
                socket->abort();
                return;
            }
            socket->write(singleInstanceAcknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            if (onFiles) onFiles(*files);
        });
    }
}

} // namespace tavrin::app
