#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin::core;

TEST(EditError, MessagesPutThePayloadBetweenTypographicQuotes)
{
    EXPECT_EQ(EditError::layerNamedNotFound("Ebene 1").message(),
              "The layer \u201C" "Ebene 1" "\u201D is not in this document.");
    EXPECT_EQ(EditError::unsupported("CMYK").message(), "Not supported: CMYK");
    EXPECT_STREQ(EditError::busy().what(), "Another action is still running.");
    EXPECT_EQ(EditError::hiddenLayer().message(), "The target layer is hidden. Show it to change it.");
}

TEST(EditError, PayloadWithPercentSignIsShownLiterally)
{
    EXPECT_EQ(EditError::patternNotFound("100% Grau").message(),
              "The pattern \u201C100% Grau\u201D is not in the library \u2013 nothing was filled with a colour instead.");
    EXPECT_EQ(EditError::channelNotFound("%@ %lld %%").message(),
              "The channel \u201C%@ %lld %%\u201D is not in this document.");
}

TEST(EditError, EqualityComparesKindAndPayload)
{
    EXPECT_EQ(EditError::busy(), EditError::busy());
    EXPECT_NE(EditError::unsupported("a"), EditError::unsupported("b"));
    EXPECT_EQ(EditError::unsupported("a"), EditError::unsupported("a"));
    EXPECT_NE(EditError::layerNamedNotFound("a"), EditError::channelNotFound("a"));
    // A payload handed to a kind without one does not make values unequal.
    EXPECT_EQ(EditError(EditError::Kind::busy, "ignored"), EditError::busy());
}

TEST(EditError, DanglingReferencesAreTheMissingThingsOfTheDocument)
{
    struct Case {
        EditError error;
        bool dangling;
    };
    const Case cases[] = {
        {EditError::layerNotFound(), true},
        {EditError::channelNotFound("Alpha 1"), true},
        {EditError::layerNamedNotFound("Ebene 1"), true},
        {EditError::holdpointNotFound("Snap"), true},
        {EditError::patternNotFound("Dots"), true},
        {EditError::busy(), false},
        {EditError::missingAdjustment("qv.adjust.curves"), false},
        {EditError::missingAdjustment(""), false},
        {EditError::unsupported("x"), false},
        {EditError::noActiveLayer(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.isDanglingReference(), c.dangling) << c.error.message();
}

TEST(EditError, IsCaughtAsCoreError)
{
    try {
        throw EditError::reentrant();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "An action was started inside another action on the same document.");
        EXPECT_EQ(dynamic_cast<const EditError&>(e).kind(), EditError::Kind::reentrant);
    }
}

TEST(ContentError, MessagesAndEquality)
{
    EXPECT_EQ(ContentError::unsupportedVersion(3).message(), "The layer content has an unsupported version (3).");
    EXPECT_EQ(ContentError::unsupportedVersion(-9223372036854775807LL - 1).message(),
              "The layer content has an unsupported version (-9223372036854775808).");
    EXPECT_EQ(ContentError::missingHandler("qv.text%d").message(), "No module can edit the layer type \u201Cqv.text%d\u201D.");
    EXPECT_EQ(ContentError::needsRasterize().message(), "This layer must be rasterized first.");
    EXPECT_EQ(ContentError::unsupportedVersion(3), ContentError::unsupportedVersion(3));
    EXPECT_NE(ContentError::unsupportedVersion(3), ContentError::unsupportedVersion(4));
    EXPECT_NE(ContentError::missingHandler("a"), ContentError::missingHandler("b"));
    EXPECT_EQ(ContentError::needsRasterize(), ContentError::needsRasterize());
}
