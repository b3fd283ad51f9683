#pragma once
// Runs one test of this test program again in a child process, for tests that
// must measure a process of its own or kill one at a random moment.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin::core::testing {

/// The file descriptors a child test talks to its parent on.
inline constexpr int childCommandsFD = 3;
inline constexpr int childReportsFD = 4;

/// This test program started again to run the test `testName` ("Suite.Name")
/// alone, with `environment` added (the child test skips itself without it).
/// Its output is discarded; it reads commands on childCommandsFD and writes
/// reports on childReportsFD. Killed and waited for on destruction.
class ChildTest {
public:
    ChildTest(const std::string& testName, const std::vector<std::pair<std::string, std::string>>& environment);
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    /// Sends one line to the child.
    void send(const std::string& line) const;
    /// The child's next report line; empty when it closed its end.
    std::string receive();
    /// Waits for the child to end; answers its exit status (-1 when it did not exit normally).
    int wait();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int commands_ = -1;
    int reports_ = -1;
    std::string buffered_;
};

/// In a child test: the next command line from the parent (empty at its end).
std::string receiveFromParent();
/// In a child test: one report line to the parent.
void reportToParent(const std::string& line);

} // namespace tavrin::core::testing
