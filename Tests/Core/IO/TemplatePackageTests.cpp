#include "Core/IO/TemplatePackage.h"

#include "Core/IO/PackageTestSupport.h"
#include "Core/Support/FileOps.h"
#include "Core/Support/Json.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <set>

using namespace tavrin::core;
using namespace tavrin::core::TemplatePackage;
using tavrin::core::testing::ScratchFolder;
using tavrin::core::testing::readBytes;
using tavrin::core::testing::writeBytes;

namespace {

std::string b64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

std::string envelope(const Json& files, const Json& version = 1)
{
    return Json{{"files", files}, {"formatVersion", version}}.dump();
}

Json manifestOnly() { return Json{{"template.json", b64(R"({"id":"x"})")}}; }

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

/// A destination folder holding an old template, to show it stays untouched.
std::filesystem::path oldTemplate(const ScratchFolder& scratch)
{
    const auto destination = scratch / "Old.qvtemplate";
    std::filesystem::create_directories(destination);
    writeBytes(destination / "template.json", "old");
    writeBytes(destination / "beispiel.jpg", "old picture");
    return destination;
}

void expectRefused(const std::string& bytes, PackageError expected, const char* what)
{
    ScratchFolder scratch;
    const auto destination = oldTemplate(scratch);
    try {
        unpack(bytes, destination);
        ADD_FAILURE() << what << ": accepted";
    } catch (const PackageError& error) {
        EXPECT_EQ(error, expected) << what << ": " << error.message();
    }
    EXPECT_EQ(readBytes(destination / "template.json"), "old") << what;
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"template.json", "beispiel.jpg"})) << what;
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"Old.qvtemplate"}) << what;
}

} // namespace

TEST(TemplatePackage, NamesAreCheckedStrictly)
{
    for (const std::string& name : std::vector<std::string>{"template.json", "vorschau.png", "dokument.tavdoc", "Mein Bild.JPG",
                                   "Gr\u00fc\u00dfe_\u00e4-1.jpeg", std::string(59, 'a') + ".json"})
        EXPECT_NO_THROW(check(name)) << name;
    for (const std::string& name : std::vector<std::string>{"", "a..json", "a/b.json", "a\\b.json", ".hidden.json", "bild.gif", "notes.txt",
                                   std::string(60, 'a') + ".json", "a:b.json", "a+b.png", "noextension", "tab\t.png"})
        EXPECT_THROW(check(name), PackageError) << name;
    try {
        check("bild.gif");
    } catch (const PackageError& error) {
        EXPECT_EQ(error.message(), "The template package holds an unexpected file (bild.gif).");
    }
}

TEST(TemplatePackage, RefusedPackagesLeaveTheDestinationUntouched)
{
    Json eight = manifestOnly();
    for (int i = 0; i < 7; ++i) eight["bild" + std::to_string(i) + ".png"] = b64("p");
    Json nine = eight;
    nine["bild8.png"] = b64("p");

    expectRefused(envelope(nine), PackageError::tooLarge(), "nine files");
    expectRefused(envelope(manifestOnly(), 2), PackageError::newerVersion(2), "version 2");
    expectRefused(envelope(Json{{"template.json", b64("{}")}, {"../evil.json", b64("x")}}),
                  PackageError::badName("../evil.json"), "bad name");
    expectRefused(envelope(Json{{"template.json", b64("{}")}, {"dokument.tavdoc", b64("x")}}),
                  PackageError::badName("dokument.tavdoc"), "package as a flat file");
    const std::string wrapped = b64(std::string(100, 'x'));
    expectRefused(envelope(Json{{"template.json", wrapped.substr(0, 60) + "\n" + wrapped.substr(60)}}),
                  PackageError::unreadable(), "line break in Base64");
    expectRefused(envelope(Json{{"template.json", "e30"}}), PackageError::unreadable(), "unpadded Base64");
    expectRefused(envelope(Json{{"vorschau.png", b64("p")}}), PackageError::missingManifest(), "no manifest");
    expectRefused(envelope(Json::object()), PackageError::missingManifest(), "no files");
    expectRefused("not json", PackageError::unreadable(), "not JSON");
    expectRefused(R"({"files": {}})", PackageError::unreadable(), "no version");
    expectRefused(R"({"files": {"template.json": 5}, "formatVersion": 1})", PackageError::unreadable(), "number");
    expectRefused(std::string(std::size_t(maxTotalBytes) + 1, ' '), PackageError::tooLarge(), "too many bytes");

    ScratchFolder scratch;
    const auto destination = scratch / "New.qvtemplate";
    EXPECT_NO_THROW(unpack(envelope(eight), destination));
    EXPECT_EQ(namesIn(destination).size(), 8u);
}

TEST(TemplatePackage, ErrorTextsNameTheProblem)
{
    EXPECT_EQ(PackageError::newerVersion(2).message(),
              "This template package was written by a newer version (format 2). It is not installed.");
    EXPECT_EQ(PackageError::missingManifest().message(), "The template package has no template.json.");
    EXPECT_EQ(PackageError::tooLarge().message(), "The template package is too large.");
    EXPECT_EQ(PackageError::unreadable().message(), "The template package cannot be read.");
}

TEST(TemplatePackage, PackageOfExactlyTheLimitIsRead)
{
    ScratchFolder scratch;
    std::string bytes = envelope(manifestOnly(), 0); // version 0 is read as 1
    bytes.append(std::size_t(maxTotalBytes) - bytes.size(), ' ');
    ASSERT_EQ(std::int64_t(bytes.size()), maxTotalBytes);
    unpack(bytes, scratch / "T.qvtemplate");
    EXPECT_EQ(readBytes(scratch / "T.qvtemplate" / "template.json"), R"({"id":"x"})");
}

TEST(TemplatePackage, UnpackReplacesTheOldFolderCompletely)
{
    ScratchFolder scratch;
    const auto destination = oldTemplate(scratch);
    unpack(envelope(Json{{"template.json", b64("new")}, {"vorschau.png", b64("png")}}), destination);
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"template.json", "vorschau.png"}));
    EXPECT_EQ(readBytes(destination / "template.json"), "new");
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"Old.qvtemplate"});
}

TEST(TemplatePackage, FailedWriteLeavesTheOldTemplate)
{
    // A destination whose name leaves no room for the folder built beside it:
    // the file system refuses that folder, and the old template must survive.
    ScratchFolder scratch;
    const auto destination = scratch / (std::string(240, 'v') + ".qvtemplate");
    std::filesystem::create_directories(destination);
    writeBytes(destination / "template.json", "old");
    EXPECT_THROW(unpack(envelope(manifestOnly()), destination), FileOps::FileError);
    EXPECT_EQ(readBytes(destination / "template.json"), "old");
    EXPECT_EQ(namesIn(scratch.path()).size(), 1u);
}

TEST(TemplatePackage, PackCarriesTheFlatFilesAndUnpacksToTheSame)
{
    ScratchFolder scratch;
    const auto bundle = scratch / "B.qvtemplate";
    std::filesystem::create_directories(bundle / "dokument.tavdoc" / "segments");
    writeBytes(bundle / "template.json", R"({"id":"b"})");
    writeBytes(bundle / "vorschau.png", std::string("\x89PNG\0\xff", 6));
    const std::vector<std::uint8_t> bytes = pack(bundle);
    const Json parsed = Json::parse(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(parsed["formatVersion"], 1);
    EXPECT_EQ(parsed["files"].size(), 2u);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_LT(text.find("\"files\""), text.find("\"formatVersion\""));

    unpack(text, scratch / "Copy.qvtemplate");
    EXPECT_EQ(readBytes(scratch / "Copy.qvtemplate" / "vorschau.png"), std::string("\x89PNG\0\xff", 6));

    writeBytes(bundle / ".DS_Store", "x");
    EXPECT_THROW((void)pack(bundle), PackageError);
    std::filesystem::remove(bundle / ".DS_Store");
    std::filesystem::remove(bundle / "template.json");
    try {
        (void)pack(bundle);
        ADD_FAILURE();
    } catch (const PackageError& error) {
        EXPECT_EQ(error.kind(), PackageError::Kind::missingManifest);
    }
}
