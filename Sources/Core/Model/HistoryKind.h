#pragma once
// What produced a history entry. Kept apart from the history itself so that
// the stroke engine, which commits through its document, can name it.
//
// Thread safety: a value.
#include <cstdint>

namespace tavrin::core {

enum class HistoryKind : std::uint8_t { edit, selection, interactive };

} // namespace tavrin::core
