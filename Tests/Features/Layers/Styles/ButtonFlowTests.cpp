// Flowing buttons onto lines: the line breaking, the size a width needs, and
// where the items are placed.
#include "Features/Layers/Styles/ButtonFlow.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrin::layers;
using Lines = ButtonFlow::Lines;

namespace {

/// A widget of a fixed ideal size.
class FixedButton final : public QWidget {
public:
    FixedButton(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

} // namespace

TEST(ButtonFlow, ItemsJoinALineWhileItFitsWithinHalfAPoint)
{
    const std::vector<double> widths{40, 40, 40};
    EXPECT_EQ(ButtonFlow::lines(widths, 8, 128), (Lines{{0, 1}, {2}}));
    EXPECT_EQ(ButtonFlow::lines(widths, 8, 135.5), (Lines{{0, 1, 2}}));
    EXPECT_EQ(ButtonFlow::lines(widths, 8, 135.4), (Lines{{0, 1}, {2}}));
    EXPECT_EQ(ButtonFlow::lines({}, 8, 100), Lines{});
    EXPECT_EQ(ButtonFlow::lines({50, 20}, 8, 10), (Lines{{0}, {1}}));
    const Lines ownLines{{0}, {1}, {2}};
    for (std::optional<double> width : {std::optional<double>(), std::optional<double>(0.0),
                                        std::optional<double>(-5.0),
                                        std::optional<double>(std::numeric_limits<double>::infinity()),
                                        std::optional<double>(std::numeric_limits<double>::quiet_NaN())})
        EXPECT_EQ(ButtonFlow::lines(widths, 8, width), ownLines);
}

TEST(ButtonFlow, SizesAndPlacesItemsLeftAlignedAndCentredInTheirLine)
{
    QWidget host;
    auto* flow = new ButtonFlow(8, 4, &host);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* short20 = new FixedButton({40, 20}, &host);
    auto* tall30 = new FixedButton({40, 30}, &host);
    auto* third = new FixedButton({40, 10}, &host);
    flow->addWidget(short20);
    flow->addWidget(tall30);
    flow->addWidget(third);
    host.resize(300, 200);
    host.show();

    EXPECT_EQ(flow->sizeThatFits(128), QSizeF(88, 30 + 4 + 10));
    EXPECT_EQ(flow->sizeThatFits(std::nullopt), QSizeF(40, 20 + 30 + 10 + 2 * 4));
    EXPECT_EQ(flow->sizeThatFits(10), QSizeF(40, 68));  // wider than asked: an item is
    EXPECT_EQ(flow->heightForWidth(128), 44);

    flow->setGeometry(QRect(5, 7, 128, 100));
    EXPECT_EQ(tall30->geometry(), QRect(53, 7, 40, 30));
    EXPECT_EQ(short20->geometry(), QRect(5, 12, 40, 20));
    EXPECT_EQ(third->geometry(), QRect(5, 41, 40, 10));

    // A hidden button takes no place.
    tall30->hide();
    flow->setGeometry(QRect(5, 7, 128, 100));
    EXPECT_EQ(third->geometry(), QRect(53, 12, 40, 10));
}

TEST(ButtonFlow, NoItemsNeedNoSpace)
{
    ButtonFlow flow(8, 4);
    EXPECT_EQ(flow.sizeThatFits(100), QSizeF(0, 0));
    EXPECT_EQ(flow.count(), 0);
}
