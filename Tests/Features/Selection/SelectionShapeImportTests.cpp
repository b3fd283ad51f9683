// Reading shapes and offsets from imported Photoshop descriptors: units,
// refusals with their reasons, and where the shapes land on a canvas.
#include "Features/Selection/Model/SelectionShapeImport.h"

#include "Core/Actions/ForeignStepTranslation.h"
#include "Core/Extensibility/ForeignDescriptor.h"
#include "Core/Model/CanvasInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavrin::selection {
namespace {

using core::ForeignObject;
using core::ForeignUnit;
using core::ForeignValue;
namespace Import = SelectionShapeImport;

ForeignValue measureOf(const char* unit, double v) { return ForeignValue::measure({ForeignUnit(unit), v}); }

ForeignObject boxOf(const char* cls, const char* units[4], const double values[4])
{
    const char* keys[4] = {"Left", "Top ", "Rght", "Btom"};
    std::vector<std::pair<std::string, ForeignValue>> entries;
    for (int i = 0; i < 4; ++i)
        if (units[i]) entries.emplace_back(keys[i], measureOf(units[i], values[i]));
    return ForeignObject(cls, std::move(entries));
}

TEST(SelectionShapeImport, NumbersTakeTheirFrameFromTheUnit)
{
    struct Case {
        const char* unit;
        double value;
        std::optional<Import::Number> expected;
    };
    const Case cases[] = {
        {"#Pxl", 12, Import::Number{12, RecordedLengthFrame::pixels}},
        {"#Prc", 50, Import::Number{0.5, RecordedLengthFrame::fraction}},
        {"#Pnt", 9, Import::Number{9, RecordedLengthFrame::points}},
        {"#Rlt", 9, Import::Number{9, RecordedLengthFrame::points}},
        {"#Mlm", 25.4, Import::Number{72, RecordedLengthFrame::points}},
        {"#Cmt", 2.54, Import::Number{72, RecordedLengthFrame::points}},
        {"#Inc", 2, Import::Number{144, RecordedLengthFrame::points}},
        {"#Ang", 30, std::nullopt},
        {"#Rsl", 300, std::nullopt},
        {"#Nne", 1, std::nullopt},
        {"#Xyz", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const ForeignValue v = measureOf(c.unit, c.value);
        EXPECT_EQ(Import::number(&v), c.expected) << c.unit;
    }
    const ForeignValue plain = ForeignValue::number(3);
    EXPECT_FALSE(Import::number(&plain));
    EXPECT_FALSE(Import::number(nullptr));
    const ForeignValue infinite = measureOf("#Pxl", std::numeric_limits<double>::infinity());
    EXPECT_TRUE(Import::number(&infinite)); // refused later, when placed
}

TEST(SelectionShapeImport, RectanglesAndEllipsesLandOnTheCanvas)
{
    struct Case {
        const char* cls;
        const char* unit;
        double values[4];
        RecordedLengthFrame frame;
        core::CanvasInfo canvas;
        QRectF box;
    };
    const Case cases[] = {
        {"Rctn", "#Pxl", {10, 20, 110, 70}, RecordedLengthFrame::pixels, core::CanvasInfo({50, 50}, {}, 72),
         QRectF(10, 20, 100, 50)},
        {"Rctn", "#Prc", {10, 20, 110, 70}, RecordedLengthFrame::fraction, core::CanvasInfo({2000, 1000}, {}, 72),
         QRectF(200, 200, 2000, 500)},
        {"Elps", "#Inc", {1, 1, 2, 3}, RecordedLengthFrame::points, core::CanvasInfo({1000, 1000}, {}, 300),
         QRectF(300, 300, 300, 600)},
        {" Rctn ", "#Pxl", {110, 70, 10, 20}, RecordedLengthFrame::pixels, core::CanvasInfo({50, 50}, {}, 72),
         QRectF(10, 20, 100, 50)},
    };
    for (const Case& c : cases) {
        const char* units[4] = {c.unit, c.unit, c.unit, c.unit};
        const Import::ShapeResult result =
            Import::shape(boxOf(c.cls, units, c.values), SelectionModeOption::add, false);
        ASSERT_TRUE(std::holds_alternative<RecordedShapeSelection>(result)) << c.cls << " " << c.unit;
        const auto& record = std::get<RecordedShapeSelection>(result);
        EXPECT_EQ(record.frame, c.frame);
        EXPECT_EQ(record.mode, SelectionModeOption::add);
        EXPECT_FALSE(record.antiAlias);
        const std::optional<QPainterPath> path = record.path(c.canvas);
        ASSERT_TRUE(path);
        const QRectF box = path->boundingRect();
        EXPECT_NEAR(box.left(), c.box.left(), 1e-9) << c.unit;
        EXPECT_NEAR(box.top(), c.box.top(), 1e-9) << c.unit;
        EXPECT_NEAR(box.right(), c.box.right(), 1e-9) << c.unit;
        EXPECT_NEAR(box.bottom(), c.box.bottom(), 1e-9) << c.unit;
    }
}

TEST(SelectionShapeImport, ShapesThatCannotBeReadGiveTheirReason)
{
    const double box[4] = {10, 20, 110, 70};
    const double flat[4] = {10, 20, 10, 70};
    const char* pixels[4] = {"#Pxl", "#Pxl", "#Pxl", "#Pxl"};
    const char* mixed[4] = {"#Pxl", "#Pnt", "#Pxl", "#Pxl"};
    const char* noBottom[4] = {"#Pxl", "#Pxl", "#Pxl", nullptr};
    const char* angleLeft[4] = {"#Ang", "#Pxl", "#Pxl", "#Pxl"};
    struct Case {
        ForeignObject object;
        std::string reason;
    };
    const Case cases[] = {
        {boxOf("Rctn", pixels, flat), Import::reasonEmptyShape()},
        {boxOf("Rctn", mixed, box), Import::reasonMixedUnits()},
        {boxOf("Rctn", noBottom, box), core::ForeignMappingReasons::missingValue("Btom")},
        {boxOf("Elps", angleLeft, box), core::ForeignMappingReasons::missingValue("Left")},
        {boxOf(" Sngr ", pixels, box), Import::reasonGeometry("Sngr")},
    };
    for (const Case& c : cases) {
        const Import::ShapeResult result = Import::shape(c.object, SelectionModeOption::newSelection, true);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.reason;
        EXPECT_EQ(std::get<std::string>(result), c.reason);
    }
    EXPECT_NE(Import::reasonGeometry("Sngr").find("(Sngr)"), std::string::npos);
}

ForeignObject polygonOf(ForeignValue h, ForeignValue v)
{
    return ForeignObject("Plgn", {{"Pts ", ForeignValue::object(ForeignObject("Pnts", {{"Hrzn", h}, {"Vrtc", v}}))}});
}

ForeignValue listOf(const char* unit, std::vector<double> values)
{
    return ForeignValue::measures(ForeignUnit(unit), std::move(values));
}

TEST(SelectionShapeImport, Polygons)
{
    const Import::ShapeResult ok =
        Import::shape(polygonOf(listOf("#Prc", {10, 50, 90}), listOf("#Prc", {10, 90, 10})),
                      SelectionModeOption::intersect, true);
    ASSERT_TRUE(std::holds_alternative<RecordedShapeSelection>(ok));
    const auto& record = std::get<RecordedShapeSelection>(ok);
    EXPECT_EQ(record.shape, RecordedShapeSelection::Shape::polygon);
    EXPECT_EQ(record.frame, RecordedLengthFrame::fraction);
    EXPECT_EQ(record.points.size(), 3u);
    EXPECT_DOUBLE_EQ(record.points[1].x, 0.5);

    struct Case {
        ForeignObject object;
        std::string reason;
    };
    const Case cases[] = {
        {polygonOf(listOf("#Pxl", {1, 2}), listOf("#Pxl", {1, 2})), Import::reasonPolygonPoints()},
        {polygonOf(listOf("#Pxl", {1, 2, 3}), listOf("#Pxl", {1, 2, 3, 4})), Import::reasonPolygonPoints()},
        {polygonOf(listOf("#Pxl", {1, 2, 3}), listOf("#Prc", {1, 2, 3})), Import::reasonPolygonPoints()},
        {polygonOf(measureOf("#Pxl", 1), listOf("#Pxl", {1, 2, 3})), Import::reasonPolygonPoints()},
        {polygonOf(listOf("#Pxl", {1, 5, 9}), listOf("#Pxl", {4, 4, 4})), Import::reasonEmptyShape()},
        {polygonOf(listOf("#Ang", {1, 5, 9}), listOf("#Ang", {1, 4, 1})),
         core::ForeignMappingReasons::unknownUnit(ForeignUnit("#Ang"))},
        {ForeignObject("Plgn", {}), core::ForeignMappingReasons::missingValue("Pts ")},
    };
    for (const Case& c : cases) {
        const Import::ShapeResult result = Import::shape(c.object, SelectionModeOption::newSelection, true);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.reason;
        EXPECT_EQ(std::get<std::string>(result), c.reason);
    }
}

TEST(SelectionShapeImport, OffsetsNeedTwoNumbersInOneFrame)
{
    struct Case {
        std::vector<std::pair<std::string, ForeignValue>> entries;
        std::optional<RecordedSelectionOffset> expected;
    };
    const Case cases[] = {
        {{{"Hrzn", measureOf("#Pxl", 12.5)}, {"Vrtc", measureOf("#Pxl", -3.5)}},
         RecordedSelectionOffset{12.5, -3.5, RecordedLengthFrame::pixels}},
        {{{"Hrzn", measureOf("#Prc", 50)}, {"Vrtc", measureOf("#Prc", 25)}},
         RecordedSelectionOffset{0.5, 0.25, RecordedLengthFrame::fraction}},
        {{{"Hrzn", measureOf("#Pxl", 1)}, {"Vrtc", measureOf("#Prc", 25)}}, std::nullopt},
        {{{"Vrtc", measureOf("#Pxl", 1)}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Import::offset(ForeignObject("Ofst", c.entries)), c.expected);
    // Placed on a canvas: 0.5 and 0.25 of 801 × 400 are 401 and 100.
    const auto placed = RecordedSelectionOffset{0.5, 0.25, RecordedLengthFrame::fraction}.pixels(
        core::CanvasInfo({801, 400}, {}, 72));
    EXPECT_EQ(placed, (std::pair<std::int64_t, std::int64_t>(401, 100)));
}

} // namespace
} // namespace tavrin::selection
