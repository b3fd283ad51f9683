#include "Features/Selection/Editing/SelectionServices.h"

#include "Core/Imaging/Image.h"
#include "Core/Support/CoreErrors.h"
#include "Features/Selection/SelectionStrings.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace tavrin::selection {

std::string_view ModifyDialogSpec::rawValue() const
{
    switch (kind) {
    case Kind::expand: return "expand";
    case Kind::contract: return "contract";
    case Kind::feather: return "feather";
    case Kind::border: return "border";
    case Kind::smooth: return "smooth";
    }
    return "expand";
}

double ModifyDialogSpec::defaultValue() const
{
    switch (kind) {
    case Kind::feather: return 10;
    case Kind::border: return 4;
    default: return 5;
    }
}

double ModifyDialogSpec::minimumValue() const { return kind == Kind::feather ? 0.1 : 1; }

double ModifyDialogSpec::maximumValue() const
{
    switch (kind) {
    case Kind::feather: return 1000;
    case Kind::border: return 200;
    default: return 500;
    }
}

bool ModifyDialogSpec::accepts(double value) const
{
    return std::isfinite(value) && value >= minimumValue() && value <= maximumValue();
}

int ModifyDialogSpec::fractionDigits() const { return kind == Kind::feather ? 1 : 0; }

core::LocalizedString ModifyDialogSpec::title() const
{
    switch (kind) {
    case Kind::expand: return SelectionStrings::r("selection.dialog.expand.title", "Expand Selection");
    case Kind::contract: return SelectionStrings::r("selection.dialog.contract.title", "Contract Selection");
    case Kind::feather: return SelectionStrings::r("selection.dialog.feather.title", "Feather Selection");
    case Kind::border: return SelectionStrings::r("selection.dialog.border.title", "Border Selection");
    case Kind::smooth: return SelectionStrings::r("selection.dialog.smooth.title", "Smooth Selection");
    }
    return SelectionStrings::r("selection.dialog.expand.title", "Expand Selection");
}

core::LocalizedString ModifyDialogSpec::fieldLabel() const
{
    switch (kind) {
    case Kind::expand: return SelectionStrings::r("selection.dialog.expand.field", "Expand By");
    case Kind::contract: return SelectionStrings::r("selection.dialog.contract.field", "Contract By");
    case Kind::feather: return SelectionStrings::r("selection.dialog.feather.field", "Feather Radius");
    case Kind::border: return SelectionStrings::r("selection.dialog.border.field", "Width");
    case Kind::smooth: return SelectionStrings::r("selection.dialog.smooth.field", "Sample Radius");
    }
    return SelectionStrings::r("selection.dialog.expand.field", "Expand By");
}

namespace {

core::EditError unusableAmount(double value)
{
    return core::EditError::unsupported(SelectionStrings::s(
        "selection.error.modifyAmount", "changing a selection by %@ pixels",
        {core::FormatArg(QString::number(value).toStdString())}));
}

} // namespace

SelectionModification ModifyDialogSpec::modification(double value) const
{
    // Converting a value that is not finite, or a rounded value outside the
    // integers, to an integer is undefined: such a value (from a replayed
    // step; the sheet never gives one) fails the step with a message.
    if (!std::isfinite(value)) throw unusableAmount(value);
    if (kind == Kind::feather) return SelectionModification::feather(value);
    // Whole pixels, halves away from zero.
    const double whole = std::round(value);
    constexpr double integerLimit = 9223372036854775808.0; // 2^63
    if (!(whole >= -integerLimit && whole < integerLimit)) throw unusableAmount(value);
    const auto n = std::int64_t(whole);
    switch (kind) {
    case Kind::expand: return SelectionModification::expand(n);
    case Kind::contract: return SelectionModification::contract(n);
    case Kind::border: return SelectionModification::border(n);
    case Kind::smooth: return SelectionModification::smooth(n);
    case Kind::feather: break;
    }
    return SelectionModification::expand(n);
}

std::string_view rawValue(ChannelOperation operation)
{
    switch (operation) {
    case ChannelOperation::replace: return "replace";
    case ChannelOperation::add: return "add";
    case ChannelOperation::subtract: return "subtract";
    case ChannelOperation::intersect: return "intersect";
    }
    return "replace";
}

std::optional<ChannelOperation> channelOperation(std::string_view raw)
{
    for (const ChannelOperation operation : allChannelOperations)
        if (rawValue(operation) == raw) return operation;
    return std::nullopt;
}

core::LocalizedString title(ChannelOperation operation)
{
    switch (operation) {
    case ChannelOperation::replace: return SelectionStrings::r("selection.channel.op.replace", "Replace Channel");
    case ChannelOperation::add: return SelectionStrings::r("selection.channel.op.add", "Add to Channel");
    case ChannelOperation::subtract:
        return SelectionStrings::r("selection.channel.op.subtract", "Subtract from Channel");
    case ChannelOperation::intersect:
        return SelectionStrings::r("selection.channel.op.intersect", "Intersect with Channel");
    }
    return SelectionStrings::r("selection.channel.op.replace", "Replace Channel");
}

decltype(SelectionDialogs::askValue) SelectionDialogs::askValue;
decltype(SavedSelectionDialogs::askSave) SavedSelectionDialogs::askSave;
decltype(SavedSelectionDialogs::askLoad) SavedSelectionDialogs::askLoad;
decltype(ColorRangeDialogs::ask) ColorRangeDialogs::ask;
decltype(ColorSelectionEditing::sampleImage) ColorSelectionEditing::sampleImage;
decltype(ColorSelectionEditing::colorRange) ColorSelectionEditing::colorRange;
decltype(ColorSelectionEditing::grow) ColorSelectionEditing::grow;
decltype(ColorSelectionEditing::applyGrow) ColorSelectionEditing::applyGrow;
decltype(ColorMaskBuilder::match) ColorMaskBuilder::match;
decltype(ColorMaskBuilder::grid) ColorMaskBuilder::grid;

} // namespace tavrin::selection
