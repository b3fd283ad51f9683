#include "Core/Model/FrameMeasurement.h"

#include <QLocale>
#include <QString>

namespace tavrin::core::FrameMeasurement {

namespace {

std::string number(double value, int digits)
{
    // A default-made QLocale follows the current default, so a change of the
    // locale shows at once; it also brings the locale's grouping.
    const QLocale locale;
    QString text = locale.toString(value, 'f', digits);
    if (digits > 0) {
        const QString point = locale.decimalPoint();
        const qsizetype at = text.lastIndexOf(point);
        if (at >= 0) {
            qsizetype end = text.size();
            while (end > at + point.size() && text[end - 1] == QLatin1Char('0')) --end;
            if (end == at + point.size()) end = at;
            text.truncate(end);
        }
    }
    // Rounding a small negative value to zero digits must not show "-0".
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text.toStdString();
}

} // namespace

std::string sizeText(const FrameContent& content, const std::optional<CanvasInfo>& canvas, RulerUnit unit)
{
    const double dpi = canvas ? canvas->dpi : 72;
    const double width = double(content.rect.width);
    const double height = double(content.rect.height);
    const double extentX = canvas ? double(canvas->size.width) : width;
    const double extentY = canvas ? double(canvas->size.height) : height;
    const int digits = fractionDigits(unit);
    return CoreStrings::s("frame.a11y.size", "%@ × %@ %@",
                          {number(valueFromPixels(unit, width, dpi, extentX), digits),
                           number(valueFromPixels(unit, height, dpi, extentY), digits),
                           std::string(abbreviation(unit))});
}

std::string accessibilitySummary(const FrameContent& content, const std::optional<CanvasInfo>& canvas,
                                 RulerUnit unit)
{
    const std::string size = sizeText(content, canvas, unit);
    if (content.sourceName && content.isFilled())
        return CoreStrings::s("frame.a11y.filled", "Placeholder frame, %@, filled with %@",
                              {size, *content.sourceName});
    return CoreStrings::s("frame.a11y.empty", "Placeholder frame, %@, empty", {size});
}

} // namespace tavrin::core::FrameMeasurement
