#pragma once
// One editing pass over one text layer while the user types: every new model
// is rendered and shown in the document at once without a history entry
// (through one interactive edit), a new layer appears with the first model
// that is not blank, and the pass ends in `commit()`, which writes the final
// model as exactly one history entry, or in `cancel()`, which puts the
// document back.
//
// Rendering is coalesced: while one render runs, further models only replace
// the waiting one, and the newest is rendered once the running one is shown.
//
// Thread safety: main thread only; the drawing itself runs on workers.
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Extensibility/DocumentEditing.h"
#include "Core/Support/Task.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrin::core {
class InteractiveEdit;
}

namespace tavrin::text {

/// The end of a started piece of work that any number of tasks may await,
/// also after it ended.
class Completion : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return done_; }
    /// Marks it done and wakes every waiter; later calls do nothing.
    void finish();
    /// Returns once `completion` (may be null) is done.
    static core::Task<void> wait(std::shared_ptr<Completion> completion);

Q_SIGNALS:
    void finished();

private:
    bool done_ = false;
};

class LiveContentEdit : public std::enable_shared_from_this<LiveContentEdit> {
public:
    /// The name to give the layer from the new model, the model when the
    /// edit began and the layer's current name; none leaves the name alone.
    using Naming = std::function<std::optional<std::string>(const TextLayerModel& model,
                                                            const std::optional<TextLayerModel>& original,
                                                            const std::optional<std::string>& name)>;

    LiveContentEdit(std::shared_ptr<core::DocumentEditing> document, core::LayerID layerID, bool isNewLayer,
                    core::LayerTreePosition insertPosition, std::optional<TextLayerModel> original,
                    core::LocalizedString title, std::shared_ptr<Completion> predecessor, TextLayerModel model);
    ~LiveContentEdit();

    const core::LayerID& layerID() const { return layerID_; }
    bool isNewLayer() const { return isNewLayer_; }
    const std::optional<TextLayerModel>& original() const { return original_; }
    const TextLayerModel& model() const { return model_; }
    const core::LocalizedString& title() const { return title_; }
    bool isFinished() const { return finished_; }
    bool wasInserted() const { return wasInserted_; }
    /// True while a render runs or waits.
    bool isRendering() const { return rendering_; }

    Naming naming;
    std::function<void(const std::exception&)> onError;
    std::function<void()> onLayerLost;
    std::function<void(const TextLayerModel&)> onRebase;

    /// Shows `model` in the document; an equal model after it was shown renders nothing.
    void set(const TextLayerModel& model);
    /// Writes the newest model as one history entry "Create Text Layer" or
    /// "Edit Text": nothing for a blank new text or an unchanged layer; a
    /// layer edited down to white space is removed. Throws the edit's error.
    core::Task<void> commit();
    /// Puts the document back without an entry; gives the end of the rollback.
    std::shared_ptr<Completion> cancel();
    /// Returns once no render runs.
    core::Task<void> idle();

    /// True when the text is empty or only white space (line breaks included).
    static bool isBlank(const std::string& text);
    /// The automatic name, unless the layer carries a name of the user's own.
    static std::optional<std::string> autoNaming(const TextLayerModel& model,
                                                 const std::optional<TextLayerModel>& original,
                                                 const std::optional<std::string>& name);

private:
    static core::Task<void> renderLoop(std::shared_ptr<LiveContentEdit> self);
    void apply(const TextLayerModel& model, const core::TileGrid& grid);

    std::shared_ptr<core::DocumentEditing> document_;
    core::LayerID layerID_;
    bool isNewLayer_;
    core::LayerTreePosition insertPosition_;
    std::optional<TextLayerModel> original_;
    core::LocalizedString title_;
    std::shared_ptr<Completion> predecessor_;
    TextLayerModel model_;
    std::shared_ptr<core::InteractiveEdit> interactive_;
    std::optional<TextLayerModel> shown_;
    std::uint64_t generation_ = 0;
    std::uint64_t appliedGeneration_ = 0;
    bool rendering_ = false;
    bool finished_ = false;
    bool wasInserted_ = false;
    bool lost_ = false;
    std::shared_ptr<Completion> idle_;
};

} // namespace tavrin::text
