#include "Core/Support/MainThread.h"

#include "Core/Support/Diagnostics.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrin::core {

bool isMainThread() noexcept
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return app->thread() == QThread::currentThread();
    // Without an application the process's first thread is the main one; a
    // thread's answer never changes, so it is asked of the system once.
    thread_local const bool first = ::syscall(SYS_gettid) == ::getpid();
    return first;
}

void assertMainThread(std::source_location where) noexcept
{
    if (isMainThread())
        return;
    std::string message = "Main-thread check failed: ";
    message += where.function_name();
    message += " (";
    message += where.file_name();
    message += ':';
    message += std::to_string(where.line());
    message += ") runs off the main thread";
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault, message);
#ifndef NDEBUG
    std::abort();
#endif
}

} // namespace tavrin::core
