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
// Thread safety: main thread only.
#include "Core/Extensibility/Contexts.h"
#include "Features/Effects/Dialog/DialogContexts.h"
#include "Features/Effects/Dialog/EffectDialogModel/EffectDialogModel.h"
#include "Features/Effects/Dialog/EffectDialogView.h"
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

} // namespace EffectDialogs

} // namespace tavrin::effects
