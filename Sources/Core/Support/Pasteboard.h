#pragma once
// What copy and paste write to and read from: either the system clipboard or a
// private pasteboard known by name inside this process. Automated runs use a
// private one so that they never overwrite what the person at the computer
// copied.
//
// Thread safety: main thread only (the system clipboard is).
#include <memory>
#include <string>

class QMimeData;

namespace tavrin::core {

class Pasteboard {
public:
    /// The system-wide clipboard. Without a GUI application object it is a
    /// private store of this process.
    static Pasteboard& general();
    /// The private pasteboard of that name, created empty on first use.
    static std::shared_ptr<Pasteboard> named(const std::string& name);
    /// Empties the private pasteboard of that name and forgets it; a later
    /// `named` call with the name gives a new, empty pasteboard.
    static void releaseGlobally(const std::string& name);

    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    /// The name of a private pasteboard; empty for the general one.
    const std::string& name() const { return name_; }
    bool isGeneral() const { return general_; }

    /// Replaces the contents. A null pointer empties the pasteboard.
    void setMimeData(std::unique_ptr<QMimeData> data);
    /// The contents, or null when empty; valid until the next change.
    const QMimeData* mimeData() const;
    void clear();

private:
    Pasteboard(std::string name, bool general);

    std::string name_;
    bool general_;
    std::unique_ptr<QMimeData> contents_;  // private pasteboards only
};

} // namespace tavrin::core
