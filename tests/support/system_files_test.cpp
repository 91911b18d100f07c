// The calls that differ between systems: private folders of unique names,
// file identity through links, the exclusive create, and the terminal test.
#include "support/system_files.h"
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "tests/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(SystemFiles, PrivateFoldersAreNewUniqueAndOnlyTheUsers)
{
    const fixtures::TempFolder folder;
    std::set<std::string> made;
    for (int k = 0; k < 20; ++k) {
        std::error_code error;
        // Twenty folders share one prefix. Each name must be the prefix plus six characters, and
        // all of them must differ.
        const std::string path = make_private_folder(folder.path().string(), ".vantrel-run-", error);
        ASSERT_FALSE(path.empty()) << error.message();
        EXPECT_FALSE(error);
        const std::string name = fs::path(path).filename().string();
        EXPECT_EQ(name.rfind(".vantrel-run-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(".vantrel-run-").size() + 6) << name;
        // symlink_status keeps a link to a directory from passing as one.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
        EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        made.insert(path);
    }
    EXPECT_EQ(made.size(), 20u);

    std::error_code error;
    // A missing parent gives an empty path, with the system's error code set in the out parameter.
    EXPECT_TRUE(make_private_folder((folder.path() / "missing").string(), "x-", error).empty());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(SystemFiles, IdentityFollowsLinksOnlyWhenAskedAndTheExclusiveCreateNever)
{
    const fixtures::TempFolder folder;
    const fs::path file = folder.path() / "file", copy = folder.path() / "copy", hard = folder.path() / "hard",
                   link = folder.path() / "link";
    std::ofstream(file) << "bytes";
    std::ofstream(copy) << "bytes";
    fs::create_hard_link(file, hard);
    fs::create_symlink(file, link);

    // Identity matches through a hard link and through a symlink only when following is asked for.
    // A separate file with the same bytes differs, and a folder or a missing path gives none.
    const auto id = regular_file_identity(file.string(), false);
    ASSERT_TRUE(id);
    EXPECT_EQ(regular_file_identity(hard.string(), false), id);
    EXPECT_EQ(regular_file_identity(link.string(), true), id);
    EXPECT_FALSE(regular_file_identity(link.string(), false));
    EXPECT_NE(regular_file_identity(copy.string(), false), id);
    EXPECT_FALSE(regular_file_identity(folder.path().string(), true));
    EXPECT_FALSE(regular_file_identity((folder.path() / "missing").string(), true));

    // Neither an existing file nor a link's missing target is opened.
    EXPECT_EQ(create_new_file(file.string()), -1);
    // The failure reports EEXIST through errno.
    EXPECT_EQ(errno, EEXIST);
    fs::create_symlink(folder.path() / "target", folder.path() / "dangling");
    EXPECT_EQ(create_new_file((folder.path() / "dangling").string()), -1);
    // The target still does not exist, so create_new_file did not follow the dangling link to make
    // it.
    EXPECT_FALSE(fs::exists(folder.path() / "target"));
    const int fd = create_new_file((folder.path() / "new").string());
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "new"));
}

TEST(SystemFiles, AFileIsNoTerminal)
{
    const fixtures::TempFolder folder;
    std::FILE* file = std::fopen((folder.path() / "out").c_str(), "w");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(is_terminal(file));
    // A plain file is not a terminal, so its width is reported as 0.
    EXPECT_EQ(terminal_columns(file), 0u);
    std::fclose(file);
}

}  // namespace
}  // namespace vantrel
