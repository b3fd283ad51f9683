#pragma once
// What every reader of a Photoshop adjustment descriptor gives back, and how
// it declines: the editor adjustment's parameter record with the sentences
// that say where the translation is not exact (each once, in the order they
// arose), or a refusal whose reason says why the step or layer is skipped.
// A reader never invents a number: a value the descriptor does not carry
// takes a stated default or leads to a refusal.
//
// Thread safety: plain values; any thread.
#include "Core/Support/Error.h"

#include <string>
#include <vector>

namespace tavrin::effects::EffectsActionMappings {

/// A reader or an entry of the adjustment bridge declines to translate;
/// `reason` is the localized sentence shown to the user (also the message).
class ForeignRefusal : public core::Error {
public:
    explicit ForeignRefusal(const std::string& reason) : core::Error(reason) {}
    const std::string& reason() const noexcept { return message(); }
};

/// A reader's result: the parameter record and its reasons.
template <typename P>
struct ForeignReading {
    P parameters;
    std::vector<std::string> reasons;
    bool operator==(const ForeignReading&) const = default;
};

} // namespace tavrin::effects::EffectsActionMappings
