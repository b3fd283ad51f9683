#pragma once
// The settings with which the type tool sets new text and which its options
// bar edits: font, size in points, anti-aliasing, alignment, colour, leading
// and tracking, plus whether a text is being edited and the missing-font
// warning of that text. Six of them reach the settings store, only when a
// session commits, under "qv.text.toolOptions"; the colour never does.
//
// Every assignment of one of the seven options calls `onChange` unless
// `suppress` is raised, also when the value stays the same (observers are
// told only of real changes).
//
// Thread safety: main thread only.
#include "Features/Text/Model/TextLayerModel.h"

#include "Core/Support/Json.h"
#include "Core/Support/Observation.h"

#include <functional>
#include <optional>
#include <string>

namespace tavrin::core {
class SettingsStore;
template <class T>
struct SettingKey;
} // namespace tavrin::core

namespace tavrin::text {

class TextToolOptions {
public:
    /// The persisted record; "leadingPt" only when present.
    struct Stored {
        FontRef font = FontRef::standard();
        double sizePt = 48;
        bool antiAlias = true;
        TextLayerModel::Alignment alignment = TextLayerModel::Alignment::left;
        std::optional<double> leadingPt;
        double tracking = 0;
        bool operator==(const Stored&) const = default;
    };
    /// What the settings key holds: a record or none.
    struct StoredSlot {
        std::optional<Stored> record;
        bool operator==(const StoredSlot&) const = default;
    };

    /// "qv.text.toolOptions", default none.
    static const core::SettingKey<StoredSlot>& storageKey();

    TextToolOptions() = default;
    TextToolOptions(const TextToolOptions&) = delete;
    TextToolOptions& operator=(const TextToolOptions&) = delete;

    // Readable observables; assign through the setters.
    core::Observable<FontRef> font{FontRef::standard()};
    core::Observable<double> sizePt{48};
    core::Observable<bool> antiAlias{true};
    core::Observable<TextLayerModel::Alignment> alignment{TextLayerModel::Alignment::left};
    core::Observable<core::RGBAColor> color{core::RGBAColor::black};
    core::Observable<std::optional<double>> leadingPt{std::nullopt};
    core::Observable<double> tracking{0};
    core::Observable<bool> isEditing{false};
    core::Observable<std::optional<std::string>> fontWarning{std::nullopt};

    void setFont(const FontRef& value);
    void setSizePt(double value);
    void setAntiAlias(bool value);
    void setAlignment(TextLayerModel::Alignment value);
    void setColor(const core::RGBAColor& value);
    void setLeadingPt(std::optional<double> value);
    void setTracking(double value);

    /// Called after every assignment of an option while `suppress` is 0.
    std::function<void()> onChange;
    /// Nesting counter that mutes `onChange`.
    int suppress = 0;

    /// Font, size, anti-aliasing, alignment, leading and tracking back to
    /// their defaults; one `onChange` when no outer batch is open.
    void resetToDefaults();
    /// Loads the stored record, clamping numbers; nothing when none is
    /// stored or it cannot be read. Calls no `onChange`.
    void restore(core::SettingsStore& settings);
    /// Writes the record unless the stored one already equals it.
    void store(core::SettingsStore& settings) const;
    Stored record() const;

    /// A new text layer's model set with these options; sizes converted at `dpi`.
    TextLayerModel newModel(const std::string& text, TextLayerModel::Kind kind, std::optional<core::SizeF> box,
                            const ContentMatrix& transform, double dpi) const;
    /// Writes the options into a model (not sanitized).
    void apply(TextLayerModel& model, double dpi) const;
    /// Takes the options over from a model (the caller raises `suppress`).
    void load(const TextLayerModel& model, double dpi);

private:
    void changed();
};

/// "left", "center", "right".
std::string_view rawValue(TextLayerModel::Alignment alignment);

void to_json(core::Json& j, const TextToolOptions::Stored& v);
void from_json(const core::Json& j, TextToolOptions::Stored& v);
void to_json(core::Json& j, const TextToolOptions::StoredSlot& v);
void from_json(const core::Json& j, TextToolOptions::StoredSlot& v);

} // namespace tavrin::text
