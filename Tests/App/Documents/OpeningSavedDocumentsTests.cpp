// A saved document can be opened again from the program itself: the Open
// dialog takes a package (typed, or anything inside it) as one document, a
// drop or a later start does the same, File ▸ Open Recent lists what was
// saved, the title follows Save As at once, the save dialogs start near the
// document, and an unreadable file says why.
#include "App/Commands/FileActions.h"
#include "App/Commands/OpenPanel.h"
#include "App/Commands/OpenRecentMenu.h"
#include "App/Documents/DocumentPaths.h"
#include "App/Documents/RecentDocuments.h"
#include "App/Windows/DocumentWindowController.h"
#include "UI/Canvas/CanvasController.h"
#include "Core/IO/DocumentPackage.h"
#include "Core/IO/PackageTestSupport.h"
#include "App/DocumentTestSupport.h"
#include "UI/Canvas/QuietPresentation.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <fstream>

using namespace tavrin;
using namespace tavrin::app;
using namespace tavrin::app::tests;
namespace fs = std::filesystem;
using core::testing::ScratchFolder;

namespace {

struct SavedDocuments : DocumentsFixture {
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        documents.setRecentListFile(QString::fromStdString((folder / "recently-used.xbel").string()), true);
        FileActions::install(services, documents);
        core::TavdocFormat::write(core::testing::paintDocument(), folder / "strokes.tavdoc");
    }
    void TearDown() override
    {
        FileActions::uninstall();
        DocumentsFixture::TearDown();
        TavrinDocument::savePanel = nullptr;
    }
    std::vector<std::string> openNames() const
    {
        std::vector<std::string> names;
        for (const auto& document : documents.documents()) names.push_back(document->displayName());
        return names;
    }
    QString path(const std::string& name) const { return QString::fromStdString((folder / name).string()); }

    ScratchFolder folder;
};

std::string alertInformativeText(const std::exception_ptr& error)
{
    std::unique_ptr<QMessageBox> box(ui::QuietPresentation::makeAlert(error, nullptr));
    return box->informativeText().toStdString();
}

std::string alertMainText(const std::exception_ptr& error)
{
    std::unique_ptr<QMessageBox> box(ui::QuietPresentation::makeAlert(error, nullptr));
    return box->text().toStdString();
}

} // namespace

TEST_F(SavedDocuments, APathInOrToAPackageNamesThePackage)
{
    fs::create_directories(folder / "plain folder");
    struct Case {
        QString given;
        fs::path expected;
    };
    const Case cases[] = {
        {path("strokes.tavdoc"), folder / "strokes.tavdoc"},
        {path("strokes.tavdoc") + "/", folder / "strokes.tavdoc"},
        {path("strokes.tavdoc/manifest.json"), folder / "strokes.tavdoc"},
        {QUrl::fromLocalFile(path("strokes.tavdoc/manifest.json")).toString(), folder / "strokes.tavdoc"},
        {path("picture.png"), folder / "picture.png"},
        {path("plain folder"), folder / "plain folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, DocumentPaths::documentPath(c.given)) << c.given.toStdString();
    EXPECT_FALSE(DocumentPaths::enclosingPackage(folder / "plain folder"));
}

TEST_F(SavedDocuments, TheOpenDialogTakesATypedPackageOrAFileInsideItAsTheDocument)
{
    for (const QString& typed : {path("strokes.tavdoc"), path("strokes.tavdoc/manifest.json")}) {
        OpenPanel panel(nullptr, services.registry.get());
        panel.setDirectory(QString::fromStdString(folder.path().string()));
        auto* edit = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setText(typed);
        panel.accept();
        EXPECT_EQ(QDialog::Accepted, panel.result()) << typed.toStdString();
        EXPECT_EQ(QStringList{path("strokes.tavdoc")}, panel.chosenFiles());
    }
    const QStringList filters = OpenPanel::filters(services.registry.get());
    ASSERT_GE(filters.size(), 3);
    EXPECT_TRUE(filters.front().contains("*.tavdoc") && filters.front().contains("*.png") &&
                filters.front().contains("*.jpg"))
        << filters.front().toStdString();
    EXPECT_EQ("All files (*)", filters.back());
}

TEST_F(SavedDocuments, CtrlOWithATypedPackageOpensTheDocument)
{
    // The user types the package's path into the dialog once it is up.
    QTimer typing;
    typing.setInterval(20);
    QObject::connect(&typing, &QTimer::timeout, [this, &typing] {
        auto* panel = qobject_cast<OpenPanel*>(QApplication::activeModalWidget());
        if (!panel) return;
        typing.stop();
        panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path("strokes.tavdoc"));
        panel->accept();
    });
    typing.start();
    core::runSync(services.registry->perform("core.open", services.appContext()));
    ASSERT_TRUE(spinUntil([&] { return !documents.documents().empty(); }));
    EXPECT_EQ(std::vector<std::string>{"strokes"}, openNames());
    EXPECT_EQ("Paint", documents.documents().front()->session()->state().layers.at(0).name);
}

TEST_F(SavedDocuments, ADroppedPackageOrAFileInsideItOpensAsADocumentInsteadOfBeingPlaced)
{
    TavrinDocument* target = documents.openUntitledDocument(core::testing::paintDocument(), "Target", false);
    const std::size_t layersBefore = target->session()->state().layers.size();
    target->windowController()->canvasController().onDropFiles(
        {QUrl::fromLocalFile(path("strokes.tavdoc/manifest.json"))}, core::PointF{10, 10});
    ASSERT_TRUE(spinUntil([&] { return documents.documents().size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{"Target", "strokes"}), openNames());
    EXPECT_EQ(layersBefore, target->session()->state().layers.size());
}

TEST_F(SavedDocuments, OpenRecentListsASavedDocumentOpensItAndSaysWhenOneIsGone)
{
    TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), "Untitled", false);
    TavrinDocument::savePanel = [this](TavrinDocument&, SaveOperation, std::vector<std::string> types)
        -> core::Task<std::optional<std::pair<fs::path, std::string>>> {
        co_return std::make_pair(folder / "picture.tavdoc", types.front());
    };
    ASSERT_TRUE(core::runSync(document->saveDocumentAs()));
    ASSERT_EQ(std::vector<fs::path>{folder / "picture.tavdoc"}, FileActions::recentFiles());

    QMenu file;
    file.addAction(QStringLiteral("Open…"))->setObjectName(QStringLiteral("core.open"));
    file.addAction(QStringLiteral("Close"));
    QMenu* recent = OpenRecentMenu::addTo(&file);
    EXPECT_EQ(recent->menuAction(), file.actions().at(1));
    OpenRecentMenu::fill(recent, FileActions::recentFiles());
    ASSERT_EQ(3, recent->actions().size());
    EXPECT_EQ("picture.tavdoc", recent->actions().front()->text());

    // Chosen after the window closed: the document opens again from its file.
    document->close();
    ASSERT_TRUE(spinUntil([&] { return documents.documents().empty(); }));
    recent->actions().front()->trigger();
    ASSERT_TRUE(spinUntil([&] { return !documents.documents().empty(); }));
    EXPECT_EQ(folder / "picture.tavdoc", documents.documents().front()->fileURL());

    // An entry whose file is gone says so and opens nothing.
    fs::remove_all(folder / "picture.tavdoc");
    const qsizetype shownBefore = ui::QuietPresentation::suppressedErrors().size();
    FileActions::openRecent(folder / "picture.tavdoc");
    ASSERT_EQ(shownBefore + 1, ui::QuietPresentation::suppressedErrors().size());
    EXPECT_EQ("“picture.tavdoc” could not be read.", ui::QuietPresentation::suppressedErrors().back().toStdString());
    EXPECT_EQ(1u, documents.documents().size());

    // Clear Menu empties the list.
    recent->findChild<QAction*>(QString::fromLatin1(OpenRecentMenu::clearName))->trigger();
    EXPECT_TRUE(FileActions::recentFiles().empty());
}

TEST(RecentList, ClearingTakesOnlyThisProgramOffAndKeepsOtherProgramsEntries)
{
    ScratchFolder folder;
    const QString list = QString::fromStdString((folder / "recently-used.xbel").string());
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
<bookmark href="file:///shared.png" added="2024-01-01T00:00:00.000000Z" modified="2024-01-01T00:00:00.000000Z" visited="2024-01-01T00:00:00.000000Z"><info><metadata owner="http://freedesktop.org"><mime:mime-type type="image/png"/><bookmark:applications><bookmark:application name="gimp" exec="'gimp %u'" modified="2024-01-01T00:00:00Z" count="1"/><bookmark:application name="tavrin" exec="'tavrin %u'" modified="2024-01-03T00:00:00Z" count="1"/></bookmark:applications></metadata></info></bookmark>
<bookmark href="file:///ours.tavdoc" added="2024-01-01T00:00:00.000000Z" modified="2024-01-02T00:00:00.000000Z" visited="2024-01-02T00:00:00.000000Z"><info><metadata owner="http://freedesktop.org"><bookmark:applications><bookmark:application name="tavrin" exec="'tavrin %u'" modified="2024-01-02T00:00:00Z" count="2"/></bookmark:applications></metadata></info></bookmark>
<bookmark href="file:///theirs.txt" added="2024-01-01T00:00:00.000000Z" modified="2024-01-01T00:00:00.000000Z" visited="2024-01-01T00:00:00.000000Z"><info><metadata owner="http://freedesktop.org"><bookmark:applications><bookmark:application name="gedit" exec="'gedit %u'" modified="2024-01-01T00:00:00Z" count="1"/></bookmark:applications></metadata></info></bookmark>
</xbel>
)");
    file.close();
    EXPECT_EQ((std::vector<fs::path>{"/shared.png", "/ours.tavdoc"}), RecentDocuments::list(list));

    ASSERT_TRUE(RecentDocuments::clear(list));
    EXPECT_TRUE(RecentDocuments::list(list).empty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString after = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(after.contains("file:///shared.png") && after.contains("name=\"gimp\"")) << after.toStdString();
    EXPECT_TRUE(after.contains("file:///theirs.txt"));
    EXPECT_FALSE(after.contains("file:///ours.tavdoc"));
    EXPECT_FALSE(after.contains("tavrin"));
}

TEST_F(SavedDocuments, AfterSaveAsTheTitleFollowsTheNewNameWithoutAnotherEdit)
{
    TavrinDocument* document = documents.openUntitledDocument(core::testing::paintDocument(), "Untitled", false);
    DocumentWindowController* window = document->windowController();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->windowTitle().startsWith("Untitled"));
    core::runSync(document->save(folder / "picture.tavdoc", std::string(TavrinDocument::nativeType),
                                 SaveOperation::saveAs));
    EXPECT_EQ("picture", document->displayName());
    EXPECT_TRUE(window->windowTitle().startsWith("picture[*]")) << window->windowTitle().toStdString();
}

TEST_F(SavedDocuments, SaveDialogsStartBesideTheFileOrItsSourceElseInTheLastFolderUsed)
{
    fs::create_directories(folder / "imports");
    QImage(8, 8, QImage::Format_RGBA8888).save(path("imports/photo.png"), "PNG");
    TavrinDocument* imported = core::runSync(documents.openDocument(folder / "imports" / "photo.png", false));
    ASSERT_TRUE(imported);
    EXPECT_FALSE(imported->fileURL());
    EXPECT_EQ(folder / "imports", imported->saveDialogFolder());

    TavrinDocument* saved = core::runSync(documents.openDocument(folder / "strokes.tavdoc", false));
    EXPECT_EQ(folder.path(), saved->saveDialogFolder());

    // Untitled: the folder used last (this one, the package was opened from it),
    // never the folder the program was started from.
    TavrinDocument* untitled = documents.openUntitledDocument(core::testing::paintDocument(), "Untitled", false);
    DocumentPaths::noteUsedFolder(folder / "imports" / "photo.png");
    EXPECT_EQ(folder / "imports", untitled->saveDialogFolder());
    EXPECT_NE(fs::current_path(), untitled->saveDialogFolder());
}

TEST_F(SavedDocuments, AnUnreadableFileSaysWhyUnderTheUsualMessage)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path("whole.jpg"), "JPG"));
    const std::string jpeg = core::testing::readBytes(folder / "whole.jpg");
    core::testing::writeBytes(folder / "truncated.jpg", jpeg.substr(0, jpeg.size() / 2));
    core::testing::writeBytes(folder / "empty.png", "");
    core::testing::writeBytes(folder / "words.png", "these are words, not a picture\n");

    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated.jpg", "Premature end of JPEG file"},
        {"empty.png", "The file is empty."},
        {"words.png", "The file is not a picture in a format that can be read."},
        {"missing.png", "The file does not exist"},
    };
    for (const Case& c : cases) {
        TavrinDocument document(documents);
        std::exception_ptr error;
        try {
            core::runSync(document.readContents(folder / c.file));
        } catch (...) {
            error = std::current_exception();
        }
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(std::string("“") + c.file + "” could not be read.", alertMainText(error)) << c.file;
        EXPECT_NE(std::string::npos, alertInformativeText(error).find(c.reason)) << c.file << ": " << alertInformativeText(error);
    }
    // A damaged package names the damaged part.
    core::TavdocFormat::write(core::testing::paintDocument(), folder / "torn.tavdoc");
    fs::remove(folder / "torn.tavdoc" / "manifest.json");
    TavrinDocument torn(documents);
    std::exception_ptr error;
    try {
        core::runSync(torn.readContents(folder / "torn.tavdoc"));
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_NE(std::string::npos, alertInformativeText(error).find("manifest.json")) << alertInformativeText(error);
}
