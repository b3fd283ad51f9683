#pragma once
// The one road by which the program ends when it is asked to. The Quit menu
// item, the last window closing and a quit request of the desktop all arrive
// as the application's quit event; it is held back until the unsaved
// documents have been reviewed (after waiting for brush strokes still being
// finished) and no stroke is left unfinished. Only then do the documents
// close, without being asked again, and the program ends.
//
// Without this, every window would ask about its own changes while the
// windows close one after another: a Cancel in the third window would leave
// the first two closed, and a stroke being finished would be lost.
//
// Thread safety: main thread only.
#include <QObject>

#include <functional>

namespace tavrin::app {

class DocumentController;

class ApplicationTermination final : public QObject {
public:
    /// Watches the application's quit event from now on.
    explicit ApplicationTermination(DocumentController& documents);
    ~ApplicationTermination() override;
    ApplicationTermination(const ApplicationTermination&) = delete;
    ApplicationTermination& operator=(const ApplicationTermination&) = delete;

    /// Reviews the unsaved documents and ends the program when the review and
    /// the stroke finish gate agree; a refusal anywhere keeps every document
    /// open as it is. A request while one is under way joins it.
    void request();
    /// Whether a request is under way.
    bool isPending() const { return pending_; }

    /// What ends the run once everything agrees: the event loop's quit by
    /// default; tests replace it.
    std::function<void()> quit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reviewed(bool agreed);
    void finish(bool agreed);

    DocumentController& documents_;
    bool pending_ = false;
    // Set once quitting is agreed: the quit event that follows passes.
    bool agreed_ = false;
};

} // namespace tavrin::app
