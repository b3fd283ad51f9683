#include "Core/IO/QtColorSpace.h"

#include <QByteArray>

namespace tavrin::core {

QColorSpace qtColorSpace(const ColorProfile& profile)
{
    switch (profile.kind()) {
    case ColorProfile::Kind::sRGB: return QColorSpace(QColorSpace::SRgb);
    case ColorProfile::Kind::displayP3: return QColorSpace(QColorSpace::DisplayP3);
    case ColorProfile::Kind::icc: {
        const auto& data = profile.iccData();
        QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
        return space.isValid() ? space : QColorSpace(QColorSpace::SRgb);
    }
    }
    return QColorSpace(QColorSpace::SRgb);
}

} // namespace tavrin::core
