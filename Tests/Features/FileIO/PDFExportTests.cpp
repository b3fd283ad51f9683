#include "Features/FileIO/Export/ExportOptions.h"
#include "Features/FileIO/Export/PDFExport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

using namespace tavrin;
using namespace tavrin::fileio;

namespace {

std::string pdfFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// The four numbers of a box entry ("/MediaBox [0 0 720 480]"), empty when absent.
std::vector<double> pdfBoxOf(const std::string& text, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("/" + key + " \\[([-0-9. ]+)\\]"))) return {};
    std::vector<double> numbers;
    std::istringstream in(m[1].str());
    for (double v; in >> v;) numbers.push_back(v);
    return numbers;
}

QImage pdfSample()
{
    QImage image(30, 20, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::blue);
    return image;
}

} // namespace

TEST(PDFExport, PageBoxesFollowCanvasResolutionAndMargin)
{
    QTemporaryDir dir;
    const std::filesystem::path url = dir.path().toStdString() + "/poster.pdf";
    PDFExport::write(pdfSample(), {}, {3000, 2000}, 300, 0, false, url);
    std::string text = pdfFileText(url);
    EXPECT_EQ(pdfBoxOf(text, "MediaBox"), (std::vector<double>{0, 0, 720, 480}));
    EXPECT_TRUE(pdfBoxOf(text, "TrimBox").empty());
    EXPECT_NE(text.find("/Title (poster)"), std::string::npos);
    EXPECT_NE(text.find("/Creator (Tavrin)"), std::string::npos);

    PDFExport::write(pdfSample(), {}, {3000, 2000}, 300, 10, true, url);
    text = pdfFileText(url);
    const auto media = pdfBoxOf(text, "MediaBox");
    ASSERT_EQ(media.size(), 4u);
    EXPECT_NEAR(media[2], 776.69, 0.01);
    EXPECT_NEAR(media[3], 536.69, 0.01);
    const auto trim = pdfBoxOf(text, "TrimBox");
    ASSERT_EQ(trim.size(), 4u);
    EXPECT_NEAR(trim[0], 28.35, 0.01);
    EXPECT_NEAR(trim[2] - trim[0], 720, 0.001);
    EXPECT_NEAR(trim[3] - trim[1], 480, 0.001);
    EXPECT_EQ(pdfBoxOf(text, "CropBox"), media);

    // A resolution of 0 counts as 72: one pixel per point.
    PDFExport::write(pdfSample(), {}, {30, 20}, 0, 0, false, url);
    EXPECT_EQ(pdfBoxOf(pdfFileText(url), "MediaBox"), (std::vector<double>{0, 0, 30, 20}));
    EXPECT_THROW(PDFExport::write(pdfSample(), {}, {0, 20}, 72, 0, false, url), ExportError);
}

TEST(PDFExport, CropMarksAreAsLongAsTheMarginAllows)
{
    // 4 mm: marks of 4 mm from the page edge to the trim corner.
    const double m4 = 4 * 2.834645669291339;
    const std::string four = PDFExport::cropMarks({m4, m4, 100, 50}, m4);
    EXPECT_NE(four.find("0 " + std::string("11.3386") + " m 11.3386 11.3386 l"), std::string::npos) << four;
    EXPECT_EQ(std::count(four.begin(), four.end(), 'm') - 0, 8);
    // 10 mm: 5 mm marks ending at the page edge, 5 mm from the trim corner.
    const double m10 = 10 * 2.834645669291339;
    const std::string ten = PDFExport::cropMarks({m10, m10, 100, 50}, m10);
    EXPECT_NE(ten.find("0 28.3465 m 14.1732 28.3465 l"), std::string::npos) << ten;

    // 2 mm with marks asked for draws none.
    QTemporaryDir dir;
    const std::filesystem::path url = dir.path().toStdString() + "/m.pdf";
    PDFExport::write(pdfSample(), {}, {30, 20}, 72, 2, true, url);
    EXPECT_EQ(pdfFileText(url).find(" 0.25 w"), std::string::npos);
    PDFExport::write(pdfSample(), {}, {30, 20}, 72, 4, true, url);
    EXPECT_NE(pdfFileText(url).find(" 0.25 w"), std::string::npos);
}
