#pragma once
// Finding the programs that read our written files back in tests: a test
// that needs one skips, naming it, when it is absent (tools/install-deps
// installs them all).
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace tavrin::fileio::tools {

/// Runs `command` through the shell; its output and exit status.
struct ToolRun {
    std::string output;
    int status = -1;
};

inline ToolRun runTool(const std::string& command)
{
    ToolRun run;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline bool hasTool(const std::string& name)
{
    return runTool("command -v " + name + " >/dev/null").status == 0;
}

/// A Python 3 that imports `module` (Debian's own first: a Python of
/// another installation may lack Debian's modules).
inline std::optional<std::string> pythonWith(const std::string& module)
{
    for (const char* python : {"/usr/bin/python3", "python3"})
        if (runTool(std::string(python) + " -c 'import " + module + "'").status == 0) return std::string(python);
    return std::nullopt;
}

/// A file name quoted for the shell.
inline std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace tavrin::fileio::tools
