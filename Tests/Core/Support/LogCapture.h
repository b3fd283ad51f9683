#pragma once
// Collects the messages logged while an instance lives, from any thread.
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace tavrin::core::tests {

struct LoggedLine {
    QtMsgType type;
    std::string category;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LoggedLine> lines() const;
    /// The lines of one category whose text contains `part`.
    std::vector<LoggedLine> matching(const std::string& category, const std::string& part) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QtMessageHandler previous_;
};

} // namespace tavrin::core::tests
