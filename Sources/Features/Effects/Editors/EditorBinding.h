#pragma once
// What an effect editor edits: the host's parameter record, read, written and
// watched. Editors keep no copy of the record; they read it afresh whenever
// the host reports a change and write every change through it at once.
//
// Thread safety: main thread only.
#include "Core/Support/Observation.h"

#include <functional>

namespace tavrin::effects {

template <class P>
struct ParameterBinding {
    std::function<P()> get;
    std::function<void(P)> set;
    /// Calls back after each change of the record; may be empty when the
    /// host never changes the record behind the editor's back.
    std::function<core::Subscription(std::function<void()>)> observe;
};

} // namespace tavrin::effects
