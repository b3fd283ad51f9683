#pragma once
// xclip as the other program of the clipboard tests, on a virtual display
// (VirtualDisplay.h): reading what the clipboard offers, and owning the
// clipboard with a file's content as another program would.
#include <QByteArray>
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
        process_.setProcessEnvironment(xclipEnvironment(display));
        process_.start(QStandardPaths::findExecutable("xclip"),
                       {"-quiet", "-selection", "clipboard", "-t", type, "-i", file});
        if (!process_.waitForStarted()) return;
        // The clipboard offers the type once xclip has taken it over.
        for (int i = 0; i < 200; ++i) {
            if (clipboardTargets(display).contains(type.toUtf8())) {
                offering_ = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~XClipOwner()
    {
        process_.kill();
        process_.waitForFinished();
    }
    XClipOwner(const XClipOwner&) = delete;
    XClipOwner& operator=(const XClipOwner&) = delete;

    bool isOffering() const { return offering_; }

private:
    QProcess process_;
    bool offering_ = false;
};

} // namespace tavrin::tests
