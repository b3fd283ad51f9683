#pragma once
// Opens the live-preview dialog of one effect as the panel "effects.dialog"
// of a document window, at most one per document, and turns its end into
// its consequences: the register entry goes, the caller's after-apply action
// runs with the confirmed record, the panel closes, and a failed apply is
// shown and announced once ("<title> could not be applied. <problem>"); a
// cancelled apply shows nothing, nor does one whose window has gone.
//
// The presented view owns the model, the model owns the finish handler; the
// editor's context holds the model weakly, so closing the panel frees the
// whole dialog, its preview session and its register entry.
//
// Adjustment dialogs start from the defaults; filter dialogs from the
// record last confirmed for that filter, and confirming one makes it the
// Last Filter. Effects without a dialog (Invert, Desaturate, Find Edges, the
// automatic corrections, Last Filter) check the document, hand their
// recorded form to the session and run as one blocking job.
//
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Features/Effects/Dialog/DialogContexts.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/Dialog/EffectDialogView.h"
#include "Features/Effects/Dialog/EffectDialogs/LastFilterStore.h"
#include "Features/Effects/Editors/EditorBinding.h"
#include "Features/Effects/Editors/EffectEditors.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tavrin::effects {

namespace EffectDialogs {

inline constexpr std::string_view panelID = "effects.dialog";

namespace detail {

struct Presentation {
    std::shared_ptr<core::DocumentSession> document;
    std::shared_ptr<EffectDialogModelBase> model;
    /// Builds the editor with the dialog's editor context.
    std::function<QWidget*(std::shared_ptr<core::EditorContext>)> editor;
    /// After an applied outcome, with the model still there.
    std::function<void()> onApplied;
};

/// The document session of the context, or null.
std::shared_ptr<core::DocumentSession> documentOf(core::CommandContext& context);
/// Whether a dialog or the layer style window is open for the document.
bool isOpen(const core::DocumentID& document);
/// Steps 4 to 12 of opening, shared by every record type.
void show(core::CommandContext& context, Presentation presentation, const std::optional<std::string>& commandID);

} // namespace detail

template <class P>
using Editor = std::function<QWidget*(ParameterBinding<P>, std::shared_ptr<core::EditorContext>)>;

/// The dialog's model, or none when the context has no document or the
/// document already has a dialog open.
template <class P>
std::shared_ptr<EffectDialogModel<P>> present(EffectOperation<P> operation, P initial, P defaults,
                                              core::CommandContext& context, std::optional<std::string> commandID,
                                              Editor<P> editor, std::function<void(const P&)> onApplied = {})
{
    auto document = detail::documentOf(context);
    if (!document || detail::isOpen(document->id())) return nullptr;
    auto model = EffectDialogModel<P>::make(document, std::move(operation), std::move(initial), std::move(defaults));
    const std::weak_ptr<EffectDialogModel<P>> weak = model;
    detail::Presentation presentation;
    presentation.document = document;
    presentation.model = model;
    presentation.editor = [weak, editor = std::move(editor)](std::shared_ptr<core::EditorContext> editorContext) {
        ParameterBinding<P> binding;
        binding.get = [weak] {
            const auto m = weak.lock();
            return m ? m->parameters() : P{};
        };
        binding.set = [weak](P value) {
            if (const auto m = weak.lock()) m->setParameters(std::move(value));
        };
        binding.observe = [weak](std::function<void()> observer) {
            const auto m = weak.lock();
            return m ? m->parametersProperty().observe(std::move(observer)) : core::Subscription();
        };
        return editor ? editor(std::move(binding), std::move(editorContext)) : nullptr;
    };
    if (onApplied)
        presentation.onApplied = [weak, onApplied = std::move(onApplied)] {
            if (const auto m = weak.lock()) onApplied(m->parameters());
        };
    detail::show(context, std::move(presentation), commandID);
    return model;
}

/// The same with the editor that the editor table holds for `editorID` (the
/// effect's `editorID()`); a dialog without an editor when the table has none
/// for records of type P.
template <class P>
std::shared_ptr<EffectDialogModel<P>> presentWithEditor(EffectOperation<P> operation, P initial, P defaults,
                                                        core::CommandContext& context,
                                                        std::optional<std::string> commandID,
                                                        const std::string& editorID,
                                                        std::function<void(const P&)> onApplied = {})
{
    Editor<P> editor;
    if (auto found = EffectEditors::editor<P>(editorID)) editor = std::move(*found);
    return present<P>(std::move(operation), std::move(initial), std::move(defaults), context, std::move(commandID),
                      std::move(editor), std::move(onApplied));
}

/// False without a document or an active layer, while a blocking job runs
/// on the document or while it has a dialog open.
bool canRun(core::CommandContext& context);

/// The dialog of an adjustment, starting from (and resetting to) its
/// default record; none when no dialog opened.
template <class A>
std::shared_ptr<EffectDialogModel<typename A::Parameters>> presentAdjustment(std::shared_ptr<const A> type,
                                                                             core::CommandContext& context,
                                                                             std::optional<std::string> commandID)
{
    using P = typename A::Parameters;
    auto operation = EffectOperation<P>::adjustment(type);
    return presentWithEditor<P>(std::move(operation), P{}, P{}, context, std::move(commandID), type->editorID());
}

/// The dialog of a filter, starting from the record last confirmed for it
/// (its defaults when there is none) and resetting to the defaults; a
/// confirmed dialog makes the filter the Last Filter.
template <class F>
std::shared_ptr<EffectDialogModel<typename F::Parameters>> presentFilter(std::shared_ptr<const F> type,
                                                                         core::CommandContext& context,
                                                                         std::optional<std::string> commandID)
{
    using P = typename F::Parameters;
    auto operation = EffectOperation<P>::filter(type);
    P initial = LastFilterStore::shared().lastUsed<P>(type).value_or(P{});
    std::function<void(const P&)> onApplied = [type](const P& confirmed) {
        LastFilterStore::shared().remember<P>(type, confirmed);
    };
    return presentWithEditor<P>(std::move(operation), std::move(initial), P{}, context, std::move(commandID),
                                type->editorID(), std::move(onApplied));
}

/// Checks a copy of the document value, then applies the bound effect to
/// the active layer (its mask, or the quick mask, within the selection) as
/// one blocking job and one history entry titled `title`. Returns when the
/// job has ended; a cancelled job returns normally, any other failure passes
/// on. Throws EffectCommandError for a problem of the document.
core::Task<void> run(std::shared_ptr<core::DocumentSession> document, core::LocalizedString title, bool isFilter,
                     core::EditContext::MarginFunction margin, core::EditContext::ImageOperation apply);

namespace detail {
/// Steps before the job: the document of the context, checked; throws.
std::shared_ptr<core::DocumentSession> checkedDocument(core::CommandContext& context, bool isFilter);
} // namespace detail

/// `run` with the operation bound to `parameters`; with a command identifier,
/// the recorded step (or none when the record cannot be encoded) goes to the
/// session for the job's commit. Nothing is handed over when a check fails.
template <class P>
core::Task<void> applyImmediately(EffectOperation<P> operation, P parameters, core::LocalizedString title,
                                  core::CommandContext& context, std::optional<std::string> commandID)
{
    auto document = detail::checkedDocument(context, operation.isFilter);
    auto pair = operation.bound(parameters);
    if (commandID) {
        const auto recording = operation.recording(parameters, *commandID);
        document->recordNextCommit(recording ? std::make_shared<const core::RecordedCommand>(*recording) : nullptr);
    }
    co_await run(std::move(document), std::move(title), operation.isFilter, std::move(pair.margin),
                 std::move(pair.apply));
}

} // namespace EffectDialogs

} // namespace tavrin::effects
