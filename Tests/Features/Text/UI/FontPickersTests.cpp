// The font pickers over a fixed set of families: searching without case and
// diacritics, Return, arrow keys and outside clicks in the family pop-up, and
// the face menu with a face the family does not have.
#include "Features/Text/UI/FontPickers.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace tavrin;
using namespace tavrin::text;

namespace {

class PickerFontBackend final : public FontBackend {
public:
    std::vector<std::string> familyNames() const override
    {
        return {"Arial", "Café Sans", "DejaVu Sans", "Helvetica", "Helvetica Neue", "Zapf"};
    }
    std::optional<std::vector<std::vector<MemberEntry>>> members(const std::string& family) const override
    {
        if (family != "Helvetica") return std::nullopt;
        return std::vector<std::vector<MemberEntry>>{{std::string("Helvetica"), std::string("Regular"), 5.0, 0.0},
                                                     {std::string("Helvetica-Bold"), std::string("Bold"), 9.0, 2.0}};
    }
    std::optional<PlatformFont> fontNamed(const std::string&, double) const override { return std::nullopt; }
    std::optional<PlatformFont> fontMatching(const std::string&, const std::optional<std::string>&,
                                             double) const override
    {
        return std::nullopt;
    }
    PlatformFont systemFont(double size) const override { return PlatformFont{QFont(), "", "", "", size}; }
    bool orderedBefore(const std::string& a, const std::string& b) const override { return a < b; }
};

/// Installs the fixed families for one test.
struct PickerFonts {
    PickerFonts() { FontCatalog::setBackendForTesting(std::make_shared<PickerFontBackend>()); }
    ~PickerFonts() { FontCatalog::setBackendForTesting(nullptr); }
};

/// A family button whose callbacks are noted.
struct NotedFamilyButton {
    std::vector<std::string> picks;
    int done = 0;
    FontFamilyButton button;
    explicit NotedFamilyButton(const std::string& family = "Helvetica")
        : button(family, [this](const std::string& f) { picks.push_back(f); }, [this] { ++done; })
    {
    }
};

} // namespace

TEST(FontPickers, FilteringIgnoresCaseDiacriticsAndSurroundingSpace)
{
    const std::vector<std::string> families{"Arial", "Café Sans", "Helvetica", "HELVETICA Neue", "Zapf"};
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", families},
        {"   \n", families},
        {" helv ", {"Helvetica", "HELVETICA Neue"}},
        {"e", {"Café Sans", "Helvetica", "HELVETICA Neue"}},
        {"CAFE", {"Café Sans"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(filteredFamilies(QString::fromUtf8(c.query), families), c.expected) << c.query;
}

TEST(FontPickers, OpeningSelectsTheFamilyAndPicksNothing)
{
    PickerFonts fonts;
    NotedFamilyButton b;
    EXPECT_EQ(b.button.accessibleName(), "Font Family");
    EXPECT_EQ(b.button.toolTip(), "Font family");
    b.button.show();
    b.button.click();
    FontFamilyList* list = b.button.popover();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), QSize(320, 380));
    EXPECT_EQ(list->selection(), "Helvetica");
    ASSERT_TRUE(list->list()->currentItem());
    EXPECT_EQ(list->list()->currentItem()->text(), "Helvetica");
    EXPECT_TRUE(b.picks.empty());
    EXPECT_EQ(b.done, 0);
    EXPECT_EQ(list->searchField()->placeholderText(), "Search Fonts");
    EXPECT_FALSE(list->noneNote()->isVisible());
}

TEST(FontPickers, ReturnPicksTheFirstMatchAndCloses)
{
    PickerFonts fonts;
    struct Case {
        const char* query;
        std::vector<std::string> picks;
    };
    const Case cases[] = {{" helv", {"Helvetica"}}, {"nothing like it", {}}};
    for (const Case& c : cases) {
        NotedFamilyButton b;
        b.button.show();
        b.button.click();
        FontFamilyList* list = b.button.popover();
        ASSERT_TRUE(list);
        QTest::keyClicks(list->searchField(), c.query);
        EXPECT_EQ(list->noneNote()->isVisible(), c.picks.empty()) << c.query;
        QTest::keyClick(list->searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(b.picks, c.picks) << c.query;
        EXPECT_FALSE(b.button.isPresented()) << c.query;
        EXPECT_EQ(b.done, 1) << c.query;
    }
}

TEST(FontPickers, ArrowKeysPickEachFamilyAndKeepThePopUpOpen)
{
    PickerFonts fonts;
    NotedFamilyButton b("Café Sans");
    b.button.show();
    b.button.click();
    FontFamilyList* list = b.button.popover();
    ASSERT_TRUE(list);
    for (int i = 0; i < 3; ++i) QTest::keyClick(list->searchField(), Qt::Key_Down);
    EXPECT_EQ(b.picks, (std::vector<std::string>{"DejaVu Sans", "Helvetica", "Helvetica Neue"}));
    EXPECT_TRUE(b.button.isPresented());
    EXPECT_EQ(b.done, 0);
}

TEST(FontPickers, ADoubleClickedRowIsPickedAndCloses)
{
    PickerFonts fonts;
    NotedFamilyButton b;
    b.button.show();
    b.button.click();
    FontFamilyList* list = b.button.popover();
    ASSERT_TRUE(list);
    QListWidget* rows = list->list();
    const QRect zapf = rows->visualItemRect(rows->item(5));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, zapf.center());
    EXPECT_TRUE(b.button.isPresented());
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, zapf.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(b.picks, (std::vector<std::string>{"Zapf"}));
    EXPECT_FALSE(b.button.isPresented());
    EXPECT_EQ(b.done, 1);
}

TEST(FontPickers, AClickOutsideOnlyEndsTheChoice)
{
    PickerFonts fonts;
    NotedFamilyButton b;
    b.button.show();
    b.button.click();
    FontFamilyList* list = b.button.popover();
    ASSERT_TRUE(list);
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(-30, -30));
    QCoreApplication::processEvents();
    EXPECT_FALSE(b.button.isPresented());
    EXPECT_EQ(b.done, 1);
    EXPECT_TRUE(b.picks.empty());
}

TEST(FontPickers, FaceMenu)
{
    PickerFonts fonts;
    std::vector<std::string> picked;
    FontFacePicker picker("Helvetica", "Helvetica-Bold", [&](const FontCatalog::Face& f) {
        picked.push_back(f.postScriptName);
    });
    QList<QAction*> items = picker.faceMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Regular");
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(picker.labelText(), "Bold");
    EXPECT_EQ(picker.toolTip(), "Font Style");
    // Choosing the checked face picks it again.
    items[1]->trigger();
    items[0]->trigger();
    EXPECT_EQ(picked, (std::vector<std::string>{"Helvetica-Bold", "Helvetica"}));

    struct Case {
        const char* family;
        const char* postScript;
        int count;
    };
    const Case missing[] = {{"Helvetica", "Helvetica-Black", 3}, {"Helvetica", "", 3}, {"Zapf", "Zapf-Roman", 1}};
    for (const Case& c : missing) {
        picker.setFace(c.family, c.postScript);
        items = picker.faceMenu()->actions();
        ASSERT_EQ(items.size(), c.count) << c.postScript;
        EXPECT_EQ(items[0]->text(), c.postScript);
        EXPECT_FALSE(items[0]->isEnabled());
        EXPECT_TRUE(items[0]->isChecked());
        EXPECT_EQ(picker.labelText(), c.postScript);
        for (int i = 1; i < items.size(); ++i) EXPECT_FALSE(items[i]->isChecked());
    }
}
