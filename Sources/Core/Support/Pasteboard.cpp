#include "Core/Support/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <map>
#include <mutex>

namespace tavrin::core {

namespace {

struct NamedPasteboards {
    // Guards `boards`; pasteboards are asked for from the main thread, but the
    // exit handler that releases them runs wherever the process ends.
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Pasteboard>> boards;
};

NamedPasteboards& namedPasteboards()
{
    // Never destroyed: exit handlers release pasteboards after statics may be gone.
    static auto* boards = new NamedPasteboards;
    return *boards;
}

QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

Pasteboard::Pasteboard(std::string name, bool general) : name_(std::move(name)), general_(general) {}

Pasteboard::~Pasteboard() = default;

Pasteboard& Pasteboard::general()
{
    static auto* board = new Pasteboard({}, true);
    return *board;
}

std::shared_ptr<Pasteboard> Pasteboard::named(const std::string& name)
{
    auto& registry = namedPasteboards();
    std::lock_guard guard(registry.lock);
    auto& board = registry.boards[name];
    if (!board) board.reset(new Pasteboard(name, false));
    return board;
}

void Pasteboard::releaseGlobally(const std::string& name)
{
    std::shared_ptr<Pasteboard> released;
    {
        auto& registry = namedPasteboards();
        std::lock_guard guard(registry.lock);
        auto found = registry.boards.find(name);
        if (found == registry.boards.end()) return;
        released = std::move(found->second);
        registry.boards.erase(found);
    }
    // Whoever still holds it sees it empty, as after a release of a system pasteboard.
    released->contents_.reset();
}

void Pasteboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    if (general_) {
        if (auto* clipboard = systemClipboard()) {
            if (data)
                clipboard->setMimeData(data.release());  // the clipboard takes ownership
            else
                clipboard->clear();
            return;
        }
    }
    contents_ = std::move(data);
}

const QMimeData* Pasteboard::mimeData() const
{
    if (general_) {
        if (auto* clipboard = systemClipboard()) return clipboard->mimeData();
    }
    return contents_.get();
}

void Pasteboard::clear()
{
    setMimeData(nullptr);
}

} // namespace tavrin::core
