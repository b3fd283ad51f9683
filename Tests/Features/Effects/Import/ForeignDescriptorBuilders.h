#pragma once
// Short builders of Photoshop descriptor values for the reader tests.
#include "Core/Extensibility/ForeignDescriptor.h"

#include <string>
#include <utility>
#include <vector>

namespace tavrin::effects::foreigntest {

using core::ForeignObject;
using core::ForeignValue;
using Entries = std::vector<std::pair<std::string, ForeignValue>>;

inline ForeignValue num(double v) { return ForeignValue::number(v); }
inline ForeignValue integer(std::int64_t v) { return ForeignValue::integer(v); }
inline ForeignValue flag(bool v) { return ForeignValue::boolean(v); }
inline ForeignValue text(std::string v) { return ForeignValue::text(std::move(v)); }
inline ForeignValue enumerated(std::string type, std::string value)
{
    return ForeignValue::enumeration(std::move(type), std::move(value));
}
inline ForeignValue percent(double v)
{
    return ForeignValue::measure(core::ForeignMeasure{core::ForeignUnit::of(core::ForeignUnit::Kind::percent), v});
}
inline ForeignValue angle(double v)
{
    return ForeignValue::measure(core::ForeignMeasure{core::ForeignUnit::of(core::ForeignUnit::Kind::angle), v});
}
inline ForeignValue list(std::vector<ForeignValue> values) { return ForeignValue::list(std::move(values)); }
inline ForeignObject object(std::string classID, Entries entries) { return ForeignObject(std::move(classID), std::move(entries)); }
inline ForeignValue objectValue(std::string classID, Entries entries)
{
    return ForeignValue::object(object(std::move(classID), std::move(entries)));
}
inline ForeignValue bytes(const std::string& b)
{
    return ForeignValue::data(std::vector<std::uint8_t>(b.begin(), b.end()));
}
/// A reference to one channel: "Cmps", "Rd  ", "Grn ", "Bl  " …
inline ForeignValue channel(std::string value)
{
    return ForeignValue::reference(
        core::ForeignReference("Chnl", core::ForeignReference::Form::enumerated(std::move(value))));
}
inline ForeignValue rgbColor(double r, double g, double b)
{
    return objectValue("RGBC", {{"Rd  ", num(r)}, {"Grn ", num(g)}, {"Bl  ", num(b)}});
}

} // namespace tavrin::effects::foreigntest
