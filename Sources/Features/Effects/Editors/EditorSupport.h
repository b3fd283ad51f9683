#pragma once
// The building blocks every effect editor shares besides its rows:
// - EditorEnvironment: what an editor is given besides its record, the
//   document's colour profile and the stage its staged editor has reached;
// - StagedEditor and stagedEditor(): an editor is first an empty placeholder
//   of the height it had when last fully built (or an estimate), then its
//   content, whose rows appear stage by stage a few milliseconds apart, so a
//   dialog shows at once even when its editor is large;
// - DeferredPart: one block of an editor that stays a placeholder until its
//   stage is reached;
// - StagedEditorHeights: the process-wide memory of measured heights;
// - EditorSectionTitle: the heading between groups of slider rows;
// - EditorPanel: an editor's root, which re-reads every control from the
//   record when the host reports a change.
//
// Thread safety: main thread only.
#include "Core/Color/Color.h"
#include "Core/Support/Observation.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace tavrin::core {
class DocumentEditing;
class EditorContext;
}

namespace tavrin::effects {

/// The stage a staged editor publishes to its rows.
using EditorStage = core::Observable<std::int64_t>;

/// What an editor reads from its host besides its record.
struct EditorEnvironment {
    /// Outside a staged editor every stage counts as reached.
    static constexpr std::int64_t everyStage = std::numeric_limits<std::int64_t>::max();

    /// The colour profile colours are shown and stored in; sRGB by default.
    core::ColorProfile profile = core::ColorProfile::sRGB();
    /// The stage reached; none outside a staged editor.
    std::shared_ptr<const EditorStage> stage;

    std::int64_t currentStage() const { return stage ? stage->peek() : everyStage; }
    /// The environment with the colour profile of the document's canvas, or
    /// the default profile without a document.
    EditorEnvironment withDocumentColorProfile(core::DocumentEditing* document) const;
};

namespace StagedEditorHeights {
/// The height remembered under `key`, if any.
std::optional<double> height(const std::string& key);
/// Stores a finite height above 0 under `key`; any other value is ignored.
void remember(double height, const std::string& key);
} // namespace StagedEditorHeights

/// A transparent block that stretches across its editor, framed to the height
/// remembered under `key` or to `estimatedHeight`; hidden from accessibility.
QWidget* makeStagePlaceholder(const std::string& key, double estimatedHeight, QWidget* parent = nullptr);

/// Builds the content of a staged editor with the environment it publishes.
using EditorBuilder = std::function<QWidget*(const EditorEnvironment&)>;

class StagedEditor final : public QWidget {
    Q_OBJECT
public:
    /// The waits: before the first stage, and between later stages.
    static constexpr std::chrono::milliseconds firstDelay{16};
    static constexpr std::chrono::milliseconds nextDelay{6};
    /// Runs `work` after `delay` unless `guard` has gone. Tests replace it to
    /// run stages when they choose instead of waiting for clocks.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, QObject* guard, std::function<void()> work)>;
    static void setScheduler(Scheduler scheduler);
    /// Back to the timers of the event loop.
    static void resetScheduler();

    StagedEditor(std::string key, double estimatedHeight, std::int64_t stages, EditorEnvironment environment,
                 EditorBuilder content, QWidget* parent = nullptr);

    const std::string& key() const { return key_; }
    std::int64_t stages() const { return stages_; }
    std::int64_t stage() const { return stage_->peek(); }
    /// The placeholder while the stage is 0, else null.
    QWidget* placeholder() const { return placeholder_; }
    /// The content from stage 1 on, else null.
    QWidget* content() const { return content_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void advance(std::uint64_t generation);
    void measure();

    std::string key_;
    std::int64_t stages_;
    EditorEnvironment environment_;
    EditorBuilder build_;
    std::shared_ptr<EditorStage> stage_;
    std::uint64_t generation_ = 0;
    bool waiting_ = false;
    QVBoxLayout* layout_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
};

/// Wraps an editor's content in a staged editor keyed by the effect's
/// identifier (the content gets `environment` with the stage set).
QWidget* stagedEditor(std::string key, double estimatedHeight, std::int64_t stages,
                      const EditorEnvironment& environment, EditorBuilder content);

/// A block built only from `stage` on; before, a placeholder of the height
/// remembered under `key` (or `estimatedHeight`). Every measured height of
/// the built block is remembered.
class DeferredPart final : public QWidget {
    Q_OBJECT
public:
    DeferredPart(std::string key, std::int64_t stage, double estimatedHeight, const EditorEnvironment& environment,
                 std::function<QWidget*()> content, QWidget* parent = nullptr);

    QWidget* placeholder() const { return placeholder_; }
    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(std::int64_t current);

    std::string key_;
    std::int64_t stage_;
    std::function<QWidget*()> build_;
    core::Subscription subscription_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* content_ = nullptr;
};

/// A section heading: smaller, semibold, secondary colour, an accessible header.
class EditorSectionTitle final : public QWidget {
    Q_OBJECT
public:
    explicit EditorSectionTitle(const QString& title, QWidget* parent = nullptr);
    QString title() const;

private:
    QLabel* label_;
};

/// The root of an editor: a vertical stack, leading-aligned, 8 points apart,
/// that keeps the editor's controls in step with the record. Each control
/// registers how it re-reads itself (with its own signals blocked, so showing
/// a value never writes it back); when the host reports a change of the
/// record they all re-read it. Widgets persist: rows are shown or hidden,
/// never rebuilt under a focused field.
class EditorPanel final : public QWidget {
    Q_OBJECT
public:
    explicit EditorPanel(QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return stack_; }
    void addRow(QWidget* row);
    /// A horizontal row of items, centred vertically, 12 points apart.
    QWidget* addHeadRow(const std::vector<QWidget*>& items);
    /// `refresh` runs on every reported change, and once now.
    void addRefresh(std::function<void()> refresh);
    /// Follows the record's changes through `observe` (nothing when empty).
    void watch(const std::function<core::Subscription(std::function<void()>)>& observe);
    /// Re-reads every control.
    void refresh();

private:
    QVBoxLayout* stack_;
    std::vector<std::function<void()>> refreshes_;
    core::Subscription subscription_;
};

} // namespace tavrin::effects
