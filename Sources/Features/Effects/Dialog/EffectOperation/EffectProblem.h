#pragma once
// Why an adjustment or a filter cannot run on a document as it is, with the
// text shown for it, and the error the effect commands throw. The same check
// guards the dialog's preview, its confirmation and every effect applied at
// once.
//
// Thread safety: plain values; pure functions, any thread.
#include "Core/Model/DocumentState.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrin::effects {

class EffectProblem {
public:
    enum class Kind : std::uint8_t { failed, noDocument, noLayer, hidden, locked, needsRasterize, notEditable };

    static EffectProblem failed(std::string text) { return EffectProblem(Kind::failed, std::move(text)); }
    static EffectProblem noDocument() { return EffectProblem(Kind::noDocument); }
    static EffectProblem noLayer() { return EffectProblem(Kind::noLayer); }
    static EffectProblem hidden() { return EffectProblem(Kind::hidden); }
    static EffectProblem locked() { return EffectProblem(Kind::locked); }
    static EffectProblem needsRasterize() { return EffectProblem(Kind::needsRasterize); }
    static EffectProblem notEditable() { return EffectProblem(Kind::notEditable); }

    Kind kind() const { return kind_; }
    /// The carried text of `failed`; empty otherwise.
    const std::string& text() const { return text_; }
    bool operator==(const EffectProblem&) const = default;

    /// The first problem of the document value's active layer, or none: no
    /// active layer or no such layer, locked pixels, a content layer while
    /// the pixels are the target, a hidden layer (its own flag only), a mask
    /// target without a mask, a pixels target that is not a pixel layer.
    static std::optional<EffectProblem> check(const core::DocumentState& state);
    /// The problem an error stands for (a thrown EffectProblem unchanged);
    /// any error without one of its own is `failed` with its message.
    static EffectProblem from(std::exception_ptr error);
    /// The text shown for the problem; only `hidden` depends on `isFilter`.
    std::string message(bool isFilter) const;

private:
    explicit EffectProblem(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

/// Thrown by effect commands that cannot run; its text is the problem's.
class EffectCommandError : public std::runtime_error {
public:
    EffectCommandError(EffectProblem problem, bool isFilter);
    const EffectProblem& problem() const { return problem_; }
    bool isFilter() const { return isFilter_; }
    bool operator==(const EffectCommandError& other) const
    {
        return problem_ == other.problem_ && isFilter_ == other.isFilter_;
    }

private:
    EffectProblem problem_;
    bool isFilter_;
};

} // namespace tavrin::effects
