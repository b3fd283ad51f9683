#include "App/AppDefaults.h"

#include "Core/Support/AutomationEnvironment.h"
#include "Core/Support/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QUuid>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::app {

namespace AutomationDefaults {

void apply()
{
    namespace env = core::AutomationEnvironment;
    QVariantMap domain = core::UserDefaults::argumentDomain();
    bool added = false;
    if (env::isQuiet() && !domain.contains(QStringLiteral("NSTreatUnknownArgumentsAsOpen"))) {
        domain.insert(QStringLiteral("NSTreatUnknownArgumentsAsOpen"), QStringLiteral("NO"));
        added = true;
    }
    if (env::isAutomationRun() && !domain.contains(QStringLiteral("ApplePersistenceIgnoreState"))) {
        domain.insert(QStringLiteral("ApplePersistenceIgnoreState"), QStringLiteral("YES"));
        added = true;
    }
    if (added) core::UserDefaults::setArgumentDomain(domain);
}

} // namespace AutomationDefaults

namespace AppDefaults {

namespace {

QString& isolatedFolder()
{
    static QString folder;
    return folder;
}

void removeAtExit()
{
    AppDefaults::removeIsolatedFolder();
}

} // namespace

bool isIsolated()
{
    static const bool isolated = core::AutomationEnvironment::isQuiet();
    return isolated;
}

const QString& suiteName()
{
    static const QString name = [] {
        if (!isIsolated()) return QString();
        const QString kind = core::AutomationEnvironment::isTestHost() ? QStringLiteral("testhost")
                                                                         : QStringLiteral("automation");
        const QString folder = QDir::tempPath() + QStringLiteral("/qv-app-defaults-") +
                               QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-') +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        // A folder that cannot be made leaves the values in memory for the run.
        QDir().mkpath(folder);
        isolatedFolder() = folder;
        std::atexit(removeAtExit);
        return folder + QLatin1Char('/') + kind;
    }();
    return name;
}

core::UserDefaults& store()
{
    static core::UserDefaults* const defaults = []() -> core::UserDefaults* {
        if (!isIsolated()) return &core::UserDefaults::standard();
        // The standard object is also moved off the user's file, since parts
        // of the program read developer switches from it.
        core::UserDefaults::useTemporaryDomain();
        static std::unique_ptr<core::UserDefaults> suite = std::make_unique<core::UserDefaults>(suiteName());
        for (const QString& key : suite->persistentKeys()) suite->remove(key);
        return suite.get();
    }();
    return *defaults;
}

void removeIsolatedFolder()
{
    if (isolatedFolder().isEmpty()) return;
    QDir(isolatedFolder()).removeRecursively();
}

} // namespace AppDefaults

namespace TerminationSignals {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // Only async-signal-safe calls here: the event loop does the rest.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
            notifier->setEnabled(false);
            QCoreApplication::exit(128 + SIGTERM);
        });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

} // namespace TerminationSignals

} // namespace tavrin::app
