#pragma once
// The description of a document template, the file "template.json": identity,
// category and sort order, texts in several languages, the canvas in pixels and
// optionally in physical units, guides, declared layers, an opaque block of
// checks and every top-level key this version does not know (kept so that it
// is written back unchanged in meaning).
//
// Reading is lenient: a value of the wrong type counts as absent and takes its
// default, and one unreadable element of a list empties the whole list; only a
// missing identifier or canvas refuses the file. Writing is pretty-printed JSON
// with sorted keys, unescaped slashes and integral numbers without a decimal
// point (a resolution of 300.0 is written as 300).
//
// Thread safety: plain values and pure functions; use from any thread.
// `LocalizedText::resolved` reads the system's language preferences at each call.
#include "Core/Color/Color.h"
#include "Core/Model/FrameContent.h"
#include "Core/Support/Error.h"
#include "Core/Support/Geometry.h"

#include <nlohmann/json_fwd.hpp>

#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin::core {

/// Why a template could not be read. Its message is localized (table "Core").
class TemplateError : public Error {
public:
    enum class Kind : std::uint8_t { newerVersion, unreadable };

    /// "The template “%1$@” was made with a newer version of Tavrin (format %2$lld) and was skipped."
    static TemplateError newerVersion(std::string name, std::int64_t version);
    /// "The template “%@” could not be read."
    static TemplateError unreadable(std::string name);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    /// The format of a `newerVersion` error; 0 otherwise.
    std::int64_t version() const { return version_; }
    /// The same text as the message.
    const std::string& failureReason() const { return message(); }

    bool operator==(const TemplateError& o) const
    {
        return kind_ == o.kind_ && name_ == o.name_ && version_ == o.version_;
    }

private:
    TemplateError(Kind kind, std::string message, std::string name, std::int64_t version);
    Kind kind_;
    std::string name_;
    std::int64_t version_ = 0;
};

/// One JSON value as read from a template file, kept to be written back.
/// Every number is a double.
class TemplateJSON {
public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Array = std::vector<TemplateJSON>;
    using Object = std::map<std::string, TemplateJSON>;
    /// Cases in the order bool, number, string, array, object, null.
    using Value = std::variant<bool, double, std::string, Array, Object, Null>;

    TemplateJSON() : value(Null{}) {}
    TemplateJSON(Value v) : value(std::move(v)) {}

    Value value;

    bool isNull() const { return std::holds_alternative<Null>(value); }

    /// Any JSON value; integers become doubles, a value of no other kind null.
    static TemplateJSON from(const nlohmann::json& j);
    /// The JSON value: an integral number below 9 × 10^15 in magnitude as an
    /// integer, any other number as a double. Throws EncodingError for a
    /// number that is not finite.
    nlohmann::json toJson() const;

    bool operator==(const TemplateJSON&) const = default;
};

struct TemplateDescriptor {
    /// Texts by language code ("de", "en", …).
    struct LocalizedText {
        std::map<std::string, std::string> values;

        LocalizedText() = default;
        explicit LocalizedText(std::map<std::string, std::string> values) : values(std::move(values)) {}
        /// Exactly the two entries "de" and "en".
        LocalizedText(std::string de, std::string en);

        /// The text to show: the entry of the first preferred language that has
        /// one (the first two characters of its tag), else "en", else "de", else
        /// the entry whose key sorts first, else the empty text.
        std::string resolved() const;
        /// The same for an explicit list of language tags in order of preference.
        std::string resolved(const std::vector<std::string>& preferredLanguages) const;

        bool operator==(const LocalizedText&) const = default;
    };

    struct Canvas {
        std::int64_t width = 0;
        std::int64_t height = 0;
        double dpi = 300;
        std::string profile = "sRGB";
        std::string background = "white";

        Canvas() = default;
        Canvas(std::int64_t width, std::int64_t height, double dpi = 300, std::string profile = "sRGB",
               std::string background = "white")
            : width(width), height(height), dpi(dpi), profile(std::move(profile)), background(std::move(background)) {}

        /// Display P3 for exactly "displayP3", otherwise sRGB.
        ColorProfile colorProfile() const;
        /// Absent for a transparent canvas ("transparent", "none" or empty, in any case).
        std::optional<RGBAColor> backgroundColor() const;

        bool operator==(const Canvas&) const = default;
    };

    struct Physical {
        double width = 0;
        double height = 0;
        /// "cm" and "in" in any case; every other text is millimetres.
        std::string unit = "mm";

        Physical() = default;
        Physical(double width, double height, std::string unit = "mm")
            : width(width), height(height), unit(std::move(unit)) {}
        bool operator==(const Physical&) const = default;
    };

    struct GuideSpec {
        /// Vertical exactly for "vertical".
        std::string axis = "horizontal";
        /// Millimetres from the top edge (horizontal) or left edge (vertical).
        double mm = 0;
        std::optional<std::string> role;
        std::optional<LocalizedText> label;

        GuideSpec() = default;
        GuideSpec(std::string axis, double mm, std::optional<std::string> role = std::nullopt,
                  std::optional<LocalizedText> label = std::nullopt)
            : axis(std::move(axis)), mm(mm), role(std::move(role)), label(std::move(label)) {}
        bool operator==(const GuideSpec&) const = default;
    };

    enum class LayerKindSpec : std::uint8_t { frame, overlay, cropmarks };

    struct LayerSpec {
        LayerKindSpec kind = LayerKindSpec::frame;
        LocalizedText name;
        /// [x, y, width, height] in millimetres from the top-left corner.
        std::optional<std::vector<double>> rect_mm;
        /// The same in pixels; wins over rect_mm.
        std::optional<std::vector<std::int64_t>> rect_px;
        FrameFitMode fit = FrameFitMode::fill;
        bool aspectLocked = true;
        double cornerRadiusMM = 0;
        std::optional<QUuid> placementGroup;
        std::optional<std::string> role;
        bool visible = true;
        bool printable = true;
        bool locked = false;

        LayerSpec() = default;
        LayerSpec(LayerKindSpec kind, LocalizedText name, std::optional<std::vector<double>> rect_mm = std::nullopt,
                  std::optional<std::vector<std::int64_t>> rect_px = std::nullopt, FrameFitMode fit = FrameFitMode::fill,
                  bool aspectLocked = true, double cornerRadiusMM = 0, std::optional<QUuid> placementGroup = std::nullopt,
                  std::optional<std::string> role = std::nullopt)
            : kind(kind), name(std::move(name)), rect_mm(std::move(rect_mm)), rect_px(std::move(rect_px)), fit(fit),
              aspectLocked(aspectLocked), cornerRadiusMM(cornerRadiusMM), placementGroup(placementGroup),
              role(std::move(role)) {}

        /// The layer's rectangle in pixels at `dpi` on a canvas of `canvas`;
        /// the whole canvas when neither list has four usable entries.
        PixelRect rect(double dpi, PixelSize canvas) const;
        /// The resolved name, or the localized "Photo" when that is empty.
        std::string localizedName() const;

        bool operator==(const LayerSpec&) const = default;
    };

    std::int64_t formatVersion = 1;
    std::string id;
    std::string category = "print";
    std::int64_t order = 100;
    LocalizedText title;
    LocalizedText subtitle;
    LocalizedText purpose;
    LocalizedText notice;
    Canvas canvas;
    std::optional<Physical> physical;
    std::vector<GuideSpec> guides;
    bool guidesLocked = false;
    std::vector<LayerSpec> layers;
    std::optional<std::string> exampleAsset;
    /// The value of "checks" as compact JSON with sorted keys; empty when absent.
    std::string checksJSON;
    /// Top-level keys this version does not know, with their values.
    std::map<std::string, TemplateJSON> extra;

    /// The 15 top-level keys that have fields.
    static const std::set<std::string>& knownKeys();

    TemplateDescriptor(std::string id, std::string category, LocalizedText title, Canvas canvas);

    /// Reads the bytes of a "template.json". Throws DecodingError when they are
    /// not JSON or not an object, TemplateError::unreadable("template.json")
    /// when "id" or "canvas" is missing or unusable.
    static TemplateDescriptor fromJSON(std::string_view bytes);
    /// The bytes of the file. Throws only when the final encoding fails.
    std::string json() const;

    /// The canvas in pixels at `dpi`, from the physical size when there is a
    /// usable one; each edge within 1 … 300000.
    PixelSize canvasSize(double dpi) const;
    std::string localizedTitle() const { return title.resolved(); }

    /// A colour from "#RRGGBB" or "RRGGBB" (blanks and tabs at both ends
    /// ignored); absent for anything else.
    static std::optional<RGBAColor> hexColor(std::string_view text);

    bool operator==(const TemplateDescriptor&) const = default;

private:
    TemplateDescriptor() = default;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::TemplateJSON> {
    std::size_t operator()(const tavrin::core::TemplateJSON& v) const noexcept;
};
template <>
struct std::hash<tavrin::core::TemplateDescriptor> {
    std::size_t operator()(const tavrin::core::TemplateDescriptor& v) const noexcept;
};
