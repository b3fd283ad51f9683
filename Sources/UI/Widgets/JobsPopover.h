#pragma once
// The list of the application's background jobs (running, waiting and
// recently ended), newest first, with their progress and a cancel button
// for each job still active. Shown in a transient pop-over.
//
// The pop-over observes the job centre, so while it is open it follows the
// jobs live: new jobs, progress, messages and ends.
//
// Thread safety: main thread only.
#include "Core/Jobs/Jobs.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tavrin::ui {

class JobsPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 300;

    explicit JobsPopover(core::JobCenter& jobs, QWidget* parent = nullptr);

    /// The word for an ended (or waiting, running) job.
    static QString stateText(const core::JobState& state);

    /// Rebuilds the rows from the job centre's list.
    void refresh();

    /// The row widgets, top first; each carries its job's id as "jobID".
    std::vector<QWidget*> rows() const;
    bool showsEmptyNotice() const;

private:
    core::JobCenter& jobs_;
    core::Subscription jobsObserver_;
    bool refreshQueued_ = false;
    QVBoxLayout* stack_ = nullptr;
    QWidget* emptyNotice_ = nullptr;
    std::vector<QWidget*> rows_;
};

} // namespace tavrin::ui
