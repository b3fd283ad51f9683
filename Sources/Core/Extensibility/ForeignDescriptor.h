#pragma once
// The in-memory form of Photoshop actions: a set of actions, each a list of
// steps, each step an event with an optional descriptor of parameters and an
// optional reference to what it acts on. The action-file reader fills it;
// the importer, the step mappings of the feature packages and the adjustment
// translators only read it. Besides the plain records it offers typed reading
// of descriptor values and the conversion of Photoshop measures into pixels.
//
// Nothing of it is stored: a model lives as long as the import or translation
// that reads it. Every type compares and hashes over all its fields; texts
// compare by Unicode canonical equivalence, case-sensitively.
//
// Thread safety: plain values without shared mutable parts; build on any
// thread and hand over by copy.
#include "Core/Support/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::core {

struct CanvasInfo;
enum class RulerUnit : std::uint8_t;
class ForeignObject;

/// The unit of a Photoshop measure, known by its four-character code; any
/// other code is kept as `other` with the code. Codes compare exactly.
class ForeignUnit {
public:
    enum class Kind : std::uint8_t {
        pixels, percent, points, distance, angle, density, millimeters, centimeters, inches, none, other
    };

    ForeignUnit() = default;
    /// The unit of `code` ("#Pxl", "#Prc", …), `other` for any other code.
    explicit ForeignUnit(const std::string& code);
    static ForeignUnit of(Kind kind);

    Kind kind() const { return kind_; }
    /// The four-character code; for `other` the stored one.
    std::string code() const;
    /// The ruler unit a conversion goes through; none for angle, density,
    /// none and other.
    std::optional<RulerUnit> rulerUnit() const;

    bool operator==(const ForeignUnit&) const = default;

private:
    Kind kind_ = Kind::pixels;
    std::string other_;
};

/// What a conversion knows of the document it aims at.
struct ForeignMeasureContext {
    enum class Axis : std::uint8_t { horizontal, vertical };

    /// Pixels per inch, always within 1 … 1,000,000.
    double dpi = 72;
    /// False when `dpi` is an assumption.
    bool dpiIsKnown = false;
    /// The document's size in pixels along the measure's axis (the base of percentages).
    std::optional<double> extent;

    /// Keeps `dpiIsKnown` and `extent`; a resolution that is not finite
    /// becomes 72, any other is clamped into 1 … 1,000,000.
    ForeignMeasureContext(double dpi, bool dpiIsKnown, std::optional<double> extent);
    /// 72 dpi assumed, no extent: for converting before any document is known.
    static ForeignMeasureContext unknownDocument();
    /// The canvas's resolution (corrected alike), known, with its width or height as extent.
    static ForeignMeasureContext document(const CanvasInfo& canvas, Axis axis);

    bool operator==(const ForeignMeasureContext&) const = default;
};

/// A pixel value and whether it rests on a known resolution.
struct ForeignConversion {
    double value = 0;
    bool isExact = true;
    bool operator==(const ForeignConversion&) const = default;
};

struct ForeignMeasure {
    ForeignUnit unit;
    double value = 0;

    /// The value in pixels, or none for units without a pixel meaning, a
    /// value that is not finite, or a percentage without a positive extent.
    std::optional<ForeignConversion> pixels(const ForeignMeasureContext& context) const;
    /// A finite percentage as a fraction (50 % gives 0.5).
    std::optional<double> fraction() const;
    /// A finite angle (or unitless value) in degrees.
    std::optional<double> degrees() const;

    bool operator==(const ForeignMeasure& other) const;
};

/// What a step acts on: a chain of links, of which only the last one counts
/// for the target class, the description and the recorded target.
class ForeignReference {
public:
    /// How a link selects its object.
    class Form {
    public:
        enum class Kind : std::uint8_t { current, enumerated, named, index, identifier, offset, property, classOnly };

        static Form current() { return Form(Kind::current); }
        static Form enumerated(std::string value) { return Form(Kind::enumerated, std::move(value)); }
        static Form named(std::string name) { return Form(Kind::named, std::move(name)); }
        static Form index(std::int64_t i) { return Form(Kind::index, {}, i); }
        static Form identifier(std::int64_t i) { return Form(Kind::identifier, {}, i); }
        static Form offset(std::int64_t i) { return Form(Kind::offset, {}, i); }
        static Form property(std::string key) { return Form(Kind::property, std::move(key)); }
        static Form classOnly() { return Form(Kind::classOnly); }

        Kind kind() const { return kind_; }
        /// The value of `enumerated`, `named` and `property`; empty otherwise.
        const std::string& text() const { return text_; }
        /// The number of `index`, `identifier` and `offset`; 0 otherwise.
        std::int64_t number() const { return number_; }

        bool operator==(const Form& other) const;
        std::size_t hash() const;

    private:
        explicit Form(Kind kind, std::string text = {}, std::int64_t number = 0)
            : kind_(kind), text_(std::move(text)), number_(number) {}
        Kind kind_ = Kind::current;
        std::string text_;
        std::int64_t number_ = 0;
    };

    struct Link {
        /// "Lyr ", "Dcmn", …; codes keep their trailing spaces.
        std::string classID;
        Form form = Form::current();
        bool operator==(const Link& other) const;
    };

    ForeignReference() = default;
    explicit ForeignReference(std::vector<Link> links) : links(std::move(links)) {}
    /// A reference of one link.
    ForeignReference(std::string classID, Form form) : links{Link{std::move(classID), std::move(form)}} {}

    std::vector<Link> links;

    /// The last link; none when there are no links.
    const Link* last() const { return links.empty() ? nullptr : &links.back(); }
    /// The class of the last link; none when there are no links.
    std::optional<std::string> targetClass() const;
    /// The first link of that class.
    const Link* link(const std::string& classID) const;

    bool operator==(const ForeignReference& other) const;
    std::size_t hash() const;
};

/// One value of a descriptor: a recursive union (lists and descriptors hold values again).
class ForeignValue {
public:
    enum class Kind : std::uint8_t {
        number, measure, integer, text, enumeration, boolean, object, list, reference, classID, measures, data
    };

    static ForeignValue number(double value);
    static ForeignValue measure(ForeignMeasure value);
    static ForeignValue integer(std::int64_t value);
    static ForeignValue text(std::string value);
    static ForeignValue enumeration(std::string type, std::string value);
    static ForeignValue boolean(bool value);
    static ForeignValue object(ForeignObject value);
    static ForeignValue list(std::vector<ForeignValue> values);
    static ForeignValue reference(ForeignReference value);
    static ForeignValue classID(std::string value);
    static ForeignValue measures(ForeignUnit unit, std::vector<double> values);
    static ForeignValue data(std::vector<std::uint8_t> bytes);

    Kind kind() const { return kind_; }

    /// number; a measure's value whatever its unit; an integer; a boolean as 1 or 0.
    std::optional<double> doubleValue() const;
    /// integer; a finite number or measure rounded half away from zero (none
    /// when the result lies outside the 64-bit range).
    std::optional<std::int64_t> intValue() const;
    std::optional<ForeignMeasure> measureValue() const;
    /// text, classID, or an enumeration's value (never its type).
    std::optional<std::string> stringValue() const;
    /// boolean; an integer as "not 0".
    std::optional<bool> boolValue() const;
    const ForeignObject* objectValue() const;
    const std::vector<ForeignValue>* listValue() const;
    const ForeignReference* referenceValue() const;
    const std::vector<std::uint8_t>* dataValue() const;
    /// The type of an enumeration; empty otherwise.
    const std::string& enumerationType() const { return type_; }
    /// The unit and values of `measures`.
    const ForeignUnit& measuresUnit() const { return measure_.unit; }
    const std::vector<double>* measuresValues() const;

    bool operator==(const ForeignValue& other) const;
    std::size_t hash() const;

private:
    ForeignValue() = default;
    Kind kind_ = Kind::number;
    double number_ = 0;
    std::int64_t integer_ = 0;
    bool boolean_ = false;
    std::string text_;  // text, classID, enumeration value
    std::string type_;  // enumeration type
    ForeignMeasure measure_;
    // Shared, never written after construction: values are copied freely.
    std::shared_ptr<const ForeignObject> object_;
    std::shared_ptr<const std::vector<ForeignValue>> list_;
    std::shared_ptr<const ForeignReference> reference_;
    std::shared_ptr<const std::vector<double>> doubles_;
    std::shared_ptr<const std::vector<std::uint8_t>> data_;
};

/// An action descriptor: a class and its entries in file order. Keys may
/// repeat; every look-up by key takes the first entry with it.
class ForeignObject {
public:
    struct Entry {
        std::string key;
        ForeignValue value;
        bool operator==(const Entry& other) const;
    };

    ForeignObject() = default;
    ForeignObject(std::string classID, std::vector<std::pair<std::string, ForeignValue>> entries);

    std::string classID;
    std::vector<Entry> entries;

    /// The value of the first entry with `key`.
    const ForeignValue* operator[](const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<ForeignMeasure> measure(const std::string& key) const;
    std::optional<std::string> text(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    const ForeignObject* object(const std::string& key) const;
    const std::vector<ForeignValue>* list(const std::string& key) const;
    const ForeignReference* reference(const std::string& key) const;

    /// The class that the "null" entry names: a class value, a reference's
    /// last link, or an object's class unless empty.
    std::optional<std::string> targetClassOfValue() const;

    bool operator==(const ForeignObject& other) const;
    std::size_t hash() const;
};

struct ForeignStep {
    /// A four-character code or a long identifier, trailing NULs removed.
    std::string event;
    std::string displayName;
    bool isEnabled = true;
    bool showsDialog = false;
    std::optional<ForeignObject> descriptor;
    /// What the step acts on: the reference of the descriptor's "null" entry.
    std::optional<ForeignReference> reference;

    /// The class of the reference's last link; else the class named by the
    /// descriptor's "null" entry; else none.
    std::optional<std::string> targetClass() const;

    bool operator==(const ForeignStep& other) const;
    std::size_t hash() const;
};

struct ForeignAction {
    Uuid id;
    std::string name;
    /// The display text of the assigned function key.
    std::optional<std::string> functionKey;
    std::vector<ForeignStep> steps;

    bool operator==(const ForeignAction& other) const;
    std::size_t hash() const;
};

struct ForeignActionSet {
    Uuid id;
    std::string name;
    std::vector<ForeignAction> actions;

    bool operator==(const ForeignActionSet& other) const;
    std::size_t hash() const;
};

} // namespace tavrin::core

template <>
struct std::hash<tavrin::core::ForeignValue> {
    std::size_t operator()(const tavrin::core::ForeignValue& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ForeignObject> {
    std::size_t operator()(const tavrin::core::ForeignObject& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ForeignReference> {
    std::size_t operator()(const tavrin::core::ForeignReference& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ForeignStep> {
    std::size_t operator()(const tavrin::core::ForeignStep& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ForeignAction> {
    std::size_t operator()(const tavrin::core::ForeignAction& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<tavrin::core::ForeignActionSet> {
    std::size_t operator()(const tavrin::core::ForeignActionSet& v) const noexcept { return v.hash(); }
};
