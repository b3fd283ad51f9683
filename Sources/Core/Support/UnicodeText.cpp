#include "Core/Support/UnicodeText.h"

#include <QString>

#include <algorithm>
#include <functional>

namespace tavrin::core {

namespace {
bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

std::string canonicalComposition(std::string_view text)
{
    if (isASCII(text))
        return std::string(text);
    const QByteArray bytes =
        QString::fromUtf8(text.data(), qsizetype(text.size())).normalized(QString::NormalizationForm_C).toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    if (isASCII(a) && isASCII(b))
        return false;
    return canonicalComposition(a) == canonicalComposition(b);
}

std::size_t canonicalHash(std::string_view text)
{
    return std::hash<std::string>{}(canonicalComposition(text));
}

} // namespace tavrin::core
