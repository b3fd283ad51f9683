#include "Features/Selection/Model/SelectionShapeImport.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Model/CanvasInfo.h"
#include "Features/Selection/SelectionStrings.h"

#include <QString>

namespace tavrin::selection::SelectionShapeImport {

using namespace core;

namespace {

/// The frame and the factor of a unit; none for units that give no coordinate.
std::optional<std::pair<RecordedLengthFrame, double>> unitFrame(const ForeignUnit& unit)
{
    switch (unit.kind()) {
    case ForeignUnit::Kind::pixels: return std::pair(RecordedLengthFrame::pixels, 1.0);
    case ForeignUnit::Kind::percent: return std::pair(RecordedLengthFrame::fraction, 1.0 / 100.0);
    case ForeignUnit::Kind::points:
    case ForeignUnit::Kind::distance: return std::pair(RecordedLengthFrame::points, 1.0);
    case ForeignUnit::Kind::millimeters: return std::pair(RecordedLengthFrame::points, 72.0 / 25.4);
    case ForeignUnit::Kind::centimeters: return std::pair(RecordedLengthFrame::points, 72.0 / 2.54);
    case ForeignUnit::Kind::inches: return std::pair(RecordedLengthFrame::points, 72.0);
    default: return std::nullopt;
    }
}

double converted(double v, const ForeignUnit& unit, double factor)
{
    // Millimetres and centimetres divide first, so that 25.4 mm is exactly 72 points.
    switch (unit.kind()) {
    case ForeignUnit::Kind::percent: return v / 100.0;
    case ForeignUnit::Kind::millimeters: return v / 25.4 * 72.0;
    case ForeignUnit::Kind::centimeters: return v / 2.54 * 72.0;
    default: return v * factor;
    }
}

/// The probe canvas the readers check a shape on.
const CanvasInfo& probeCanvas()
{
    static const CanvasInfo canvas(PixelSize{1000, 1000}, {}, 72);
    return canvas;
}

std::string trimmedClass(const std::string& code) { return QString::fromStdString(code).trimmed().toStdString(); }

ShapeResult checked(RecordedShapeSelection record)
{
    if (!record.path(probeCanvas())) return reasonEmptyShape();
    return record;
}

} // namespace

std::optional<Number> number(const ForeignValue* value)
{
    if (!value || value->kind() != ForeignValue::Kind::measure) return std::nullopt;
    const std::optional<ForeignMeasure> measure = value->measureValue();
    if (!measure) return std::nullopt;
    const auto frame = unitFrame(measure->unit);
    if (!frame) return std::nullopt;
    return Number{converted(measure->value, measure->unit, frame->second), frame->first};
}

ShapeResult shape(const ForeignObject& object, SelectionModeOption mode, bool antiAlias)
{
    const std::string code = trimmedClass(object.classID);
    RecordedShapeSelection record;
    if (code == "Rctn")
        record.shape = RecordedShapeSelection::Shape::rectangle;
    else if (code == "Elps")
        record.shape = RecordedShapeSelection::Shape::ellipse;
    else if (code == "Plgn")
        return polygon(object, mode, antiAlias);
    else
        return reasonGeometry(code);
    Number values[4];
    const char* keys[4] = {"Left", "Top ", "Rght", "Btom"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<Number> n = number(object[keys[i]]);
        if (!n) return ForeignMappingReasons::missingValue(keys[i]);
        values[i] = *n;
    }
    for (int i = 1; i < 4; ++i)
        if (values[i].frame != values[0].frame) return reasonMixedUnits();
    record.points = {{values[0].value, values[1].value}, {values[2].value, values[3].value}};
    record.frame = values[0].frame;
    record.antiAlias = antiAlias;
    record.mode = mode;
    return checked(std::move(record));
}

ShapeResult polygon(const ForeignObject& object, SelectionModeOption mode, bool antiAlias)
{
    const ForeignObject* points = object.object("Pts ");
    if (!points) return ForeignMappingReasons::missingValue("Pts ");
    const ForeignValue* h = (*points)["Hrzn"];
    const ForeignValue* v = (*points)["Vrtc"];
    if (!h || !v || h->kind() != ForeignValue::Kind::measures || v->kind() != ForeignValue::Kind::measures)
        return reasonPolygonPoints();
    const std::vector<double>* xs = h->measuresValues();
    const std::vector<double>* ys = v->measuresValues();
    if (!xs || !ys || xs->size() != ys->size() || xs->size() < 3 || !(h->measuresUnit() == v->measuresUnit()))
        return reasonPolygonPoints();
    const ForeignUnit& unit = h->measuresUnit();
    const auto frame = unitFrame(unit);
    if (!frame) return ForeignMappingReasons::unknownUnit(unit);
    RecordedShapeSelection record;
    record.shape = RecordedShapeSelection::Shape::polygon;
    for (std::size_t i = 0; i < xs->size(); ++i)
        record.points.push_back({converted((*xs)[i], unit, frame->second), converted((*ys)[i], unit, frame->second)});
    record.frame = frame->first;
    record.antiAlias = antiAlias;
    record.mode = mode;
    return checked(std::move(record));
}

std::optional<RecordedSelectionOffset> offset(const ForeignObject& object)
{
    const std::optional<Number> dx = number(object["Hrzn"]);
    const std::optional<Number> dy = number(object["Vrtc"]);
    if (!dx || !dy || dx->frame != dy->frame) return std::nullopt;
    return RecordedSelectionOffset{dx->value, dy->value, dx->frame};
}

std::string reasonPolygonPoints()
{
    return SelectionStrings::s("selection.foreign.reason.polygonPoints",
                               "The polygon’s corner points are missing or do not pair up (one list of horizontal "
                               "and one of vertical values, same length) – half a polygon is a different selection.");
}

std::string reasonMixedUnits()
{
    return SelectionStrings::s("selection.foreign.reason.mixedUnits",
                               "The coordinates of this shape use two different units. Mixing them would place the "
                               "selection somewhere nobody chose.");
}

std::string reasonEmptyShape()
{
    return SelectionStrings::s("selection.foreign.reason.emptyShape",
                               "The recorded shape has no width or height – that is no selection.");
}

std::string reasonGeometry(const std::string& classCode)
{
    return SelectionStrings::s("selection.foreign.reason.geometry",
                               "The step sets a selection from fixed coordinates (%@). There is no recordable "
                               "command for that yet.",
                               {FormatArg(trimmedClass(classCode))});
}

} // namespace tavrin::selection::SelectionShapeImport
