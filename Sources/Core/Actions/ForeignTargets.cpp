// Photoshop references read as recorded targets, and their short descriptions.
#include "Core/Actions/RecordedTarget.h"

#include "Core/Extensibility/ForeignDescriptor.h"

namespace tavrin::core {

namespace {

std::optional<RecordedTarget> foreignLayerTarget(const ForeignReference::Form& form)
{
    using Kind = ForeignReference::Form::Kind;
    switch (form.kind()) {
    case Kind::enumerated: {
        const std::string& value = form.text();
        if (value == "Trgt") return RecordedTarget::activeLayer();
        if (value == "Bckw") return RecordedTarget::layerRelativeToActive(-1);
        if (value == "Frwr") return RecordedTarget::layerRelativeToActive(1);
        if (value == "Frnt") return RecordedTarget::layerFromTop(0);
        if (value == "Back") return RecordedTarget::background();
        return std::nullopt;
    }
    case Kind::named: return RecordedTarget::layerNamed(form.text());
    case Kind::property:
        if (form.text() == "Bckg") return RecordedTarget::background();
        return std::nullopt;
    case Kind::current: return RecordedTarget::activeLayer();
    case Kind::classOnly:
    case Kind::index:
    case Kind::identifier:
    case Kind::offset: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

const std::unordered_set<std::string>& RecordedTarget::foreignLayerClasses()
{
    // Built once, thread-safe by the rules of function-local statics.
    static const std::unordered_set<std::string> classes{"Lyr ", "AdjL", "contentLayer", "TxLr", "layerSection"};
    return classes;
}

std::optional<RecordedTarget> RecordedTarget::fromForeign(const ForeignReference* reference)
{
    if (!reference || !reference->last()) return std::nullopt;
    const ForeignReference::Link& link = *reference->last();
    const ForeignReference::Form& form = link.form;
    using Kind = ForeignReference::Form::Kind;
    if (link.classID == "Chnl") {
        // The selection test comes first: a property "fsel" is never a mask.
        if (form.kind() == Kind::property && form.text() == "fsel") return RecordedTarget::selection();
        if ((form.kind() == Kind::property || form.kind() == Kind::enumerated) && form.text() == "Msk ")
            return RecordedTarget::maskOf(RecordedTarget::activeLayer());
        return std::nullopt;
    }
    if (link.classID == "Dcmn") {
        if (form.kind() == Kind::current) return RecordedTarget::document();
        return std::nullopt;
    }
    if (foreignLayerClasses().count(link.classID)) return foreignLayerTarget(form);
    return std::nullopt;
}

std::string RecordedTarget::foreignDescription(const ForeignReference* reference)
{
    if (!reference || !reference->last()) return "—";
    const ForeignReference::Link& link = *reference->last();
    const std::string& c = link.classID;
    const ForeignReference::Form& form = link.form;
    using Kind = ForeignReference::Form::Kind;
    switch (form.kind()) {
    case Kind::enumerated: return "Enmr:" + c + "." + form.text();
    case Kind::named: return "name:" + c + " „" + form.text() + "“";
    case Kind::index: return "indx:" + c + " " + std::to_string(form.number());
    case Kind::identifier: return "Idnt:" + c + " " + std::to_string(form.number());
    case Kind::offset: return "rele:" + c + " " + std::to_string(form.number());
    case Kind::property: return "prop:" + c + "." + form.text();
    case Kind::current: return "Enmr:" + c + ".Trgt";
    case Kind::classOnly: return "Clss:" + c;
    }
    return "—";
}

} // namespace tavrin::core
