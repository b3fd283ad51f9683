#include "UI/Widgets/ExampleEditors.h"

#include "Core/Examples/ExamplePackage.h"

#include <QSlider>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tavrin::ui {
namespace {

using namespace tavrin::core;

// Slider positions per editor: fine enough for every range used here.
constexpr int kExampleSliderSteps = 10000;

/// A slider over [low, high] showing `read()` and calling `write(value)` on every move.
QWidget* exampleSlider(double low, double high, const std::function<double()>& read,
                const std::function<void(double)>& write, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, kExampleSliderSteps);
    const double current = read();
    const double fraction = std::isfinite(current) ? std::clamp((current - low) / (high - low), 0.0, 1.0) : 0.0;
    s->setValue(int(std::lround(fraction * kExampleSliderSteps)));
    QObject::connect(s, &QSlider::valueChanged, s, [low, high, write](int position) {
        write(low + (high - low) * double(position) / kExampleSliderSteps);
    });
    return s;
}

/// The slider for `field` of the record P behind `binding`; null for another record.
template <class P>
QWidget* exampleFieldSlider(const std::any& binding, double P::*field, double low, double high, QWidget* parent)
{
    const auto* typed = std::any_cast<ParameterBinding<P>>(&binding);
    if (!typed || !typed->get || !typed->set) return nullptr;
    const ParameterBinding<P> b = *typed;
    return exampleSlider(
        low, high, [b, field] { return b.get().*field; },
        [b, field](double value) {
            P record = b.get();
            record.*field = value;
            b.set(record);
        },
        parent);
}

} // namespace

QWidget* makeExampleEditor(const std::string& editorID, const std::any& binding, QWidget* parent)
{
    if (editorID == "example.gaussianBlur")
        return exampleFieldSlider(binding, &ExampleGaussianBlurParameters::radius, 0.1, 250, parent);
    if (editorID == "example.exposure")
        return exampleFieldSlider(binding, &ExampleExposureParameters::ev, -5, 5, parent);
    if (editorID == "example.spatialBlur")
        return exampleFieldSlider(binding, &ExampleSpatialBlurParameters::radius, 0, 50, parent);
    if (editorID == "example.style.offset")
        return exampleFieldSlider(binding, &ExampleOffsetStyleParameters::offset, 0, 100, parent);
    if (editorID == "example.style.dropShadow")
        // The shadow's offset has no control.
        return exampleFieldSlider(binding, &ExampleDropShadowStyleParameters::sigma, 0, 100, parent);
    return nullptr;
}

} // namespace tavrin::ui
