#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrin::core::testing {

namespace {

std::string readLine(int fd, std::string& buffered)
{
    for (;;) {
        const std::size_t end = buffered.find('\n');
        if (end != std::string::npos) {
            std::string line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return line;
        }
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        buffered.append(chunk, std::size_t(n));
    }
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

} // namespace

ChildTest::ChildTest(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment)
{
    int commands[2], reports[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipes: " << std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copies the child keeps.
    posix_spawn_file_actions_adddup2(&actions, commands[0], childCommandsFD);
    posix_spawn_file_actions_adddup2(&actions, reports[1], childReportsFD);

    std::vector<std::string> variables;
    // A variable given here replaces the inherited one of that name: the
    // child would otherwise see whichever copy its lookup meets first.
    const auto overridden = [&](std::string_view entry) {
        for (const auto& [name, value] : environment)
            if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) variables.emplace_back(*e);
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    program[length > 0 ? length : 0] = '\0';
    std::string filter = "--gtest_filter=" + testName;
    char* argv[] = {program, filter.data(), nullptr};
    const int failed = posix_spawn(&pid_, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(commands[0]);
    ::close(reports[1]);
    commands_ = commands[1];
    reports_ = reports[0];
    if (failed) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(failed);
    }
}

ChildTest::~ChildTest()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    if (commands_ >= 0) ::close(commands_);
    if (reports_ >= 0) ::close(reports_);
}

void ChildTest::send(const std::string& line) const
{
    // A child that already ended must not take the parent with it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    writeAll(commands_, line + "\n");
    std::signal(SIGPIPE, previous);
}

std::string ChildTest::receive() { return readLine(reports_, buffered_); }

int ChildTest::wait()
{
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string receiveFromParent()
{
    static std::string buffered;
    return readLine(childCommandsFD, buffered);
}

void reportToParent(const std::string& line) { writeAll(childReportsFD, line + "\n"); }

} // namespace tavrin::core::testing
