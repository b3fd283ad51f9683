#pragma once
// The content handler of text layers ("text.layer"): how the core migrates,
// draws, transforms, describes and checks them without knowing text. A layer
// whose face is not installed is drawn with the substitute, reported as
// missing and keeps its pixels when transformed.
//
// Thread safety: no state; `rasterize` on the main thread, the rest anywhere.
#include "Core/Extensibility/EffectInterfaces.h"

#include <QLoggingCategory>

#include <memory>

namespace tavrin::text {

struct TextLayerModel;

class TextLayerHandler final : public core::LayerContentHandler {
public:
    static std::shared_ptr<const TextLayerHandler> shared();

    std::string typeID() const override { return "text.layer"; }
    std::int64_t currentVersion() const override { return 1; }
    std::string symbol() const override { return "textformat"; }
    /// Above version 1: ContentError::unsupportedVersion; else decoded and written again unchanged.
    core::OpaqueContent migrate(const core::OpaqueContent& content) const override;
    /// The sanitized model drawn into a new grid; logs a missing face.
    core::Task<core::TileGrid> rasterize(core::OpaqueContent content, core::CanvasInfo canvas,
                                         core::EditContext& context) const override;
    std::optional<core::OpaqueContent> transformed(const core::OpaqueContent& content,
                                                   const core::AffineTransform& transform) const override;
    std::string accessibilitySummary(const core::OpaqueContent& content) const override;
    /// False when the face is missing (the core then moves the pixels instead).
    bool canRender(const core::OpaqueContent& content) const override;
    std::optional<core::LayerContentStatus> status(const core::OpaqueContent& content) const override;
};

namespace TextLayerStatus {
/// The layer's face is not installed under exactly its PostScript name.
bool missingFont(const TextLayerModel& model);
/// The warning naming the missing face and its replacement.
std::string missingFontMessage(const TextLayerModel& model);
/// The same warning as a text to show.
core::LocalizedString missingFontNotice(const TextLayerModel& model);
} // namespace TextLayerStatus

namespace TextLog {
/// "local.tavrin.text"; its lines are German.
const QLoggingCategory& logger();
} // namespace TextLog

} // namespace tavrin::text
