// The choice of the folder for the programs' files, and its creation.
#include "common/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

using common::FolderAccess;

// The choice of folder is tested first as a function of stated facts, through a table that needs
// no disk, and then through DataFolderFor and EnsureDataFolder on real folders in a TempDir. The
// table can therefore combine access, XDG value and home freely, while the later tests show that
// real permissions and environment variables lead to the same choice. Those tests change the
// environment and the umask of the whole process, so each change is put back before the test ends.
struct ChoiceCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* what;
    FolderAccess access;
    // nullopt stands for an unset variable and "" for one that is set but empty; the table holds
    // both, and both must move on to the home folder.
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string accountHome;
    std::string expected;
};

const std::string kProgram = "/usr/lib/chimko/";

class ChooseDataFolderTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseDataFolderTest, FolderFollowsTheRules) {
    const ChoiceCase& c = GetParam();
    common::DataFolderFacts facts;
    facts.programFolder = kProgram;
    facts.access = c.access;
    facts.xdgDataHome = c.xdgDataHome;
    facts.home = c.home;
    facts.accountHome = c.accountHome;
    EXPECT_EQ(common::ChooseDataFolder(facts), c.expected);
}

// The ReadOnly rows walk down one chain: an absolute XDG value, then an absolute HOME, then an
// absolute account home, and at last the program folder itself. A relative or empty value counts
// as absent. Trailing slashes are dropped before the name is added, so "/x/data//" gives
// "/x/data/chimko/", while "/" still gives "/chimko/".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseDataFolderTest,
    testing::Values(
        // A writable folder keeps the files whatever the environment says.
        ChoiceCase{"Writable", FolderAccess::Writable, "/x/data", "/home/u", "/home/acct", kProgram},
        // A missing folder too: writing there fails and names the file.
        ChoiceCase{"Missing", FolderAccess::Missing, "/x/data", "/home/u", "/home/acct", kProgram},
        ChoiceCase{"XdgSet", FolderAccess::ReadOnly, "/x/data", "/home/u", "/home/acct", "/x/data/chimko/"},
        ChoiceCase{"XdgTrailingSlash", FolderAccess::ReadOnly, "/x/data//", "/home/u", "", "/x/data/chimko/"},
        ChoiceCase{"XdgRoot", FolderAccess::ReadOnly, "/", "/home/u", "", "/chimko/"},
        ChoiceCase{"XdgRelative", FolderAccess::ReadOnly, "x/data", "/home/u", "/home/acct",
                   "/home/u/.local/share/chimko/"},
        ChoiceCase{"XdgEmpty", FolderAccess::ReadOnly, "", "/home/u/", "", "/home/u/.local/share/chimko/"},
        ChoiceCase{"XdgUnset", FolderAccess::ReadOnly, std::nullopt, "/home/u", "/home/acct",
                   "/home/u/.local/share/chimko/"},
        ChoiceCase{"HomeUnset", FolderAccess::ReadOnly, std::nullopt, std::nullopt, "/home/acct",
                   "/home/acct/.local/share/chimko/"},
        ChoiceCase{"HomeRelative", FolderAccess::ReadOnly, std::nullopt, "home/u", "/home/acct",
                   "/home/acct/.local/share/chimko/"},
        ChoiceCase{"NoHomeAtAll", FolderAccess::ReadOnly, std::nullopt, std::nullopt, "", kProgram},
        ChoiceCase{"AccountHomeRelative", FolderAccess::ReadOnly, std::nullopt, "", "acct", kProgram}),
    [](const auto& info) { return std::string(info.param.what); });

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may stop
        // being valid once the variable changes.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Objects for the same variable may be nested: they are destroyed in reverse order, so the
    // inner one brings back the outer one's value and the outer one the original.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    // Stays empty when the variable was not set, so that the destructor removes it instead of
    // leaving it set to "".
    std::optional<std::string> old_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    // A failed stat gives 0, which matches none of the modes expected below, so a folder that was
    // not made fails the comparison.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(DataFolderForTest, WritableAndMissingFoldersKeepTheFiles) {
    TempDir dir;
    const ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    EXPECT_EQ(common::DataFolderFor(dir.path()), dir.path());
    EXPECT_EQ(common::DataFolderFor(dir / "gone/"), dir / "gone/");
}

TEST(DataFolderForTest, ReadOnlyFolderSendsTheFilesToXdgDataHome) {
    TempDir dir;
    std::filesystem::create_directory(dir / "prog");
    ASSERT_EQ(::chmod((dir / "prog").c_str(), 0555), 0);
    const ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").c_str());
    if (::geteuid() == 0) {
        // Root may write into a 0555 folder, so for root it is writable.
        EXPECT_EQ(common::DataFolderFor(dir / "prog/"), dir / "prog/");
    } else {
        EXPECT_EQ(common::DataFolderFor(dir / "prog/"), dir / "xdg/chimko/");
        const ScopedEnv home("HOME", (dir / "home").c_str());
        // Hides the absolute value set above until the end of this block, which forces the choice
        // on to HOME.
        const ScopedEnv relative("XDG_DATA_HOME", "relative");
        EXPECT_EQ(common::DataFolderFor(dir / "prog/"), dir / "home/.local/share/chimko/");
    }
    ::chmod((dir / "prog").c_str(), 0755);
}

TEST(EnsureDataFolderTest, MissingFoldersAreMadePrivateAndExistingOnesKept) {
    TempDir dir;
    const mode_t parentMode = ModeOf(dir.path());
    // A umask that would leave the owner without write access to the folders
    // made: the data folder must be usable all the same.
    const mode_t saved = ::umask(0277);
    // A plain mkdir with mode 0700 under this umask would give 0500, and a user other than root
    // could then not make the next level inside it.
    const bool made = common::EnsureDataFolder(dir / "xdg/share/chimko/");
    ::umask(saved);
    // Checked only after the umask is back, since a failed ASSERT leaves the test at once and
    // would pass the odd umask on to later tests.
    ASSERT_TRUE(made);
    EXPECT_EQ(ModeOf(dir / "xdg"), 0700u);
    EXPECT_EQ(ModeOf(dir / "xdg/share"), 0700u);
    EXPECT_EQ(ModeOf(dir / "xdg/share/chimko"), 0700u);

    // An existing folder keeps its permissions.
    ASSERT_EQ(::chmod((dir / "xdg/share/chimko").c_str(), 0750), 0);
    EXPECT_TRUE(common::EnsureDataFolder(dir / "xdg/share/chimko/"));
    // 0750 differs from the 0700 of a new folder, so resetting the mode of an existing one would
    // show here.
    EXPECT_EQ(ModeOf(dir / "xdg/share/chimko"), 0750u);
    EXPECT_EQ(ModeOf(dir.path()), parentMode);  // the folder above was there: untouched
}

TEST(EnsureDataFolderTest, FileInTheWayFails) {
    TempDir dir;
    dir.Write("xdg", "not a folder");
    EXPECT_FALSE(common::EnsureDataFolder(dir / "xdg/chimko/"));
    EXPECT_FALSE(common::EnsureDataFolder(""));
}

}  // namespace
