// The example package's editors: one slider per type, bound to one field.
#include "UI/Widgets/ExampleEditors.h"

#include "Core/Examples/ExamplePackage.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tavrin;
using namespace tavrin::core;

namespace {

struct ExampleEditorCase {
    const char* id;
    double low, high;
    std::function<std::any()> binding;  // a binding of the type's record
    std::function<double()> field;      // the bound field as it is now
    std::function<bool()> othersUnchanged;
};

template <class P>
std::any exampleBindingTo(std::shared_ptr<P> record)
{
    return ParameterBinding<P>{[record] { return *record; }, [record](const P& value) { *record = value; }};
}

} // namespace

TEST(ExampleEditors, EachTypeGetsOneSliderOverItsFieldAndRange)
{
    auto blur = std::make_shared<ExampleGaussianBlurParameters>();
    auto exposure = std::make_shared<ExampleExposureParameters>();
    auto soft = std::make_shared<ExampleSpatialBlurParameters>();
    auto offset = std::make_shared<ExampleOffsetStyleParameters>();
    auto shadow = std::make_shared<ExampleDropShadowStyleParameters>();
    const std::vector<ExampleEditorCase> cases = {
        {"example.gaussianBlur", 0.1, 250, [&] { return exampleBindingTo(blur); }, [&] { return blur->radius; }, [] { return true; }},
        {"example.exposure", -5, 5, [&] { return exampleBindingTo(exposure); }, [&] { return exposure->ev; }, [] { return true; }},
        {"example.spatialBlur", 0, 50, [&] { return exampleBindingTo(soft); }, [&] { return soft->radius; }, [] { return true; }},
        {"example.style.offset", 0, 100, [&] { return exampleBindingTo(offset); }, [&] { return offset->offset; }, [] { return true; }},
        {"example.style.dropShadow", 0, 100, [&] { return exampleBindingTo(shadow); }, [&] { return shadow->sigma; },
         [&] { return shadow->offset == 0; }},
    };
    for (const ExampleEditorCase& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<QWidget> editor(ui::makeExampleEditor(c.id, c.binding()));
        auto* slider = qobject_cast<QSlider*>(editor.get());
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        slider->setValue(slider->maximum());
        EXPECT_DOUBLE_EQ(c.field(), c.high) << "every move writes the field";
        slider->setValue(slider->minimum());
        EXPECT_DOUBLE_EQ(c.field(), c.low);
        slider->setValue((slider->minimum() + slider->maximum()) / 2);
        EXPECT_NEAR(c.field(), (c.low + c.high) / 2, 1e-9);
        EXPECT_TRUE(c.othersUnchanged());
    }
    // The slider starts where the record stands.
    exposure->ev = 2.5;
    std::unique_ptr<QWidget> editor(ui::makeExampleEditor("example.exposure", exampleBindingTo(exposure)));
    auto* slider = qobject_cast<QSlider*>(editor.get());
    EXPECT_EQ(slider->value(), slider->minimum() + (slider->maximum() - slider->minimum()) * 3 / 4);

    EXPECT_EQ(ui::makeExampleEditor("example.unknown", exampleBindingTo(exposure)), nullptr);
    EXPECT_EQ(ui::makeExampleEditor("example.gaussianBlur", exampleBindingTo(exposure)), nullptr) << "another record";
}
