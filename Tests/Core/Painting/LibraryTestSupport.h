#pragma once
// Helpers of the brush and pattern library tests: a scratch library folder,
// an environment variable set for one test, and file helpers.
#include "Core/Support/Json.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tavrin::core::testing {

/// A fresh folder removed with everything in it at the end of the test.
class ScratchLibrary {
public:
    ScratchLibrary() : root_(dir_.path().toStdString()) {}
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& name) const { return root_ / name; }

private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
};

/// Sets (or, with nullopt, unsets) an environment variable until destruction.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Json readJsonFile(const std::filesystem::path& path) { return json::parse(readText(path)); }

} // namespace tavrin::core::testing
