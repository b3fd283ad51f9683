#include "Core/Extensibility/ForeignDescriptor.h"

#include "Core/Model/CanvasInfo.h"
#include "Core/Model/RulerUnit.h"
#include "Core/Support/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tavrin::core {

namespace {

struct ForeignUnitRow {
    ForeignUnit::Kind kind;
    const char* code;
};

constexpr std::array<ForeignUnitRow, 10> foreignUnitRows{{
    {ForeignUnit::Kind::pixels, "#Pxl"},
    {ForeignUnit::Kind::percent, "#Prc"},
    {ForeignUnit::Kind::points, "#Pnt"},
    {ForeignUnit::Kind::distance, "#Rlt"},
    {ForeignUnit::Kind::angle, "#Ang"},
    {ForeignUnit::Kind::density, "#Rsl"},
    {ForeignUnit::Kind::millimeters, "#Mlm"},
    {ForeignUnit::Kind::centimeters, "#Cmt"},
    {ForeignUnit::Kind::inches, "#Inc"},
    {ForeignUnit::Kind::none, "#Nne"},
}};

double correctedDpi(double dpi)
{
    if (!std::isfinite(dpi)) return 72;
    return std::clamp(dpi, 1.0, 1'000'000.0);
}

void mixForeignHash(std::size_t& h, std::size_t value) { h = h * 1000003u ^ value; }
std::size_t foreignTextHash(const std::string& text) { return canonicalHash(text); }
bool sameForeignText(const std::string& a, const std::string& b) { return canonicallyEqual(a, b); }

template <class T>
bool sameForeignList(const std::vector<T>& a, const std::vector<T>& b)
{
    return a == b;
}

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || sameForeignText(*a, *b);
}

} // namespace

// ---------------------------------------------------------------- units and measures

ForeignUnit::ForeignUnit(const std::string& code)
{
    for (const ForeignUnitRow& row : foreignUnitRows)
        if (code == row.code) {
            kind_ = row.kind;
            return;
        }
    kind_ = Kind::other;
    other_ = code;
}

ForeignUnit ForeignUnit::of(Kind kind)
{
    ForeignUnit unit;
    unit.kind_ = kind;
    return unit;
}

std::string ForeignUnit::code() const
{
    for (const ForeignUnitRow& row : foreignUnitRows)
        if (row.kind == kind_) return row.code;
    return other_;
}

std::optional<RulerUnit> ForeignUnit::rulerUnit() const
{
    switch (kind_) {
    case Kind::pixels: return RulerUnit::pixels;
    case Kind::percent: return RulerUnit::percent;
    case Kind::points:
    case Kind::distance: return RulerUnit::points;
    case Kind::millimeters: return RulerUnit::millimeters;
    case Kind::centimeters: return RulerUnit::centimeters;
    case Kind::inches: return RulerUnit::inches;
    case Kind::angle:
    case Kind::density:
    case Kind::none:
    case Kind::other: return std::nullopt;
    }
    return std::nullopt;
}

ForeignMeasureContext::ForeignMeasureContext(double dpi, bool dpiIsKnown, std::optional<double> extent)
    : dpi(correctedDpi(dpi)), dpiIsKnown(dpiIsKnown), extent(extent)
{
}

ForeignMeasureContext ForeignMeasureContext::unknownDocument() { return ForeignMeasureContext(72, false, std::nullopt); }

ForeignMeasureContext ForeignMeasureContext::document(const CanvasInfo& canvas, Axis axis)
{
    const double extent = axis == Axis::horizontal ? static_cast<double>(canvas.size.width)
                                                   : static_cast<double>(canvas.size.height);
    return ForeignMeasureContext(canvas.dpi, true, extent);
}

std::optional<ForeignConversion> ForeignMeasure::pixels(const ForeignMeasureContext& context) const
{
    if (!std::isfinite(value)) return std::nullopt;
    switch (unit.kind()) {
    case ForeignUnit::Kind::pixels: return ForeignConversion{value, true};
    case ForeignUnit::Kind::percent: {
        const auto& extent = context.extent;
        if (!extent || !std::isfinite(*extent) || *extent <= 0) return std::nullopt;
        return ForeignConversion{value * std::max(*extent, 1.0) / 100.0, true};
    }
    case ForeignUnit::Kind::points:
    case ForeignUnit::Kind::distance:
    case ForeignUnit::Kind::millimeters:
    case ForeignUnit::Kind::centimeters:
    case ForeignUnit::Kind::inches:
        return ForeignConversion{pixelsFromValue(*unit.rulerUnit(), value, context.dpi, context.extent.value_or(0)),
                                 context.dpiIsKnown};
    case ForeignUnit::Kind::angle:
    case ForeignUnit::Kind::density:
    case ForeignUnit::Kind::none:
    case ForeignUnit::Kind::other: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> ForeignMeasure::fraction() const
{
    if (unit.kind() != ForeignUnit::Kind::percent || !std::isfinite(value)) return std::nullopt;
    return value / 100.0;
}

std::optional<double> ForeignMeasure::degrees() const
{
    const auto kind = unit.kind();
    if ((kind != ForeignUnit::Kind::angle && kind != ForeignUnit::Kind::none) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool ForeignMeasure::operator==(const ForeignMeasure& other) const
{
    return unit == other.unit && value == other.value;
}

// ---------------------------------------------------------------- references

bool ForeignReference::Form::operator==(const Form& other) const
{
    return kind_ == other.kind_ && sameForeignText(text_, other.text_) && number_ == other.number_;
}

std::size_t ForeignReference::Form::hash() const
{
    std::size_t h = static_cast<std::size_t>(kind_);
    mixForeignHash(h, foreignTextHash(text_));
    mixForeignHash(h, std::hash<std::int64_t>{}(number_));
    return h;
}

bool ForeignReference::Link::operator==(const Link& other) const
{
    return sameForeignText(classID, other.classID) && form == other.form;
}

std::optional<std::string> ForeignReference::targetClass() const
{
    if (links.empty()) return std::nullopt;
    return links.back().classID;
}

const ForeignReference::Link* ForeignReference::link(const std::string& classID) const
{
    for (const Link& l : links)
        if (l.classID == classID) return &l;
    return nullptr;
}

bool ForeignReference::operator==(const ForeignReference& other) const { return links == other.links; }

std::size_t ForeignReference::hash() const
{
    std::size_t h = links.size();
    for (const Link& l : links) {
        mixForeignHash(h, foreignTextHash(l.classID));
        mixForeignHash(h, l.form.hash());
    }
    return h;
}

// ---------------------------------------------------------------- values

ForeignValue ForeignValue::number(double value)
{
    ForeignValue v;
    v.kind_ = Kind::number;
    v.number_ = value;
    return v;
}

ForeignValue ForeignValue::measure(ForeignMeasure value)
{
    ForeignValue v;
    v.kind_ = Kind::measure;
    v.measure_ = std::move(value);
    return v;
}

ForeignValue ForeignValue::integer(std::int64_t value)
{
    ForeignValue v;
    v.kind_ = Kind::integer;
    v.integer_ = value;
    return v;
}

ForeignValue ForeignValue::text(std::string value)
{
    ForeignValue v;
    v.kind_ = Kind::text;
    v.text_ = std::move(value);
    return v;
}

ForeignValue ForeignValue::enumeration(std::string type, std::string value)
{
    ForeignValue v;
    v.kind_ = Kind::enumeration;
    v.type_ = std::move(type);
    v.text_ = std::move(value);
    return v;
}

ForeignValue ForeignValue::boolean(bool value)
{
    ForeignValue v;
    v.kind_ = Kind::boolean;
    v.boolean_ = value;
    return v;
}

ForeignValue ForeignValue::object(ForeignObject value)
{
    ForeignValue v;
    v.kind_ = Kind::object;
    v.object_ = std::make_shared<const ForeignObject>(std::move(value));
    return v;
}

ForeignValue ForeignValue::list(std::vector<ForeignValue> values)
{
    ForeignValue v;
    v.kind_ = Kind::list;
    v.list_ = std::make_shared<const std::vector<ForeignValue>>(std::move(values));
    return v;
}

ForeignValue ForeignValue::reference(ForeignReference value)
{
    ForeignValue v;
    v.kind_ = Kind::reference;
    v.reference_ = std::make_shared<const ForeignReference>(std::move(value));
    return v;
}

ForeignValue ForeignValue::classID(std::string value)
{
    ForeignValue v;
    v.kind_ = Kind::classID;
    v.text_ = std::move(value);
    return v;
}

ForeignValue ForeignValue::measures(ForeignUnit unit, std::vector<double> values)
{
    ForeignValue v;
    v.kind_ = Kind::measures;
    v.measure_.unit = std::move(unit);
    v.doubles_ = std::make_shared<const std::vector<double>>(std::move(values));
    return v;
}

ForeignValue ForeignValue::data(std::vector<std::uint8_t> bytes)
{
    ForeignValue v;
    v.kind_ = Kind::data;
    v.data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return v;
}

std::optional<double> ForeignValue::doubleValue() const
{
    switch (kind_) {
    case Kind::number: return number_;
    case Kind::measure: return measure_.value;
    case Kind::integer: return static_cast<double>(integer_);
    case Kind::boolean: return boolean_ ? 1.0 : 0.0;
    default: return std::nullopt;
    }
}

std::optional<std::int64_t> ForeignValue::intValue() const
{
    double value = 0;
    switch (kind_) {
    case Kind::integer: return integer_;
    case Kind::number: value = number_; break;
    case Kind::measure: value = measure_.value; break;
    default: return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);  // halves away from zero
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit || rounded < -limit) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<ForeignMeasure> ForeignValue::measureValue() const
{
    if (kind_ != Kind::measure) return std::nullopt;
    return measure_;
}

std::optional<std::string> ForeignValue::stringValue() const
{
    if (kind_ == Kind::text || kind_ == Kind::classID || kind_ == Kind::enumeration) return text_;
    return std::nullopt;
}

std::optional<bool> ForeignValue::boolValue() const
{
    if (kind_ == Kind::boolean) return boolean_;
    if (kind_ == Kind::integer) return integer_ != 0;
    return std::nullopt;
}

const ForeignObject* ForeignValue::objectValue() const { return kind_ == Kind::object ? object_.get() : nullptr; }
const std::vector<ForeignValue>* ForeignValue::listValue() const
{
    return kind_ == Kind::list ? list_.get() : nullptr;
}
const ForeignReference* ForeignValue::referenceValue() const
{
    return kind_ == Kind::reference ? reference_.get() : nullptr;
}
const std::vector<std::uint8_t>* ForeignValue::dataValue() const { return kind_ == Kind::data ? data_.get() : nullptr; }
const std::vector<double>* ForeignValue::measuresValues() const
{
    return kind_ == Kind::measures ? doubles_.get() : nullptr;
}

bool ForeignValue::operator==(const ForeignValue& other) const
{
    if (kind_ != other.kind_) return false;
    switch (kind_) {
    case Kind::number: return number_ == other.number_;
    case Kind::measure: return measure_ == other.measure_;
    case Kind::integer: return integer_ == other.integer_;
    case Kind::text:
    case Kind::classID: return sameForeignText(text_, other.text_);
    case Kind::enumeration: return sameForeignText(type_, other.type_) && sameForeignText(text_, other.text_);
    case Kind::boolean: return boolean_ == other.boolean_;
    case Kind::object: return *object_ == *other.object_;
    case Kind::list: return *list_ == *other.list_;
    case Kind::reference: return *reference_ == *other.reference_;
    case Kind::measures: return measure_.unit == other.measure_.unit && *doubles_ == *other.doubles_;
    case Kind::data: return *data_ == *other.data_;
    }
    return false;
}

std::size_t ForeignValue::hash() const
{
    std::size_t h = static_cast<std::size_t>(kind_) + 1;
    switch (kind_) {
    case Kind::number: mixForeignHash(h, std::hash<double>{}(number_)); break;
    case Kind::measure:
        mixForeignHash(h, std::hash<std::string>{}(measure_.unit.code()));
        mixForeignHash(h, std::hash<double>{}(measure_.value));
        break;
    case Kind::integer: mixForeignHash(h, std::hash<std::int64_t>{}(integer_)); break;
    case Kind::enumeration: mixForeignHash(h, foreignTextHash(type_)); [[fallthrough]];
    case Kind::text:
    case Kind::classID: mixForeignHash(h, foreignTextHash(text_)); break;
    case Kind::boolean: mixForeignHash(h, boolean_ ? 1 : 0); break;
    case Kind::object: mixForeignHash(h, object_->hash()); break;
    case Kind::list:
        for (const ForeignValue& value : *list_) mixForeignHash(h, value.hash());
        break;
    case Kind::reference: mixForeignHash(h, reference_->hash()); break;
    case Kind::measures:
        mixForeignHash(h, std::hash<std::string>{}(measure_.unit.code()));
        for (double value : *doubles_) mixForeignHash(h, std::hash<double>{}(value));
        break;
    case Kind::data:
        for (std::uint8_t byte : *data_) mixForeignHash(h, byte);
        break;
    }
    return h;
}

// ---------------------------------------------------------------- descriptors

bool ForeignObject::Entry::operator==(const Entry& other) const
{
    return sameForeignText(key, other.key) && value == other.value;
}

ForeignObject::ForeignObject(std::string classID, std::vector<std::pair<std::string, ForeignValue>> pairs)
    : classID(std::move(classID))
{
    entries.reserve(pairs.size());
    for (auto& [key, value] : pairs) entries.push_back(Entry{std::move(key), std::move(value)});
}

const ForeignValue* ForeignObject::operator[](const std::string& key) const
{
    for (const Entry& entry : entries)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

std::optional<double> ForeignObject::number(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> ForeignObject::integer(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->intValue() : std::nullopt;
}

std::optional<ForeignMeasure> ForeignObject::measure(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->measureValue() : std::nullopt;
}

std::optional<std::string> ForeignObject::text(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->stringValue() : std::nullopt;
}

std::optional<bool> ForeignObject::boolean(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->boolValue() : std::nullopt;
}

const ForeignObject* ForeignObject::object(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->objectValue() : nullptr;
}

const std::vector<ForeignValue>* ForeignObject::list(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->listValue() : nullptr;
}

const ForeignReference* ForeignObject::reference(const std::string& key) const
{
    const ForeignValue* value = (*this)[key];
    return value ? value->referenceValue() : nullptr;
}

std::optional<std::string> ForeignObject::targetClassOfValue() const
{
    const ForeignValue* value = (*this)["null"];
    if (!value) return std::nullopt;
    switch (value->kind()) {
    case ForeignValue::Kind::classID: return value->stringValue();
    case ForeignValue::Kind::reference: return value->referenceValue()->targetClass();
    case ForeignValue::Kind::object: {
        const std::string& objectClass = value->objectValue()->classID;
        if (objectClass.empty()) return std::nullopt;
        return objectClass;
    }
    default: return std::nullopt;
    }
}

bool ForeignObject::operator==(const ForeignObject& other) const
{
    return sameForeignText(classID, other.classID) && entries == other.entries;
}

std::size_t ForeignObject::hash() const
{
    std::size_t h = foreignTextHash(classID);
    for (const Entry& entry : entries) {
        mixForeignHash(h, foreignTextHash(entry.key));
        mixForeignHash(h, entry.value.hash());
    }
    return h;
}

// ---------------------------------------------------------------- steps, actions, sets

std::optional<std::string> ForeignStep::targetClass() const
{
    if (reference && !reference->links.empty()) return reference->targetClass();
    if (descriptor) return descriptor->targetClassOfValue();
    return std::nullopt;
}

bool ForeignStep::operator==(const ForeignStep& other) const
{
    return sameForeignText(event, other.event) && sameForeignText(displayName, other.displayName) &&
           isEnabled == other.isEnabled && showsDialog == other.showsDialog && descriptor == other.descriptor &&
           reference == other.reference;
}

std::size_t ForeignStep::hash() const
{
    std::size_t h = foreignTextHash(event);
    mixForeignHash(h, foreignTextHash(displayName));
    mixForeignHash(h, isEnabled ? 1 : 0);
    mixForeignHash(h, showsDialog ? 1 : 0);
    mixForeignHash(h, descriptor ? 1 + descriptor->hash() : 0);
    mixForeignHash(h, reference ? 1 + reference->hash() : 0);
    return h;
}

bool ForeignAction::operator==(const ForeignAction& other) const
{
    return id == other.id && sameForeignText(name, other.name) && sameOptionalText(functionKey, other.functionKey) &&
           sameForeignList(steps, other.steps);
}

std::size_t ForeignAction::hash() const
{
    std::size_t h = UuidHash{}(id);
    mixForeignHash(h, foreignTextHash(name));
    mixForeignHash(h, functionKey ? 1 + foreignTextHash(*functionKey) : 0);
    for (const ForeignStep& step : steps) mixForeignHash(h, step.hash());
    return h;
}

bool ForeignActionSet::operator==(const ForeignActionSet& other) const
{
    return id == other.id && sameForeignText(name, other.name) && sameForeignList(actions, other.actions);
}

std::size_t ForeignActionSet::hash() const
{
    std::size_t h = UuidHash{}(id);
    mixForeignHash(h, foreignTextHash(name));
    for (const ForeignAction& action : actions) mixForeignHash(h, action.hash());
    return h;
}

} // namespace tavrin::core
