// The program as the user starts it, in real processes on a virtual X display
// that the test starts (and ends by its process id): a second start hands its
// file to the first and ends; a program of another session never takes over
// the first's autosave; after the first is killed the next start recovers its
// document; and a command line whose every file fails still ends with a window.
#include "Core/Support/VirtualDisplay.h"
#include "App/RealWindowSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

namespace {

using tavrin::tests::VirtualDisplay;
using tavrin::tests::xdotool;

/// The windows of process `pid` whose title matches `pattern` (a regular expression).
QStringList sessionWindowsOf(const QProcessEnvironment& env, qint64 pid, const QString& pattern)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStandardPaths::findExecutable("xdotool"),
                 {"search", "--all", "--onlyvisible", "--pid", QString::number(pid), "--name", pattern});
    if (!search.waitForFinished(10000)) return {};
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool sessionWaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QThread::msleep(200);
    }
    return true;
}

QStringList sessionAutosaveRecords(const QTemporaryDir& dir)
{
    return QDir(dir.filePath(".local/share/tavrin/Autosave Information")).entryList({"*.autosave.json"}, QDir::Files);
}

struct SessionProgram {
    QProcess process;
    SessionProgram(const QProcessEnvironment& env, const QString& folder, const QStringList& arguments)
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(TAVRIN_PROGRAM, arguments);
    }
    ~SessionProgram()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(10000);
    }
    qint64 pid() const { return process.processId(); }
};

/// The window's middle on the screen, from xdotool's geometry.
std::optional<QPoint> sessionWindowMiddle(const QProcessEnvironment& env, const QString& window)
{
    QProcess geometry;
    geometry.setProcessEnvironment(env);
    geometry.start(QStandardPaths::findExecutable("xdotool"), {"getwindowgeometry", "--shell", window});
    if (!geometry.waitForFinished(10000)) return std::nullopt;
    QMap<QString, int> values;
    for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n')) {
        const QStringList pair = line.split('=');
        if (pair.size() == 2) values[pair[0]] = pair[1].toInt();
    }
    const int x = values.value("X"), y = values.value("Y"), w = values.value("WIDTH"), h = values.value("HEIGHT");
    if (w <= 0 || h <= 0) return std::nullopt;
    return QPoint(x + w / 2, y + h / 2);
}

} // namespace

TEST(SessionOnScreen, ASecondStartHandsItsFileOverAndAKilledProgramsWorkComesBackUntouchedByAnotherSession)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(450, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(dir.filePath("x.png")));
    const QString xWindow = QStringLiteral("^x[* ]");

    // The first start: its usual document.
    SessionProgram first(env, dir.path(), {});
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, first.pid(), "^Untitled").isEmpty(); }, 30000));

    // The second start hands its file over and ends; the file opens in the first.
    {
        SessionProgram second(env, dir.path(), {"x.png"});
        ASSERT_TRUE(second.process.waitForFinished(20000)) << "the second start kept running";
        EXPECT_EQ(QProcess::NormalExit, second.process.exitStatus());
        EXPECT_EQ(0, second.process.exitCode());
    }
    ASSERT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, first.pid(), xWindow).isEmpty(); }, 30000))
        << "the handed-over file did not open in the first program";

    // An edit in x, then its autosave.
    const QString window = sessionWindowsOf(env, first.pid(), xWindow).front();
    const std::optional<QPoint> middle = sessionWindowMiddle(env, window);
    ASSERT_TRUE(middle);
    const QString mx = QString::number(middle->x()), my = QString::number(middle->y());
    ASSERT_TRUE(xdotool(env, {"windowraise", window, "mousemove", mx, my, "click", "1", "sleep", "0.3", "key", "b",
                              "sleep", "0.3", "mousemove", mx, my, "mousedown", "1", "mousemove", "--sync",
                              QString::number(middle->x() + 60), my, "mousemove", QString::number(middle->x() + 120),
                              QString::number(middle->y() + 40), "mouseup", "1", "sleep", "0.3", "key", "ctrl+a"}));
    ASSERT_TRUE(sessionWaitFor([&] { return !sessionAutosaveRecords(dir).isEmpty(); }, 45000)) << "no autosave was written";
    const QStringList records = sessionAutosaveRecords(dir);

    // A program of another session (its own runtime folder) starting meanwhile
    // neither recovers nor deletes the live program's autosave.
    QProcessEnvironment otherSession = env;
    QDir().mkpath(dir.filePath("runtime-2"));
    QFile::setPermissions(dir.filePath("runtime-2"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    otherSession.insert("XDG_RUNTIME_DIR", dir.filePath("runtime-2"));
    {
        SessionProgram other(otherSession, dir.path(), {});
        ASSERT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, other.pid(), "^Untitled").isEmpty(); }, 30000));
        EXPECT_TRUE(sessionWindowsOf(env, other.pid(), xWindow).isEmpty()) << "the other session took over the autosave";
        ::kill(pid_t(other.pid()), SIGTERM);
        ASSERT_TRUE(other.process.waitForFinished(15000));
    }
    EXPECT_EQ(records, sessionAutosaveRecords(dir));

    // The first program dies; the next start recovers its document.
    ::kill(pid_t(first.pid()), SIGKILL);
    ASSERT_TRUE(first.process.waitForFinished(15000));
    SessionProgram next(env, dir.path(), {});
    EXPECT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, next.pid(), xWindow).isEmpty(); }, 30000))
        << "the killed program's document did not come back";
    ::kill(pid_t(next.pid()), SIGTERM);
    ASSERT_TRUE(next.process.waitForFinished(15000));
    xvfb.stop();
}

TEST(SessionOnScreen, ACommandLineWhoseFilesAllFailShowsTheErrorThenTheUsualDocument)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is missing (tools/install-deps)";
    VirtualDisplay xvfb;
    ASSERT_TRUE(xvfb.start(450, 700, "1600x1000x24")) << "Xvfb could not be started (tools/install-deps installs it)";
    QTemporaryDir dir;
    const QProcessEnvironment env = tavrin::tests::programEnvironment(xvfb.display(), dir);

    SessionProgram tavrin(env, dir.path(), {"missing.png"});
    ASSERT_TRUE(tavrin.process.waitForStarted(10000));
    // The alert first, and no document behind it yet.
    ASSERT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, tavrin.pid(), "^Tavrin$").isEmpty(); }, 30000))
        << "no alert for the missing file";
    EXPECT_TRUE(sessionWindowsOf(env, tavrin.pid(), "^Untitled").isEmpty());
    const QString alert = sessionWindowsOf(env, tavrin.pid(), "^Tavrin$").front();
    ASSERT_TRUE(xdotool(env, {"windowfocus", alert, "sleep", "0.3", "key", "Return"}));

    EXPECT_TRUE(sessionWaitFor([&] { return !sessionWindowsOf(env, tavrin.pid(), "^Untitled").isEmpty(); }, 30000))
        << "no window after the alert";
    EXPECT_EQ(QProcess::Running, tavrin.process.state());
    ::kill(pid_t(tavrin.pid()), SIGTERM);
    ASSERT_TRUE(tavrin.process.waitForFinished(15000));
    xvfb.stop();
}
