#include "Core/Support/LogCapture.h"

#include <QString>

namespace tavrin::core::tests {

namespace {

// Guards `captured`: the watchdog logs from its own thread.
std::mutex captureLock;
std::vector<LoggedLine> captured;

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard guard(captureLock);
    captured.clear();
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::lock_guard guard(captureLock);
    captured.push_back({type, context.category ? context.category : "", message.toStdString()});
}

std::vector<LoggedLine> LogCapture::lines() const
{
    std::lock_guard guard(captureLock);
    return captured;
}

std::vector<LoggedLine> LogCapture::matching(const std::string& category, const std::string& part) const
{
    std::vector<LoggedLine> found;
    for (auto& line : lines())
        if (line.category == category && line.text.find(part) != std::string::npos) found.push_back(line);
    return found;
}

} // namespace tavrin::core::tests
