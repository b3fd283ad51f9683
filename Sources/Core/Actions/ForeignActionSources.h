#pragma once
// Two hooks through which other libraries meet over Photoshop action files
// (extension "atn") without knowing each other: the reader that turns a file
// into a Photoshop action set (installed by the file package), and the
// opener that shows the action import (installed by the workspace package),
// to which the program routes the action files it is asked to open instead of
// opening them as documents. Files that arrive close together reach the
// opener as one batch.
//
// Thread safety: `ForeignActionReaderSource::reader` is set once at start-up
// and then called from any thread. Everything of `ForeignActionOpenSource`
// runs on the main thread.
#include "Core/Extensibility/ForeignDescriptor.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace tavrin::core {

class CommandContext;

class ForeignActionReaderSource {
public:
    static constexpr std::string_view fileExtension = "atn";
    using Reader = std::function<ForeignActionSet(const std::filesystem::path& file)>;
    /// Reads an action file; may throw. None until the file package installs it.
    static Reader reader;
    static bool isAvailable() { return static_cast<bool>(reader); }
};

class ForeignActionOpenSource {
public:
    static constexpr std::string_view typeIdentifier = "local.tavrin.photoshop-action";
    using Opener = std::function<void(std::vector<std::filesystem::path> files, CommandContext& context)>;
    /// Shows the action import for the files; runs on the main thread. None
    /// until the workspace package installs it.
    static Opener opener;
    static bool isAvailable() { return static_cast<bool>(opener); }
    /// How long the gathering waits for further files; a change applies to
    /// the next wait that starts.
    static std::chrono::milliseconds coalescingWindow;

    /// Whether the file's extension, lower-cased, is "atn".
    static bool isActionFile(const std::filesystem::path& file);
    /// Gathers the action files among `files` (each file once, however its
    /// path is spelled) and restarts the wait, after which they reach the
    /// opener together with the context of the last call that added one.
    /// Without an opener the files are dropped and a fault is logged.
    static void collect(const std::vector<std::filesystem::path>& files, std::shared_ptr<CommandContext> context);
    /// Hands everything gathered to the opener now, in arrival order.
    static void flush(CommandContext& context);
    /// Stops the wait and forgets what was gathered; nothing is handed over.
    static void reset();
    /// How many files wait to be handed over.
    static std::size_t pendingCount();
};

} // namespace tavrin::core
