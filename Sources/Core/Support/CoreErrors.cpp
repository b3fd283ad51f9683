#include "Core/Support/CoreErrors.h"

#include "Core/Support/CoreStrings.h"

#include <array>
#include <string_view>

namespace tavrin::core {

namespace {

struct Text {
    std::string_view key;
    std::string_view englishDefault;
    bool hasPayload;
};

// Indexed by EditError::Kind.
constexpr std::array<Text, 18> editTexts{{
    {"error.channelNotFound", "The channel \u201C%@\u201D is not in this document.", true},
    {"error.layerNamedNotFound", "The layer \u201C%@\u201D is not in this document.", true},
    {"error.holdpointNotFound", "The snapshot \u201C%@\u201D is not in this document.", true},
    {"error.patternNotFound",
     "The pattern \u201C%@\u201D is not in the library \u2013 nothing was filled with a colour instead.", true},
    {"error.missingAdjustment", "The adjustment \u201C%@\u201D is not available.", true},
    {"error.unsupported", "Not supported: %@", true},
    {"error.noActiveLayer", "No layer is selected.", false},
    {"error.layerNotFound", "The layer no longer exists.", false},
    {"error.layerLocked", "The layer is locked.", false},
    {"error.notPixelLayer", "This action needs a pixel layer.", false},
    {"error.noMask", "The layer has no mask.", false},
    {"error.busy", "Another action is still running.", false},
    {"error.conflict", "The document changed during the action. Please try again.", false},
    {"error.outOfMemory", "Not enough memory for this action.", false},
    {"error.emptySelection", "The selection is empty.", false},
    {"error.reentrant", "An action was started inside another action on the same document.", false},
    {"error.tooLarge", "The result would be too large or lie too far outside the canvas.", false},
    {"error.hiddenLayer", "The target layer is hidden. Show it to change it.", false},
}};
static_assert(editTexts.size() == std::size_t(EditError::Kind::hiddenLayer) + 1);

const Text& textOf(EditError::Kind kind) { return editTexts[std::size_t(kind)]; }

std::string editMessage(EditError::Kind kind, const std::string& payload)
{
    const Text& text = textOf(kind);
    const std::string format = CoreStrings::s(text.key, text.englishDefault);
    // A message without a placeholder is shown as looked up, so a translation
    // that writes a literal percent needs no escaping.
    if (!text.hasPayload)
        return format;
    return formatted(format, {payload});
}

} // namespace

EditError::EditError(Kind kind, std::string payload)
    : Error(editMessage(kind, textOf(kind).hasPayload ? payload : std::string())),
      kind_(kind),
      payload_(textOf(kind).hasPayload ? std::move(payload) : std::string())
{
}

bool EditError::hasPayload(Kind kind) { return textOf(kind).hasPayload; }

bool EditError::isDanglingReference() const
{
    switch (kind_) {
    case Kind::channelNotFound:
    case Kind::layerNamedNotFound:
    case Kind::holdpointNotFound:
    case Kind::patternNotFound:
    case Kind::layerNotFound:
        return true;
    default:
        return false;
    }
}

ContentError::ContentError(Kind kind, std::int64_t version, std::string typeIdentifier)
    : Error([&] {
          switch (kind) {
          case Kind::unsupportedVersion:
              return formatted(CoreStrings::s("error.unsupportedVersion",
                                              "The layer content has an unsupported version (%lld)."),
                               {version});
          case Kind::missingHandler:
              return formatted(CoreStrings::s("error.missingHandler", "No module can edit the layer type \u201C%@\u201D."),
                               {typeIdentifier});
          case Kind::needsRasterize:
              break;
          }
          return CoreStrings::s("error.needsRasterize", "This layer must be rasterized first.");
      }()),
      kind_(kind),
      version_(version),
      typeIdentifier_(std::move(typeIdentifier))
{
}

ContentError ContentError::unsupportedVersion(std::int64_t version) { return ContentError(Kind::unsupportedVersion, version, {}); }

ContentError ContentError::missingHandler(std::string contentTypeIdentifier)
{
    return ContentError(Kind::missingHandler, 0, std::move(contentTypeIdentifier));
}

ContentError ContentError::needsRasterize() { return ContentError(Kind::needsRasterize, 0, {}); }

} // namespace tavrin::core
