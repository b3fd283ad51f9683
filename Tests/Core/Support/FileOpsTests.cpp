#include "Core/Support/FileOps.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace tavrin::core;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::span<const std::uint8_t> bytes(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(FileOps, AtomicWriteCreatesAndReplacesKeepingPermissionsAndNoLeftovers)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "data.json";
    FileOps::writeAtomically(file, bytes("first"));
    EXPECT_EQ(contents(file), "first");

    ::chmod(file.c_str(), 0640);
    FileOps::writeAtomically(file, bytes("second, longer"));
    EXPECT_EQ(contents(file), "second, longer");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(names(file.parent_path()), std::vector<std::string>{"data.json"});
}

TEST(FileOps, AtomicWriteIntoMissingFolderFailsWithoutTouchingAnything)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "missing" / "data.json";
    EXPECT_THROW(FileOps::writeAtomically(file, bytes("x")), FileOps::FileError);
    EXPECT_TRUE(names(dir.path().toStdString()).empty());
}

TEST(FileOps, CloneCopiesContentAndRefusesAnExistingDestination)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    std::string big(3 << 20, 'a');
    big[12345] = 'b';
    put(root / "source", big);
    const FileOps::CopyMethod method = FileOps::cloneFile(root / "source", root / "clone");
    EXPECT_TRUE(method == FileOps::CopyMethod::clone || method == FileOps::CopyMethod::copy);
    EXPECT_EQ(contents(root / "clone"), big);

    put(root / "taken", "keep me");
    EXPECT_THROW(FileOps::cloneFile(root / "source", root / "taken"), FileOps::FileError);
    EXPECT_EQ(contents(root / "taken"), "keep me");
    EXPECT_THROW(FileOps::cloneFile(root / "absent", root / "other"), FileOps::FileError);
    EXPECT_FALSE(fs::exists(root / "other"));
}

TEST(FileOps, ExchangeSwapsTwoFolders)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directory(root / "a");
    fs::create_directory(root / "b");
    put(root / "a" / "x", "from a");
    put(root / "b" / "y", "from b");
    FileOps::exchangeItems(root / "a", root / "b");
    EXPECT_EQ(contents(root / "a" / "y"), "from b");
    EXPECT_EQ(contents(root / "b" / "x"), "from a");
    EXPECT_THROW(FileOps::exchangeItems(root / "a", root / "missing"), FileOps::FileError);
    EXPECT_EQ(contents(root / "a" / "y"), "from b");
}

TEST(FileOps, ReplaceItemMovesANewPackageIntoPlace)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path package = root / "Picture.tavdoc";

    for (const char* version : {"one", "two"}) {
        const fs::path scratch = FileOps::makeReplacementFolder(package);
        EXPECT_EQ(scratch.parent_path(), root);
        fs::create_directory(scratch / "new");
        put(scratch / "new" / "manifest.json", version);
        FileOps::replaceItem(package, scratch / "new");
        fs::remove_all(scratch);
        EXPECT_EQ(contents(package / "manifest.json"), version);
    }
    EXPECT_EQ(names(root), std::vector<std::string>{"Picture.tavdoc"});
}
