#pragma once
// The whole description of one live text layer: its text, its one style,
// its box and its placement. Stored as the content "text.layer", version 1:
// a JSON object with sorted keys; "boxWidth", "boxHeight" and "leading" only
// when present. Decoding clamps nothing; `sanitized` forces every number into
// range before the model is drawn or committed.
//
// Thread safety: plain value; copy and read on any thread.
#include "Features/Text/Model/ContentMatrix.h"
#include "Features/Text/Model/RenderableContent.h"

#include "Core/Color/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::text {

/// The face a layer's text is set in.
struct FontRef {
    std::string postScriptName;
    std::string family;
    std::string style;

    /// "HelveticaNeue", "Helvetica Neue", "Regular".
    static FontRef standard() { return {"HelveticaNeue", "Helvetica Neue", "Regular"}; }
    bool operator==(const FontRef&) const = default;
};

struct TextLayerModel {
    enum class Kind : std::uint8_t { point, paragraph };
    enum class Alignment : std::uint8_t { left, center, right };

    static constexpr std::string_view typeID = "text.layer";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr double minSize = 0.5, maxSize = 5000;
    static constexpr double minTracking = -1000, maxTracking = 10000;
    static constexpr double minLeading = 0.5, maxLeading = 10000;
    static constexpr double maxBoxSide = 1'200'000;

    std::string text;
    Kind kind = Kind::point;
    std::optional<double> boxWidth;
    std::optional<double> boxHeight;
    FontRef font = FontRef::standard();
    double size = 48;
    core::RGBAColor color = core::RGBAColor::black;
    Alignment alignment = Alignment::left;
    std::optional<double> leading;
    double tracking = 0;
    bool antiAlias = true;
    ContentMatrix transform;

    bool operator==(const TextLayerModel&) const = default;

    /// The height of every line: the leading, or 1.2 × size; at least 0.5.
    double lineHeight() const;
    /// A copy with every number in its range.
    TextLayerModel sanitized() const;
    /// A copy whose text is in canonical composed form (NFC).
    TextLayerModel normalized() const;
    /// The model placed by its transform followed by `t`; none when that is degenerate.
    std::optional<TextLayerModel> transformed(const core::AffineTransform& t) const;
    /// The first non-blank line, trimmed, cut to 30 characters with "…"; "Text Layer" for blank text.
    static std::string autoName(std::string_view text);

    static const std::vector<ContentMergeField<TextLayerModel>>& mergeFields();

    /// Drawing and measuring through the text layout engine.
    core::RectF inkBounds() const;
    void draw(QPainter& painter, const QColorSpace& colorSpace) const;
};

void to_json(core::Json& j, const FontRef& v);
void from_json(const core::Json& j, FontRef& v);
void to_json(core::Json& j, const TextLayerModel& v);
void from_json(const core::Json& j, TextLayerModel& v);

static_assert(RenderableContent<TextLayerModel>);

} // namespace tavrin::text
