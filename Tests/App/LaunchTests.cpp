// The program as a child process: an automated run leaves no settings file
// and no temporary folder behind, also when ended by a signal, and the quiet
// probe reports a quiet run. Each run gets its own HOME, config and temp folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Sandbox {
    QTemporaryDir root;
    QString config() const { return root.filePath("config"); }
    QString temp() const { return root.filePath("tmp"); }
    QString report() const { return root.filePath("report.txt"); }

    Sandbox()
    {
        QDir().mkpath(config());
        QDir().mkpath(temp());
        QDir().mkpath(root.filePath("home"));
    }

    void prepare(QProcess& process) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TAVRIN_TEST_HOST");  // the program runs as a script would start it
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("TMPDIR", temp());
        env.insert("QV_DEMO_REPORT", report());
        env.insert("QT_LOGGING_RULES", "local.tavrin.*=false");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
    }

    QStringList leftovers(const QString& folder) const
    {
        QStringList found;
        QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            found << info.fileName();
        return found;
    }
    QStringList defaultsFolders() const
    {
        return QDir(temp()).entryList({"qv-app-defaults-*", "tavrin-defaults-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QStringList reportLines() const
    {
        QFile file(report());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST(Launch, TheQuietProbeExitsCleanlyAndLeavesNoTrace)
{
    Sandbox box;
    QProcess tavrin;
    box.prepare(tavrin);
    tavrin.start(TAVRIN_PROGRAM, {"-QVQuietProbe"});
    ASSERT_TRUE(tavrin.waitForFinished(60000));
    EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.exitCode(), 0);
    EXPECT_TRUE(box.leftovers(box.config()).isEmpty()) << box.leftovers(box.config()).join(", ").toStdString();
    EXPECT_TRUE(box.defaultsFolders().isEmpty()) << box.defaultsFolders().join(", ").toStdString();

    // The launch writes its start phases and the display warm-up to the same
    // report; the probe's own lines begin and end its part.
    const QStringList lines = box.reportLines();
    const QStringList probe = lines.filter(QRegularExpression("^quiet: "));
    ASSERT_GE(lines.size(), 5) << lines.join("\n").toStdString();
    ASSERT_FALSE(probe.isEmpty()) << lines.join("\n").toStdString();
    EXPECT_EQ(probe.first(), "quiet: start, ruhig true, Build Release");
    EXPECT_EQ(probe.last(), "quiet: fertig");
    EXPECT_EQ(lines.last(), "quiet: fertig");
    const QStringList summary = lines.filter("quiet: nach ");
    ASSERT_EQ(summary.size(), 1);
    EXPECT_TRUE(summary[0].contains(" s · aktiv ")) << summary[0].toStdString();
    EXPECT_TRUE(summary[0].contains("modal nein · sheet nein · fehler gemeldet 2")) << summary[0].toStdString();
    EXPECT_EQ(lines.filter("fehler (kein Dialog, E36): ").size(), 2);
}

TEST(Launch, ASignalEndsAnAutomatedRunAndStillRemovesItsSettingsFolder)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        Sandbox box;
        QProcess tavrin;
        box.prepare(tavrin);
        // The probe runs for three seconds, long enough to be interrupted.
        tavrin.start(TAVRIN_PROGRAM, {"-QVQuietProbe"});
        ASSERT_TRUE(tavrin.waitForStarted(10000));
        bool made = false;
        for (int i = 0; i < 200 && !made; ++i) {
            made = !box.defaultsFolders().isEmpty() && box.reportLines().size() >= 1;
            if (!made) QThread::msleep(25);
        }
        ASSERT_TRUE(made) << "the run made no settings folder";
        ::kill(pid_t(tavrin.processId()), signal);
        ASSERT_TRUE(tavrin.waitForFinished(30000));
        EXPECT_TRUE(box.defaultsFolders().isEmpty()) << signal << ": " << box.defaultsFolders().join(", ").toStdString();
        EXPECT_TRUE(box.leftovers(box.config()).isEmpty()) << signal;
        EXPECT_FALSE(box.reportLines().contains("quiet: fertig")) << "the signal came too late to test anything";
    }
}

TEST(Launch, UnknownAndNotYetBuiltLaunchArgumentsAreIgnored)
{
    Sandbox box;
    QProcess tavrin;
    box.prepare(tavrin);
    tavrin.start(TAVRIN_PROGRAM, {"-QVPaintBenchmark", "--no-such-option", "-QVQuietProbe"});
    ASSERT_TRUE(tavrin.waitForFinished(60000));
    EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.exitCode(), 0);
    EXPECT_TRUE(box.reportLines().contains("quiet: fertig"));
}
