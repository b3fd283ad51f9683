#include "Core/Jobs/InteractiveEdit.h"

namespace tavrin::core {
namespace {

DocumentState liveOf(const std::weak_ptr<InteractiveEditTarget>& session)
{
    if (const auto s = session.lock()) return s->liveState();
    return DocumentState(CanvasInfo{}, {}, {});
}

} // namespace

InteractiveEdit::InteractiveEdit(std::weak_ptr<InteractiveEditTarget> session, std::string title,
                                 std::optional<std::string> symbol)
    : session_(std::move(session)), title_(std::move(title)), symbol_(std::move(symbol)), original_(liveOf(session_))
{
}

InteractiveEdit::~InteractiveEdit() { cancel(); }

void InteractiveEdit::update(const std::function<void(DocumentState&)>& change)
{
    if (done_) return;
    const auto session = session_.lock();
    if (!session) return;
    DocumentState working = session->liveState();
    change(working);
    changed_ = true;
    session->applyInteractive(std::move(working));
}

void InteractiveEdit::commit()
{
    if (done_) return;
    done_ = true;
    if (!changed_) return;
    if (const auto session = session_.lock()) session->commitInteractive(title_, symbol_);
}

void InteractiveEdit::cancel()
{
    if (done_) return;
    done_ = true;
    if (!changed_) return;
    if (const auto session = session_.lock()) session->applyInteractive(session->committedState());
}

} // namespace tavrin::core
