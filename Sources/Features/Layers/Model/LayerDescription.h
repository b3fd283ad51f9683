#pragma once
// The words and symbols the layers panel and the properties panel show for a
// layer: a lower-case kind name for use inside sentences, a kind title for
// headings, the name of a system symbol, and the spoken label of a layer row.
// Content and adjustment layers are named the way the package that registered
// their handler or adjustment names them; without a registry, a handler or an
// adjustment the generic texts stand in. Nothing here fails.
//
// Every text comes from the string table "Layers", looked up in the current
// language each time a function runs.
//
// Thread safety: main thread only (the registry lives there).
#include "Core/Extensibility/LayerViewModel.h"
#include "Core/Model/OpaqueContent.h"

#include <QLocale>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::core {
class FeatureRegistry;
}

namespace tavrin::layers::LayerDescription {

/// The short name at the start of a content handler's accessibility summary:
/// the text before the first quotation mark, apostrophe, colon, parenthesis,
/// comma, full stop, semicolon or line feed, without blanks at either end;
/// none when that is empty or longer than 40 characters.
std::optional<std::string> kindName(std::string_view summary);

/// "group", "adjustment layer <title>", "content layer" or the handler's short
/// name; none for pixel layers. `content` counts only when its type is the
/// summary's.
std::optional<std::string> kindDescription(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                                           const core::OpaqueContent* content);

/// The spoken label of a layer row: its name, visibility, opacity as a
/// percentage in `locale`, blend mode unless normal or pass-through, kind, and
/// whichever of AI layer, clipping, mask, locks, missing module, content
/// status and selection apply, joined with ", ".
std::string accessibilityLabel(const core::LayerViewModel& layer, bool isSelected, const core::FeatureRegistry* registry,
                               const core::OpaqueContent* content, const QLocale& locale);

/// The language of the library's texts: "en", the one language its table is
/// written in so far.
std::string uiLanguageCode();

/// English title case when `languageCode` begins with "en" (any case): every
/// word capitalised, the minor words ("a", "of", "with", …) lower-cased
/// between the first and the last; other languages unchanged. Runs of spaces
/// are kept.
std::string headerCase(std::string_view text, std::string_view languageCode);

/// "Pixel Layer", "Group", "Adjustment Layer" or the adjustment's title,
/// "Content Layer" or the handler's short name in heading case.
std::string kindTitle(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry,
                      const core::OpaqueContent* content, std::string_view languageCode);

/// "photo", "folder", the adjustment's or content handler's symbol, or
/// "circle.lefthalf.filled" and "square.on.square" without one.
std::string symbol(const core::LayerKindSummary& kind, const core::FeatureRegistry* registry);

} // namespace tavrin::layers::LayerDescription
