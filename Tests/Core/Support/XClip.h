#pragma once
// xclip as the other program of the clipboard tests, on a virtual display
// (VirtualDisplay.h): reading what the clipboard offers, and owning the
// clipboard with a file's content as another program would.
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace tavrin::tests {

inline QProcessEnvironment xclipEnvironment(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    return environment;
}

/// What xclip prints; empty when it failed or did not end within 20 s.
inline QByteArray xclip(const QString& display, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(xclipEnvironment(display));
    process.start(QStandardPaths::findExecutable("xclip"), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

/// The types the clipboard offers now, one a line.
inline QByteArray clipboardTargets(const QString& display)
{
    return xclip(display, {"-selection", "clipboard", "-t", "TARGETS", "-o"});
}

/// xclip holding the clipboard with a file's bytes under one type until it is
/// destroyed, when it is ended by its process id.
class XClipOwner {
public:
    XClipOwner(const QString& display, const QString& type, const QString& file)
    {
        // The clipboard offers the type once xclip has taken it over. On a busy
        // machine that can take a while, and now and then a starting xclip never
        // gets there; like a person copying again, a new one is started then.
        for (int attempt = 0; attempt < 3 && !offering_; ++attempt) {
            if (process_) stopOwner();
            process_ = std::make_unique<QProcess>();
            process_->setProcessEnvironment(xclipEnvironment(display));
            process_->setProcessChannelMode(QProcess::MergedChannels);
            process_->start(QStandardPaths::findExecutable("xclip"),
                            {"-quiet", "-selection", "clipboard", "-t", type, "-i", file});
            if (!process_->waitForStarted(20000)) continue;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 20000 && process_->state() == QProcess::Running) {
                if (clipboardTargets(display).contains(type.toUtf8())) {
                    offering_ = true;
                    break;
                }
                QThread::msleep(100);
            }
        }
    }
    ~XClipOwner()
    {
        if (process_) stopOwner();
    }
    XClipOwner(const XClipOwner&) = delete;
    XClipOwner& operator=(const XClipOwner&) = delete;

    bool isOffering() const { return offering_; }
    /// What xclip said and whether it still runs, for a failure message.
    QByteArray diagnosis()
    {
        if (!process_) return "xclip did not start";
        return process_->readAll() + (process_->state() == QProcess::Running ? " (running)" : " (ended)");
    }

private:
    void stopOwner()
    {
        process_->kill();  // QProcess ends its own child by its process id
        process_->waitForFinished();
    }

    std::unique_ptr<QProcess> process_;
    bool offering_ = false;
};

} // namespace tavrin::tests
