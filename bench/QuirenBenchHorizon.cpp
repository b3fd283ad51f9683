// Speed of horizon detection: the whole detector (grey conversion, the
// line-segment detector and the angle vote) on a tilted synthetic scene of
// the largest size it is handed, against OpenCV's line-segment detector
// alone on the same grey picture.
#include "Features/Transform/Operations/AutoStraighten.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace {

/// Sky over ground turned by 4°, with noise, a few trees and a fence.
QImage benchHorizonScene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(190, 210, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(4);
    painter.fillRect(QRectF(-2.0 * width, 0, 4.0 * width, 2.0 * height), QColor(70, 90, 55));
    for (int i = 0; i < 12; ++i)
        painter.fillRect(QRectF(-width / 2.0 + i * width / 12.0, -60, 14, 60), QColor(40, 60, 30));
    painter.end();
    QRandomGenerator random(11);
    for (int i = 0; i < width * height / 20; ++i) {
        const int x = int(random.bounded(width));
        const int y = int(random.bounded(height));
        const QColor c = image.pixelColor(x, y);
        const int d = int(random.bounded(24)) - 12;
        image.setPixelColor(x, y, QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255),
                                         std::clamp(c.blue() + d, 0, 255)));
    }
    return image;
}

void BM_HorizonDetect(benchmark::State& state)
{
    const QImage scene = benchHorizonScene(1024, 768);
    for (auto _ : state) benchmark::DoNotOptimize(tavrin::transform::AutoStraighten::horizonAngle(scene));
}
BENCHMARK(BM_HorizonDetect)->Name("BM_HorizonDetect/1024x768")->Unit(benchmark::kMillisecond);

void BM_LineSegments(benchmark::State& state)
{
    const QImage grey = tavrin::transform::AutoStraighten::greyImage(
        benchHorizonScene(1024, 768));
    const cv::Mat view(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                       std::size_t(grey.bytesPerLine()));
    for (auto _ : state) {
        std::vector<cv::Vec4f> segments;
        cv::createLineSegmentDetector(cv::LSD_REFINE_STD)->detect(view, segments);
        benchmark::DoNotOptimize(segments.data());
    }
}
BENCHMARK(BM_LineSegments)->Name("BM_LineSegments/1024x768")->Unit(benchmark::kMillisecond);

} // namespace
