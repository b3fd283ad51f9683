#pragma once
// A virtual X server for tests that need a real window: started on a free
// display number and ended by its process id, so no display of the machine is
// touched. Tests skip or fail clearly when Xvfb is missing (tools/install-deps
// installs it).
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace tavrin::tests {

class VirtualDisplay {
public:
    /// Tries display numbers from `first` (spread by the process id, so test
    /// programs running side by side rarely collide) up to `last`; `screen` is
    /// Xvfb's "WxHxDepth".
    bool start(int first, int last, const QString& screen)
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        for (int n = first + int(::getpid() % 50); n < last; ++n) {
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            process_ = std::make_unique<QProcess>();
            process_->setProgram(xvfb);
            process_->setArguments({QString(":%1").arg(n), "-screen", "0", screen, "-nolisten", "tcp"});
            process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_->start();
            if (!process_->waitForStarted(3000)) continue;
            for (int i = 0; i < 100; ++i) {
                if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) {
                    display_ = QString(":%1").arg(n);
                    return true;
                }
                if (process_->state() != QProcess::Running) break;
                QThread::msleep(50);
            }
            stop();
        }
        return false;
    }
    /// Lets Xvfb choose a free display itself (it takes the first display whose
    /// lock it wins), so test programs running side by side never share one.
    bool startOnFreeDisplay(const QString& screen)
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty()) return false;
        process_ = std::make_unique<QProcess>();
        process_->setProgram(xvfb);
        // The chosen display number arrives on standard output once the server is ready.
        process_->setArguments({"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->setStandardErrorFile(QProcess::nullDevice());
        process_->start();
        if (!process_->waitForStarted(10000)) {
            stop();
            return false;
        }
        QByteArray number;
        while (!number.contains('\n') && process_->waitForReadyRead(30000))
            number += process_->readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) {
            stop();
            return false;
        }
        display_ = ":" + QString::fromLatin1(number);
        return true;
    }
    void stop()
    {
        if (!process_) return;
        if (process_->state() == QProcess::Running) {
            ::kill(pid_t(process_->processId()), SIGTERM);
            if (!process_->waitForFinished(3000)) {
                ::kill(pid_t(process_->processId()), SIGKILL);
                process_->waitForFinished(3000);
            }
        }
        process_.reset();
    }
    ~VirtualDisplay() { stop(); }
    const QString& display() const { return display_; }

private:
    std::unique_ptr<QProcess> process_;
    QString display_;
};

} // namespace tavrin::tests
