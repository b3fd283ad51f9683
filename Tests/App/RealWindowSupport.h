#pragma once
// The program in a real window on a virtual X display: its environment, a
// screenshot of the display and what the tests read from one.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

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

} // namespace tavrin::tests
