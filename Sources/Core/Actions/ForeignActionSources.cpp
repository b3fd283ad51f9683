#include "Core/Actions/ForeignActionSources.h"

#include "Core/Extensibility/Contexts.h"
#include "Core/Support/Diagnostics.h"
#include "Core/Support/MainThread.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <set>

namespace tavrin::core {

namespace {

/// The files gathered and the wait for more; main thread only, so no lock.
struct ActionFileGathering {
    std::vector<std::filesystem::path> pending;
    /// Standardized paths of `pending`, so a file is gathered once.
    std::set<std::string> pendingPaths;
    /// The single-shot wait; its connection keeps the context of the last call alive.
    std::unique_ptr<QTimer> waiting;
};

ActionFileGathering& gathering()
{
    static ActionFileGathering state;
    return state;
}

void stopWaiting(ActionFileGathering& state)
{
    if (!state.waiting) return;
    state.waiting->stop();
    // The wait may be the caller (its timeout flushes): delete it later.
    state.waiting.release()->deleteLater();
}

std::string standardizedPath(const std::filesystem::path& file)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (error) absolute = file;
    return absolute.lexically_normal().string();
}

} // namespace

ForeignActionReaderSource::Reader ForeignActionReaderSource::reader;
ForeignActionOpenSource::Opener ForeignActionOpenSource::opener;
std::chrono::milliseconds ForeignActionOpenSource::coalescingWindow{200};

bool ForeignActionOpenSource::isActionFile(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ForeignActionReaderSource::fileExtension;
}

void ForeignActionOpenSource::collect(const std::vector<std::filesystem::path>& files,
                                      std::shared_ptr<CommandContext> context)
{
    assertMainThread();
    ActionFileGathering& state = gathering();
    bool appended = false;
    for (const std::filesystem::path& file : files) {
        if (!isActionFile(file)) continue;
        if (!state.pendingPaths.insert(standardizedPath(file)).second) continue;
        state.pending.push_back(file);
        appended = true;
    }
    if (!appended) return;

    if (!opener) {
        CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault,
                             "Doppelklick auf .atn, aber kein Importeur angemeldet (ForeignActionOpenSource.opener)");
        state.pending.clear();
        state.pendingPaths.clear();
        return;
    }
    stopWaiting(state);
    state.waiting = std::make_unique<QTimer>();
    state.waiting->setSingleShot(true);
    state.waiting->setTimerType(Qt::PreciseTimer);
    QObject::connect(state.waiting.get(), &QTimer::timeout, [context = std::move(context)] {
        // The connection dies with its timer: a newer call's wait took over otherwise.
        if (context) flush(*context);
    });
    state.waiting->start(coalescingWindow);
}

void ForeignActionOpenSource::flush(CommandContext& context)
{
    assertMainThread();
    ActionFileGathering& state = gathering();
    stopWaiting(state);
    std::vector<std::filesystem::path> files = std::move(state.pending);
    state.pending.clear();
    state.pendingPaths.clear();
    if (!files.empty() && opener) opener(std::move(files), context);
}

void ForeignActionOpenSource::reset()
{
    assertMainThread();
    ActionFileGathering& state = gathering();
    stopWaiting(state);
    state.pending.clear();
    state.pendingPaths.clear();
}

std::size_t ForeignActionOpenSource::pendingCount() { return gathering().pending.size(); }

} // namespace tavrin::core
