#include "Core/Color/ColorDifference.h"

#include <cmath>
#include <numbers>

namespace tavrin::core::ColorDifference {

const ColorSpace& xyzSpace()
{
    static const ColorSpace space = ColorSpace::named(ColorSpace::Name::genericXYZ);
    return space;
}

const Triple& pcsWhite()
{
    static const Triple white = [] {
        SpaceColor one{ColorSpace::named(ColorSpace::Name::extendedSRGB), {1, 1, 1}, 1};
        return xyz(one).value_or(Triple{0.9642, 1.0, 0.8249});
    }();
    return white;
}

std::optional<Triple> xyz(const SpaceColor& color)
{
    auto converted = color.matched(xyzSpace());
    if (!converted || converted->components.size() < 3) return std::nullopt;
    return Triple{converted->components[0], converted->components[1], converted->components[2]};
}

std::optional<Triple> xyz(const std::vector<double>& components, const ColorSpace& space)
{
    auto color = SpaceColor::make(space, components, 1.0);
    if (!color) return std::nullopt;
    return xyz(*color);
}

Triple lab(const Triple& v, const Triple& white)
{
    constexpr double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    auto f = [](double t) { return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0; };
    double fx = f(v[0] / white[0]), fy = f(v[1] / white[1]), fz = f(v[2] / white[2]);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

std::optional<Triple> lab(const SpaceColor& color)
{
    auto v = xyz(color);
    if (!v) return std::nullopt;
    return lab(*v, pcsWhite());
}

std::optional<Triple> lab(const std::vector<double>& components, const ColorSpace& space)
{
    auto v = xyz(components, space);
    if (!v) return std::nullopt;
    return lab(*v, pcsWhite());
}

double deltaE76(const Triple& p, const Triple& q)
{
    double dl = p[0] - q[0], da = p[1] - q[1], db = p[2] - q[2];
    return std::sqrt(dl * dl + da * da + db * db);
}

double deltaE2000(const Triple& lab1, const Triple& lab2)
{
    constexpr double pi = std::numbers::pi;
    constexpr double pow25_7 = 6103515625.0;
    auto rad = [](double deg) { return deg * pi / 180.0; };
    auto deg = [](double r) { return r * 180.0 / pi; };

    const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
    const double L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];

    double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
    double Cbar7 = std::pow((C1 + C2) / 2.0, 7.0);
    double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + pow25_7)));

    double a1p = (1.0 + G) * a1, a2p = (1.0 + G) * a2;
    double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    auto hue = [&](double b, double ap) {
        if (b == 0 && ap == 0) return 0.0;
        double h = deg(std::atan2(b, ap));
        return h < 0 ? h + 360.0 : h;
    };
    double h1p = hue(b1, a1p), h2p = hue(b2, a2p);

    double dLp = L2 - L1, dCp = C2p - C1p;
    double dhp = 0, Hbarp = h1p + h2p;
    if (C1p * C2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180) dhp -= 360;
        else if (dhp < -180) dhp += 360;
        if (std::fabs(h1p - h2p) <= 180) Hbarp = (h1p + h2p) / 2.0;
        else if (h1p + h2p < 360) Hbarp = (h1p + h2p + 360.0) / 2.0;
        else Hbarp = (h1p + h2p - 360.0) / 2.0;
    }
    double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2.0));

    double Lbarp = (L1 + L2) / 2.0, Cbarp = (C1p + C2p) / 2.0;
    double T = 1.0 - 0.17 * std::cos(rad(Hbarp - 30.0)) + 0.24 * std::cos(rad(2.0 * Hbarp))
               + 0.32 * std::cos(rad(3.0 * Hbarp + 6.0)) - 0.20 * std::cos(rad(4.0 * Hbarp - 63.0));
    double dTheta = 30.0 * std::exp(-std::pow((Hbarp - 275.0) / 25.0, 2.0));
    double Cbarp7 = std::pow(Cbarp, 7.0);
    double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + pow25_7));
    double l50 = (Lbarp - 50.0) * (Lbarp - 50.0);
    double SL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    double SC = 1.0 + 0.045 * Cbarp;
    double SH = 1.0 + 0.015 * Cbarp * T;
    double RT = -std::sin(rad(2.0 * dTheta)) * RC;

    double l = dLp / SL, c = dCp / SC, h = dHp / SH;
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

std::optional<double> deltaE2000(const SpaceColor& c1, const SpaceColor& c2)
{
    auto l1 = lab(c1), l2 = lab(c2);
    if (!l1 || !l2) return std::nullopt;
    return deltaE2000(*l1, *l2);
}

} // namespace tavrin::core::ColorDifference
