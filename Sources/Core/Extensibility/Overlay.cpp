#include "Core/Extensibility/Overlay.h"

namespace tavrin::core {

namespace {

OverlayStyle make(std::optional<OverlayStyle::Paint> stroke, std::optional<OverlayStyle::Paint> fill,
                  std::vector<double> dash, bool animated, bool evenOdd)
{
    OverlayStyle s;
    s.stroke = std::move(stroke);
    s.fill = std::move(fill);
    s.dash = std::move(dash);
    s.animatedDash = animated;
    s.evenOddFill = evenOdd;
    return s;
}

} // namespace

const OverlayStyle& OverlayStyle::outline()
{
    static const OverlayStyle s = make(Paint::contrasting(), std::nullopt, {}, false, false);
    return s;
}

const OverlayStyle& OverlayStyle::marchingAnts()
{
    static const OverlayStyle s = make(Paint::contrasting(), std::nullopt, {4, 4}, true, false);
    return s;
}

const OverlayStyle& OverlayStyle::handle()
{
    static const OverlayStyle s = make(Paint::contrasting(), Paint::color({1, 1, 1, 1}), {}, false, false);
    return s;
}

const OverlayStyle& OverlayStyle::brushCursor()
{
    static const OverlayStyle s = make(Paint::contrasting(), std::nullopt, {}, false, false);
    return s;
}

const OverlayStyle& OverlayStyle::cropShade()
{
    static const OverlayStyle s = make(std::nullopt, Paint::shade(0.6f), {}, false, true);
    return s;
}

} // namespace tavrin::core

std::size_t std::hash<tavrin::core::OverlayStyle>::operator()(const tavrin::core::OverlayStyle& s) const noexcept
{
    using Paint = tavrin::core::OverlayStyle::Paint;
    std::size_t h = 0;
    auto mix = [&h](std::size_t v) { h = h * 1000003u ^ v; };
    auto paint = [&](const std::optional<Paint>& p) {
        if (!p) return mix(0x5bd1e995u);  // absent: a marker no present paint gives
        mix(p->value.index() + 1);
        if (const auto* c = std::get_if<tavrin::core::RGBAColor>(&p->value)) {
            for (float f : {c->r, c->g, c->b, c->a}) mix(std::hash<float>()(f + 0.0f));
        } else if (const auto* shade = std::get_if<Paint::Shade>(&p->value)) {
            mix(std::hash<float>()(shade->opacity + 0.0f));
        }
    };
    paint(s.stroke);
    paint(s.fill);
    mix(std::hash<double>()(s.lineWidth + 0.0));
    mix(s.dash.size());
    for (double d : s.dash) mix(std::hash<double>()(d + 0.0));
    mix(s.animatedDash);
    mix(s.evenOddFill);
    return h;
}
