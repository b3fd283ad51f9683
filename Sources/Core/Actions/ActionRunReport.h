#pragma once
// What a played action reports: one line per played entry with its outcome,
// the warnings of the run, and whether the run was aborted; from these the
// counts and a one-line summary.
//
// Thread safety: plain values; hand them to any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::core {

struct ActionStepReport {
    /// What happened to one step.
    class Outcome {
    public:
        /// The cases that carry a text come first.
        enum class Kind : std::uint8_t { performedWithNote, skipped, failed, performed, disabled };

        static Outcome performedWithNote(std::string note) { return Outcome(Kind::performedWithNote, std::move(note)); }
        /// Did not run, for `reason`.
        static Outcome skipped(std::string reason) { return Outcome(Kind::skipped, std::move(reason)); }
        /// Ran and failed with `description`, the error's localized message.
        static Outcome failed(std::string description) { return Outcome(Kind::failed, std::move(description)); }
        static Outcome performed() { return Outcome(Kind::performed, {}); }
        static Outcome disabled() { return Outcome(Kind::disabled, {}); }

        Kind kind() const { return kind_; }
        /// The note, reason or description; empty for the cases without text.
        const std::string& text() const { return text_; }
        bool isPerformed() const { return kind_ == Kind::performed || kind_ == Kind::performedWithNote; }
        /// The note of `performedWithNote`; none for every other case.
        std::optional<std::string> note() const;

        bool operator==(const Outcome&) const = default;

    private:
        Outcome(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        std::string text_;
    };

    /// Position in the expanded step list, counted from 1.
    std::int64_t number = 0;
    std::string label;
    Outcome outcome = Outcome::performed();

    bool operator==(const ActionStepReport&) const = default;
};

struct ActionRunReport {
    std::string actionName;
    std::vector<ActionStepReport> steps;
    /// In the order they arose: expansion, the new-document switch, the steps.
    std::vector<std::string> warnings;
    /// The run was cancelled or aborted and left the document unchanged.
    bool wasAborted = false;

    // Counted from `steps` on each read.
    std::int64_t performedCount() const;
    std::int64_t notedCount() const;
    std::int64_t skippedCount() const;
    std::int64_t failedCount() const;
    std::int64_t disabledCount() const;
    /// Not aborted, nothing skipped and nothing failed.
    bool isComplete() const;
    /// One localized line: aborted, "n of m steps were not carried out", or finished.
    std::string summary() const;

    bool operator==(const ActionRunReport&) const = default;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ActionStepReport> {
    std::size_t operator()(const tavrin::core::ActionStepReport& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::ActionRunReport> {
    std::size_t operator()(const tavrin::core::ActionRunReport& v) const noexcept;
};
