#pragma once
// The program in a real window on a virtual X display: its environment, a
// screenshot of the display and what the tests read from one.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <functional>

namespace tavrin::tests {

/// The program's environment on `display`, with home and settings in `dir`
/// and the developer log quiet.
inline QProcessEnvironment programEnvironment(const QString& display, const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("TAVRIN_TEST_HOST");
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // A session of its own: the program takes over no other test's files.
    QDir().mkpath(dir.filePath("runtime"));
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_LOGGING_RULES", "local.tavrin.*=false");
    return env;
}

/// The whole screen of the display, or a null image when it could not be grabbed.
inline QImage grabScreen(const QProcessEnvironment& env, const QString& file)
{
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(TAVRIN_SCREEN_GRAB, {file});
    if (!grab.waitForFinished(10000) || grab.exitCode() != 0) return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

inline bool isWhite(QRgb p)
{
    return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245;
}

/// Share of sampled pixels (every 4th in both directions) in a region that are (near) white.
inline double whiteShare(const QImage& image, const QRect& region)
{
    std::int64_t white = 0, all = 0;
    for (int y = region.top(); y <= region.bottom(); y += 4)
        for (int x = region.left(); x <= region.right(); x += 4) {
            white += isWhite(image.pixel(x, y));
            ++all;
        }
    return all ? double(white) / double(all) : 0;
}

/// Runs xdotool on the test's display; true when it succeeded.
inline bool xdotool(const QProcessEnvironment& env, const QStringList& commands)
{
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStandardPaths::findExecutable("xdotool"), commands);
    return run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

/// Grabs the screen until `done` holds for a shot (or a generous time passed); the last shot.
inline QImage waitForScreen(const QProcessEnvironment& env, const QString& file,
                            const std::function<bool(const QImage&)>& done, int milliseconds = 20000)
{
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        shot = grabScreen(env, file);
        if (!shot.isNull() && done(shot)) break;
        QThread::msleep(200);
    }
    return shot;
}

/// Keeps a screenshot as `name` in the folder TAVRIN_SCREEN_SHOTS names, so
/// a person can look at what a screen test saw; nothing when it is not set.
inline void keepShot(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVRIN_SCREEN_SHOTS");
    if (!folder.isEmpty() && !shot.isNull()) shot.save(QDir(folder).filePath(name));
}

/// xdotool commands for a left-button drag between two screen points in
/// small steps, slow enough for the program to see every move.
inline QStringList dragCommands(QPoint from, QPoint to, int steps = 25)
{
    QStringList c{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        c << "sleep" << "0.01" << "mousemove" << QString::number(p.x()) << QString::number(p.y());
    }
    c << "mouseup" << "1";
    return c;
}

/// The program running in its own process on a test's display; ended with
/// SIGTERM, as the desktop ends it, when the test is done.
class ProgramOnScreen {
public:
    bool start(const QProcessEnvironment& env, const QStringList& arguments = {})
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(TAVRIN_PROGRAM, arguments);
        return process_.waitForStarted(10000);
    }

    /// Asks the program to quit; true when it ended in time.
    bool stop()
    {
        if (process_.state() == QProcess::NotRunning) return true;
        ::kill(pid_t(process_.processId()), SIGTERM);
        return process_.waitForFinished(15000);
    }

    ~ProgramOnScreen()
    {
        if (process_.state() != QProcess::NotRunning && !stop()) process_.kill();
    }

    QProcess& process() { return process_; }

private:
    QProcess process_;
};

} // namespace tavrin::tests
