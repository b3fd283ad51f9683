#pragma once
// One running program per user session. The first start listens on a local
// socket in the user's runtime folder ("$XDG_RUNTIME_DIR/tavrin.socket",
// which only the user can reach); a later start hands the files of its
// command line to it, as absolute paths and nothing else, and ends. The
// running program opens them as if they had been chosen in its Open dialog.
//
// Two documents of one file in two programs would autosave past each other,
// and a second program would find the first's autosaves; handing over keeps
// every document of the session in one program.
//
// Automated and isolated runs take no part: they neither hand over nor
// listen, so each keeps its own process.
//
// Thread safety: main thread only.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tavrin::app {

class SingleInstance final : public QObject {
public:
    SingleInstance();
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Whether this run takes part: not in isolated or automated runs.
    static bool appliesToThisRun();
    /// The socket of this user's session; empty when the user has no runtime folder.
    static QString socketPath();

    /// Hands `files` to the program already running and answers true once it
    /// took them; otherwise starts listening and answers false. Relative paths
    /// are made absolute here, against this start's working folder.
    bool handOverOrListen(const QStringList& files);
    /// Whether this program answers later starts.
    bool isListening() const;

    /// What a later start handed over: absolute paths, possibly none (the
    /// user started the program again without files).
    std::function<void(const QStringList& files)> onFiles;

    /// The message a start sends: a JSON array of absolute paths (one line).
    static QByteArray encode(const QStringList& files);
    /// The paths of a message; none when it is not an array of absolute
    /// paths, or is larger than a start may send.
    static std::optional<QStringList> decode(const QByteArray& message);
    /// The most a start may send, and the most files in it.
    static constexpr qint64 maxMessageBytes = 1 << 20;
    static constexpr int maxFiles = 1000;

private:
    bool handOver(const QStringList& files);
    void accept();

    std::unique_ptr<QLocalServer> server_;
};

} // namespace tavrin::app
