// The font catalogue over a fake back end (ordering, faces, substitution) and
// over the installed fonts (the stand-in table for Helvetica Neue).
#include "Features/Text/Engine/FontCatalog.h"
#include "Features/Text/Model/TextLayerModel.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavrin::text;

namespace {

class FakeFontBackend final : public FontBackend {
public:
    std::vector<std::string> families;
    std::map<std::string, std::vector<std::vector<MemberEntry>>> memberLists;
    /// PostScript name asked → font answered.
    std::map<std::string, PlatformFont> named;
    /// "family|face" or "family|" → font answered.
    std::map<std::string, PlatformFont> matching;
    mutable int namedCalls = 0;

    std::vector<std::string> familyNames() const override { return families; }
    std::optional<std::vector<std::vector<MemberEntry>>> members(const std::string& family) const override
    {
        auto it = memberLists.find(family);
        if (it == memberLists.end()) return std::nullopt;
        return it->second;
    }
    std::optional<PlatformFont> fontNamed(const std::string& name, double size) const override
    {
        ++namedCalls;
        auto it = named.find(name);
        if (it == named.end()) return std::nullopt;
        PlatformFont f = it->second;
        f.size = size;
        return f;
    }
    std::optional<PlatformFont> fontMatching(const std::string& family, const std::optional<std::string>& face,
                                             double size) const override
    {
        auto it = matching.find(family + "|" + face.value_or(""));
        if (it == matching.end()) return std::nullopt;
        PlatformFont f = it->second;
        f.size = size;
        return f;
    }
    PlatformFont systemFont(double size) const override { return font("System", "System", size); }
    bool orderedBefore(const std::string& a, const std::string& b) const override
    {
        return FontCatalog::standardOrderedBefore(a, b);
    }

    static PlatformFont font(std::string postScript, std::string family, double size = 12)
    {
        PlatformFont f;
        f.postScriptName = std::move(postScript);
        f.familyName = std::move(family);
        f.size = size;
        return f;
    }
};

class FontCatalogFake : public ::testing::Test {
protected:
    std::shared_ptr<FakeFontBackend> fake = std::make_shared<FakeFontBackend>();
    void SetUp() override { FontCatalog::setBackendForTesting(fake); }
    void TearDown() override { FontCatalog::setBackendForTesting(nullptr); }
};

} // namespace

TEST_F(FontCatalogFake, FamiliesDropHiddenOnesAndSortNumericallyIgnoringCase)
{
    fake->families = {"Zeta", "alpha", "Font 10", "Font 9", ".Hidden"};
    EXPECT_EQ(FontCatalog::families(), (std::vector<std::string>{"alpha", "Font 9", "Font 10", "Zeta"}));
    fake->families.push_back("Beta");
    EXPECT_EQ(FontCatalog::families().size(), 4u);  // kept from the first call
}

TEST_F(FontCatalogFake, FacesKeepOrderSkipMalformedMembersAndPickTheDefault)
{
    using E = FontBackend::MemberEntry;
    fake->memberLists["Sans"] = {{E("Sans-Light"), E("Light")},
                                 {E("Sans-Medium"), E("Medium")},
                                 {E("Sans-Regular"), E("Regular")},
                                 {E("Sans-Bold"), E("Bold")}};
    fake->memberLists["Heavy"] = {{E("Heavy-Bold"), E("Bold")}, {E("Heavy-BoldItalic"), E("Bold Italic")}};
    fake->memberLists["Odd"] = {{E("Odd-X")}, {E(1.0), E("Number")}, {E("Odd-regular"), E("regular")},
                                {E("Odd-Y"), E("Y")}};
    EXPECT_EQ(FontCatalog::defaultFace("Sans"), (FontCatalog::Face{"Sans-Medium", "Medium"}));
    EXPECT_EQ(FontCatalog::defaultFace("Heavy"), (FontCatalog::Face{"Heavy-Bold", "Bold"}));
    EXPECT_EQ(FontCatalog::faces("Odd"),
              (std::vector<FontCatalog::Face>{{"Odd-regular", "regular"}, {"Odd-Y", "Y"}}));
    EXPECT_EQ(FontCatalog::defaultFace("Odd"), (FontCatalog::Face{"Odd-regular", "regular"}));
    EXPECT_TRUE(FontCatalog::faces("Unknown").empty());
    EXPECT_EQ(FontCatalog::defaultFace("Unknown"), std::nullopt);
}

TEST_F(FontCatalogFake, ResolveTakesOnlyTheExactFaceAndElseSubstitutes)
{
    fake->named["Sans-Bold"] = FakeFontBackend::font("Sans-Bold", "Sans");
    fake->named["Replaced"] = FakeFontBackend::font("Other", "Other");  // the platform answers another face
    fake->matching["Sans|"] = FakeFontBackend::font("Sans-Regular", "Sans");
    fake->named["Helvetica"] = FakeFontBackend::font("Whatever", "Whatever");

    EXPECT_EQ(FontCatalog::exactFont("", 12), std::nullopt);
    EXPECT_EQ(fake->namedCalls, 0);  // an empty name asks nothing

    const auto exact = FontCatalog::resolve({"Sans-Bold", "Sans", "Bold"}, 30);
    EXPECT_FALSE(exact.isSubstitute);
    EXPECT_EQ(exact.font.postScriptName, "Sans-Bold");
    EXPECT_EQ(exact.font.size, 30);

    const auto replaced = FontCatalog::resolve({"Replaced", "", ""}, 12);
    EXPECT_TRUE(replaced.isSubstitute);
    EXPECT_EQ(replaced.font.postScriptName, "Whatever");  // step 3: "Helvetica", untested

    // An empty PostScript name always resolves as a substitute, even for an installed family.
    const auto byFamily = FontCatalog::resolve({"", "Sans", "Italic"}, 12);
    EXPECT_TRUE(byFamily.isSubstitute);
    EXPECT_EQ(byFamily.font.postScriptName, "Sans-Regular");  // step 1.2: the family alone
}

TEST_F(FontCatalogFake, SubstituteEndsAtHelveticaNeueOrTheSystemFont)
{
    EXPECT_EQ(FontCatalog::substitute({"", "", ""}, 12).postScriptName, "System");
    fake->named["HelveticaNeue"] = FakeFontBackend::font("NotHelveticaNeue", "X");
    EXPECT_EQ(FontCatalog::substitute({"", "", ""}, 12).postScriptName, "System");
    fake->named["HelveticaNeue"] = FakeFontBackend::font("HelveticaNeue", "Helvetica Neue");
    EXPECT_EQ(FontCatalog::substitute({"", "", ""}, 12).postScriptName, "HelveticaNeue");
    // A family whose match reports another family is not accepted.
    fake->matching["Gone|Regular"] = FakeFontBackend::font("Else", "Else");
    EXPECT_EQ(FontCatalog::substitute({"x", "Gone", "Regular"}, 12).postScriptName, "HelveticaNeue");
}

TEST(FontCatalogInstalled, HelveticaNeueOpensAsLiberationSansUnderItsOwnName)
{
    const auto font = FontCatalog::exactFont("HelveticaNeue", 12);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->postScriptName, "HelveticaNeue");
    EXPECT_EQ(font->font.family().toStdString(), "Liberation Sans");
    EXPECT_FALSE(FontCatalog::resolve(FontRef::standard(), 24).isSubstitute);
    EXPECT_TRUE(FontCatalog::exactFont("LiberationSans-Bold", 12));
    EXPECT_EQ(FontCatalog::exactFont("NoSuchFace-Regular", 12), std::nullopt);
    const auto families = FontCatalog::families();
    EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
    EXPECT_EQ(FontCatalog::defaultFace("Liberation Sans")->style, "Regular");
}
