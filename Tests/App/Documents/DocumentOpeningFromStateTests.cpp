// A new window from a finished document value.
#include "App/AppServices.h"
#include "App/Documents/DocumentController.h"
#include "App/Documents/DocumentOpeningFromState.h"

#include "Core/Editing/DocumentSession.h"
#include "Core/Editing/EditTestSupport.h"
#include "Core/Support/CoreErrors.h"

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::app;

namespace {

/// Opens nothing: stands for any opener that is not the program's document controller.
struct OtherOpener : core::DocumentOpening {
    core::Task<std::shared_ptr<core::DocumentSession>> newDocument(core::CanvasInfo, std::optional<core::RGBAColor>,
                                                                   std::optional<std::string>) override
    {
        co_return nullptr;
    }
    core::Task<void> open(std::vector<std::filesystem::path>) override { co_return; }
    core::Task<void> newDocument(std::shared_ptr<const core::ImportedDocument>, std::string) override { co_return; }
};

} // namespace

TEST(DocumentOpeningFromState, OpensAWindowHoldingTheValue)
{
    DocumentController documents;
    AppServices services{documents};
    services.setUp({});
    documents.setServices(&services);

    const core::DocumentState state =
        core::tests::document({64, 32}, {core::tests::pixelLayer("One"), core::tests::pixelLayer("Two")});
    const std::shared_ptr<core::DocumentSession> session = core::runSync(newDocument(documents, state, "From Value"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->displayName(), "From Value");
    EXPECT_EQ(session->state().canvas.size, (core::PixelSize{64, 32}));
    EXPECT_EQ(session->state().layers.size(), 2u);
    documents.releaseAll();
}

TEST(DocumentOpeningFromState, OnlyTheDocumentControllerOpensWindows)
{
    OtherOpener other;
    try {
        core::runSync(newDocument(other, core::tests::document({8, 8}), "Nope"));
        FAIL() << "opened a window";
    } catch (const core::EditError& error) {
        EXPECT_EQ(error.kind(), core::EditError::Kind::unsupported);
        EXPECT_NE(std::string(error.what()).find("documents"), std::string::npos) << error.what();
    }
}
