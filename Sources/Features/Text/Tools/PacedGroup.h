#pragma once
// Option groups that build their controls one at a time. When an options bar
// first appears, only the first paced group shown in a pass of the event loop
// builds its controls at once; every other one shows an invisible 0 × 1
// placeholder and builds later, one group per turn, turns 16 ms apart in one
// chain shared by the whole process. A deferred build is marked for the
// main-thread watchdog until the next pass of the event loop.
//
// Thread safety: main thread only.
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace tavrin::text {

namespace OptionsGroupPacer {
/// The watchdog's label while a deferred group builds.
inline constexpr const char* buildLabel = "text gestaffelte Optionsgruppe (Paket text)";
/// True for the first caller in the current pass of the event loop.
bool admit();
/// Calls `done` when the caller's turn has ended: 16 ms after the turn asked
/// before it ended, or after it was asked for when the chain is idle. A turn
/// is spent whether or not its caller still wants it.
void nextTurn(std::function<void()> done);
/// Marks the main-thread work until the next pass as a paced group's build.
void markBuild();
} // namespace OptionsGroupPacer

/// Asks for admission once, on first read, and keeps the answer.
class PaceGate {
public:
    bool admitted();

private:
    std::optional<bool> admitted_;
};

/// A row (spacing 10, vertically centred) that shows its content or, while it
/// waits for its turn, the placeholder. The content callback is called once,
/// when the group may show its controls.
class PacedGroup : public QWidget {
    Q_OBJECT
public:
    using Content = std::function<std::vector<QWidget*>()>;

    explicit PacedGroup(Content content, QWidget* parent = nullptr);

    /// The content is built.
    bool isShowingContent() const { return built_; }
    /// The placeholder while waiting; null otherwise.
    QWidget* placeholder() const { return placeholder_; }
    /// Set once the turn has come.
    bool ready() const { return ready_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();

    Content content_;
    PaceGate gate_;
    bool ready_ = false;
    bool built_ = false;
    bool waiting_ = false;
    QHBoxLayout* row_ = nullptr;
    QWidget* placeholder_ = nullptr;
};

} // namespace tavrin::text
