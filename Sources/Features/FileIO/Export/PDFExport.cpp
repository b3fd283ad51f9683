#include "Features/FileIO/Export/PDFExport.h"

#include "Features/FileIO/Export/ExportOptions.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavrin::fileio::PDFExport {

namespace {

constexpr double pointsPerMM = 2.834645669291339;

std::string pdfNumber(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s(buffer);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string pdfBox(double x, double y, double w, double h)
{
    return "[" + pdfNumber(x) + " " + pdfNumber(y) + " " + pdfNumber(x + w) + " " + pdfNumber(y + h) + "]";
}

/// A PDF text string: ASCII as a literal, anything else as UTF-16BE with a byte order mark.
std::string pdfText(const std::string& text)
{
    bool ascii = true;
    for (unsigned char c : text) ascii &= c >= 32 && c < 127;
    if (ascii) {
        std::string out = "(";
        for (char c : text) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ")";
    }
    const QString q = QString::fromStdString(text);
    std::string out = "<FEFF";
    char hex[8];
    for (QChar ch : q) {
        std::snprintf(hex, sizeof hex, "%04X", unsigned(ch.unicode()));
        out += hex;
    }
    return out + ">";
}

std::string deflated(const std::vector<std::uint8_t>& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), uLong(data.size()), 6) != Z_OK)
        throw std::runtime_error("deflate");
    out.resize(size);
    return out;
}

} // namespace

std::string cropMarks(const core::RectF& trim, double margin)
{
    const double length = std::min(margin, 5 * pointsPerMM);
    const double inner = margin - length;
    std::string ops = "q 0 G 0.25 w\n";
    const double xs[2] = {trim.x, trim.x + trim.width};
    const double ys[2] = {trim.y, trim.y + trim.height};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double x = xs[i], y = ys[j];
            const double h = i == 0 ? -1 : 1, v = j == 0 ? -1 : 1;
            ops += pdfNumber(x + margin * h) + " " + pdfNumber(y) + " m " + pdfNumber(x + inner * h) + " " +
                   pdfNumber(y) + " l\n";
            ops += pdfNumber(x) + " " + pdfNumber(y + margin * v) + " m " + pdfNumber(x) + " " +
                   pdfNumber(y + inner * v) + " l\n";
        }
    return ops + "S Q\n";
}

void write(const QImage& source, const std::vector<std::uint8_t>& icc, core::PixelSize canvas, double dpi,
           double marginMM, bool withMarks, const std::filesystem::path& url)
{
    const double resolution = (dpi > 0 && std::isfinite(dpi)) ? dpi : 72;
    const double trimW = double(canvas.width) / resolution * 72, trimH = double(canvas.height) / resolution * 72;
    if (!(trimW > 0 && trimH > 0 && std::isfinite(trimW) && std::isfinite(trimH)))
        throw ExportError::invalidSize(canvas.width, canvas.height);
    const double margin = (std::isfinite(marginMM) && marginMM > 0) ? marginMM * pointsPerMM : 0;
    const double pageW = trimW + 2 * margin, pageH = trimH + 2 * margin;
    const std::string name = url.filename().string();

    // Colour and alpha planes of the image, straight (not premultiplied).
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const auto w = std::size_t(image.width()), h = std::size_t(image.height());
    std::vector<std::uint8_t> rgb(w * h * 3), alpha(w * h);
    bool translucent = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = image.constScanLine(int(y));
        for (std::size_t x = 0; x < w; ++x) {
            std::copy(row + x * 4, row + x * 4 + 3, &rgb[(y * w + x) * 3]);
            alpha[y * w + x] = row[x * 4 + 3];
            translucent |= row[x * 4 + 3] != 255;
        }
    }

    std::vector<std::string> objects; // bodies of objects 1 …
    const auto add = [&objects](std::string body) {
        objects.push_back(std::move(body));
        return objects.size();
    };
    const auto stream = [](const std::string& dict, const std::string& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string colorSpace = "/DeviceRGB";
    if (!icc.empty()) {
        const std::size_t iccObject = add(stream("/N 3 /Alternate /DeviceRGB /Filter /FlateDecode", deflated(icc)));
        colorSpace = "[/ICCBased " + std::to_string(iccObject) + " 0 R]";
    }
    std::string smask;
    if (translucent) {
        const std::size_t maskObject = add(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) +
                                                      " /Height " + std::to_string(h) +
                                                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                                  deflated(alpha)));
        smask = " /SMask " + std::to_string(maskObject) + " 0 R";
    }
    const std::size_t imageObject =
        add(stream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                       " /ColorSpace " + colorSpace + " /BitsPerComponent 8 /Filter /FlateDecode" + smask,
                   deflated(rgb)));
    std::string content = "q " + pdfNumber(trimW) + " 0 0 " + pdfNumber(trimH) + " " + pdfNumber(margin) + " " +
                          pdfNumber(margin) + " cm /Im0 Do Q\n";
    if (withMarks && margin >= 3 * pointsPerMM) content += cropMarks({margin, margin, trimW, trimH}, margin);
    const std::size_t contentObject = add(stream("", content));
    const std::size_t pagesObject = objects.size() + 2;
    std::string page = "<< /Type /Page /Parent " + std::to_string(pagesObject) + " 0 R /MediaBox " +
                       pdfBox(0, 0, pageW, pageH);
    if (margin > 0) page += " /TrimBox " + pdfBox(margin, margin, trimW, trimH) + " /CropBox " + pdfBox(0, 0, pageW, pageH);
    page += " /Resources << /XObject << /Im0 " + std::to_string(imageObject) + " 0 R >> >> /Contents " +
            std::to_string(contentObject) + " 0 R >>";
    const std::size_t pageObject = add(page);
    add("<< /Type /Pages /Kids [" + std::to_string(pageObject) + " 0 R] /Count 1 >>");
    const std::size_t catalog = add("<< /Type /Catalog /Pages " + std::to_string(pagesObject) + " 0 R >>");
    const std::size_t info =
        add("<< /Title " + pdfText(url.stem().string()) + " /Creator (Tavrin) /Producer (Tavrin) >>");

    std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        file += entry;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(catalog) +
            " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    std::ofstream out(url, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    out.flush();
    if (!out) throw ExportError::writeFailed(name);
}

} // namespace tavrin::fileio::PDFExport
