#include "UI/Canvas/DemoReport.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tavrin::ui {

double hostSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DemoReport::append(std::string_view line)
{
    const char* path = std::getenv("QV_DEMO_REPORT");
    if (!path || !*path) return;
    std::string bytes(line);
    bytes.push_back('\n');
    // O_APPEND moves to the end and writes in one step, so concurrent callers
    // (the pipeline warm-up thread and the main thread) never split each
    // other's lines; creating on demand covers the first call.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= std::size_t(n);
    }
    ::close(fd);
}

CanvasFrameRecorder* CanvasFrameRecorder::current = nullptr;

std::vector<MonotonicInstant> CanvasFrameRecorder::draws() const
{
    std::vector<MonotonicInstant> out;
    out.reserve(drawSamples.size());
    for (const Draw& d : drawSamples) out.push_back(d.start);
    return out;
}

void CanvasFrameRecorder::notePresented(MonotonicInstant drawStart, double host)
{
    auto it = completedHosts.find(drawStart);
    presentedSamples.push_back({drawStart, host, it == completedHosts.end() ? 0.0 : it->second});
}

} // namespace tavrin::ui
