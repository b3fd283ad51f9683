#include "Features/Text/Engine/TextLayoutEngine.h"

#include "Features/Text/Engine/FontCatalog.h"

#include <QColor>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavrin::text::TextLayoutEngine {

namespace {

constexpr double pointContainerExtent = 10'000'000;

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

/// The text with every line break as Qt's line separator ("\r\n" counts once).
QString layoutText(const std::string& utf8)
{
    const QString in = QString::fromStdString(utf8);
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r' && i + 1 < in.size() && in[i + 1] == u'\n') continue;
        out.append(isBreak(in[i]) ? QChar(QChar::LineSeparator) : in[i]);
    }
    return out;
}

/// One laid-out text at a whole reference pixel size; `scale` turns its
/// units into layer units.
struct Lines {
    std::unique_ptr<QTextLayout> layout;
    double scale = 1;
    double lineHeight = 0;  // layer units
    double baseline = 0;    // within a line, layer units
    std::vector<double> widths;  // natural widths, layer units
    double usedWidth = 0;
};

double referencePixelSize(double size)
{
    // Whole sizes are laid out as they are; others at a size where Qt's
    // rounding does not show.
    return size == std::round(size) ? size : 1000.0;
}

Lines layOut(const TextLayerModel& m, const QString& text, const PlatformFont& font, std::optional<double> wrapWidth)
{
    Lines lines;
    const double reference = referencePixelSize(m.size);
    lines.scale = m.size / reference;
    QFont f = font.font;
    f.setPixelSize(int(reference));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    if (m.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, m.tracking / 1000.0 * reference);
    lines.layout = std::make_unique<QTextLayout>(text, f);
    QTextOption option;
    option.setWrapMode(wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setUseDesignMetrics(true);
    lines.layout->setTextOption(option);
    lines.lineHeight = m.lineHeight();
    const QRawFont raw = QRawFont::fromFont(f);
    const double descent = (raw.isValid() ? raw.descent() : QFontMetricsF(f).descent()) * lines.scale;
    lines.baseline = lines.lineHeight - descent;
    const double lineWidth = wrapWidth ? *wrapWidth / lines.scale : pointContainerExtent;
    const double refHeight = lines.lineHeight / lines.scale;
    lines.layout->beginLayout();
    int index = 0;
    for (QTextLine line = lines.layout->createLine(); line.isValid(); line = lines.layout->createLine(), ++index) {
        line.setLineWidth(lineWidth);
        const double width = line.naturalTextWidth() * lines.scale;
        lines.widths.push_back(width);
        lines.usedWidth = std::max(lines.usedWidth, width);
        // Baseline at the same depth in every line, whatever the glyphs.
        line.setPosition(QPointF(0, index * refHeight + lines.baseline / lines.scale - line.ascent()));
    }
    lines.layout->endLayout();
    return lines;
}

double alignmentFactor(TextLayerModel::Alignment a)
{
    switch (a) {
    case TextLayerModel::Alignment::left: return 0;
    case TextLayerModel::Alignment::center: return 0.5;
    case TextLayerModel::Alignment::right: return 1;
    }
    return 0;
}

bool hasInk(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    return std::any_of(s.begin(), s.end(), [](QChar c) { return !c.isSpace() && !isBreak(c); });
}

} // namespace

TextGeometry geometry(const TextLayerModel& m, const PlatformFont& font, bool usesSubstitute, bool measureOverflow)
{
    TextGeometry g;
    g.usesSubstituteFont = usesSubstitute;
    if (m.kind == TextLayerModel::Kind::paragraph) {
        const double w = std::max(m.boxWidth.value_or(1), 1.0);
        const double h = std::max(m.boxHeight.value_or(1), 1.0);
        if (measureOverflow) {
            const Lines lines = layOut(m, layoutText(m.text), font, w);
            const int fitting = int(std::floor(h / lines.lineHeight + 1e-9));
            g.overflow = lines.layout->lineCount() > fitting && !m.text.empty();
        }
        g.box = {0, 0, w, h};
        g.containerSize = {w, h};
        return g;
    }
    const Lines lines = layOut(m, layoutText(m.text), font, std::nullopt);
    const double bottom = std::max(1, lines.layout->lineCount()) * lines.lineHeight;
    const double height = std::max(std::ceil(bottom - 1e-9), lines.lineHeight);
    const double boxWidth = std::ceil(std::max(0.0, lines.usedWidth) - 1e-9) + 1;
    const double factor = alignmentFactor(m.alignment);
    g.box = {-boxWidth * factor, -lines.baseline, boxWidth, height};
    g.containerSize = {boxWidth, pointContainerExtent};
    return g;
}

TextGeometry geometry(const TextLayerModel& model, bool measureOverflow)
{
    const FontCatalog::Resolved font = FontCatalog::resolve(model.font, model.size);
    return geometry(model, font.font, font.isSubstitute, measureOverflow);
}

core::RectF inkBounds(const TextLayerModel& m)
{
    if (!hasInk(m.text)) return core::RectF::null();
    const TextGeometry g = geometry(m, false);
    const double margin = m.size * 1.25 + m.size * std::abs(m.tracking) / 1000 + 2;
    return m.transform.affine().apply(g.box.insetBy(-margin, -margin));
}

std::array<core::PointF, 4> boxCorners(const TextLayerModel& m, const TextGeometry* given)
{
    const TextGeometry g = given ? *given : geometry(m, true);
    const core::AffineTransform t = m.transform.affine();
    const core::RectF b = g.box;
    return {t.apply(core::PointF{b.minX(), b.minY()}), t.apply(core::PointF{b.maxX(), b.minY()}),
            t.apply(core::PointF{b.maxX(), b.maxY()}), t.apply(core::PointF{b.minX(), b.maxY()})};
}

namespace {

/// The laid-out lines of a model as drawn, with the box they sit in.
struct PlacedLines {
    Lines lines;
    TextGeometry geometry;
};

PlacedLines placedLines(const TextLayerModel& m)
{
    const FontCatalog::Resolved font = FontCatalog::resolve(m.font, m.size);
    const TextGeometry g = geometry(m, font.font, font.isSubstitute, false);
    const bool paragraph = m.kind == TextLayerModel::Kind::paragraph;
    return {layOut(m, layoutText(m.text), font.font, paragraph ? std::optional(g.box.width) : std::nullopt), g};
}

double lineOffset(const TextLayerModel& m, const PlacedLines& p, int line)
{
    return alignmentFactor(m.alignment) * (p.geometry.box.width - p.lines.widths[std::size_t(line)]);
}

} // namespace

std::vector<Caret> carets(const TextLayerModel& m)
{
    const PlacedLines p = placedLines(m);
    const QTextLayout& layout = *p.lines.layout;
    const int count = layout.lineCount();
    const double h = p.lines.lineHeight;
    const int length = int(layout.text().size());
    std::vector<Caret> out;
    out.reserve(std::size_t(length) + 1);
    if (count == 0) {
        const double x = p.geometry.box.x + alignmentFactor(m.alignment) * p.geometry.box.width;
        out.assign(std::size_t(length) + 1, Caret{{x, p.geometry.box.y}, h});
        return out;
    }
    int lineIndex = 0;
    for (int index = 0; index <= length; ++index) {
        while (lineIndex < count - 1) {
            const QTextLine line = layout.lineAt(lineIndex);
            if (index < line.textStart() + line.textLength()) break;
            ++lineIndex;
        }
        const QTextLine line = layout.lineAt(lineIndex);
        const double x = line.cursorToX(index) * p.lines.scale + lineOffset(m, p, lineIndex);
        out.push_back({{p.geometry.box.x + x, p.geometry.box.y + lineIndex * h}, h});
    }
    return out;
}

Caret caret(const TextLayerModel& m, int index)
{
    const std::vector<Caret> all = carets(m);
    return all[std::size_t(std::clamp(index, 0, int(all.size()) - 1))];
}

int index(const TextLayerModel& m, core::PointF point)
{
    const PlacedLines p = placedLines(m);
    const QTextLayout& layout = *p.lines.layout;
    const int count = layout.lineCount();
    if (count == 0) return 0;
    const int lineIndex =
        std::clamp(int(std::floor((point.y - p.geometry.box.y) / p.lines.lineHeight)), 0, count - 1);
    const QTextLine line = layout.lineAt(lineIndex);
    const double x = (point.x - p.geometry.box.x - lineOffset(m, p, lineIndex)) / p.lines.scale;
    int at = line.xToCursor(x);
    // The end of a wrapped or broken line is the start of the next one; stay before its break.
    const int end = line.textStart() + line.textLength();
    if (lineIndex < count - 1 && at >= end) at = end - 1;
    return std::clamp(at, 0, int(layout.text().size()));
}

void draw(const TextLayerModel& m, QPainter& painter, const QColorSpace&)
{
    if (m.text.empty()) return;
    const FontCatalog::Resolved font = FontCatalog::resolve(m.font, m.size);
    const TextGeometry g = geometry(m, font.font, font.isSubstitute, false);
    const bool paragraph = m.kind == TextLayerModel::Kind::paragraph;
    PlatformFont drawn = font.font;
    // Font smoothing stays off; anti-aliasing follows the model.
    drawn.font.setStyleStrategy(m.antiAlias ? QFont::NoSubpixelAntialias : QFont::NoAntialias);
    const Lines lines = layOut(m, layoutText(m.text), drawn, paragraph ? std::optional(g.box.width) : std::nullopt);
    const int fitting =
        paragraph ? int(std::floor(g.box.height / lines.lineHeight + 1e-9)) : lines.layout->lineCount();
    // The document's colour values are drawn as they are, in the canvas's space.
    const core::RGBAColor c = m.color;
    const bool finite = std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
    const QColor color = finite ? QColor::fromRgbF(c.r, c.g, c.b, std::clamp(c.a, 0.f, 1.f)) : QColor(Qt::black);
    painter.save();
    painter.setTransform(QTransform(m.transform.a, m.transform.b, m.transform.c, m.transform.d, m.transform.tx,
                                    m.transform.ty),
                         true);
    painter.setRenderHint(QPainter::Antialiasing, m.antiAlias);
    painter.setRenderHint(QPainter::TextAntialiasing, m.antiAlias);
    painter.translate(g.box.x, g.box.y);
    painter.scale(lines.scale, lines.scale);
    painter.setPen(color);
    const double factor = alignmentFactor(m.alignment);
    const double available = g.box.width;
    for (int i = 0; i < std::min(fitting, lines.layout->lineCount()); ++i) {
        const QTextLine line = lines.layout->lineAt(i);
        const double offset = factor * (available - lines.widths[std::size_t(i)]) / lines.scale;
        for (const QGlyphRun& run : line.glyphRuns()) painter.drawGlyphRun(QPointF(offset, 0), run);
    }
    painter.restore();
}

} // namespace tavrin::text::TextLayoutEngine
