// The login autostart entry: where it goes, how the program's path is quoted,
// and writing and removing it.
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "support/temp_dir.h"

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvValue {
public:
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not survive setenv or unsetenv. An empty optional means unset, which is kept
    // apart from an empty string.
    EnvValue(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // A variable that was absent before is removed again rather than left empty, so later tests
    // see the environment they would have seen without this object.
    ~EnvValue() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(AutostartFolder, FollowsXdgConfigHomeThenHome) {
    const struct {
        std::optional<std::string> config, home;
        std::string folder;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/autostart/"},
        {"/cfg/", "/home/u", "/cfg/autostart/"},
        {std::nullopt, "/home/u", "/home/u/.config/autostart/"},
        {"relative/cfg", "/home/u", "/home/u/.config/autostart/"},  // not absolute: ignored
        {"", "/home/u", "/home/u/.config/autostart/"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "relative", ""},
    };
    // Both guards live for one pass of the loop, so each row starts from the real environment and
    // not from the row before it.
    for (const auto& c : cases) {
        EnvValue config("XDG_CONFIG_HOME", c.config);
        EnvValue home("HOME", c.home);
        EXPECT_EQ(platform::AutostartFolder(), c.folder) << c.config.value_or("(unset)");
    }
}

TEST(AutostartEntryText, QuotesTheProgramAsTheDesktopEntryFormatAsks) {
    // The expected lines are raw strings, so their backslashes count as written. A single
    // backslash in the path becomes two through quoting and four through value escaping; a double
    // quote ends up behind two.
    const struct {
        std::string executable, exec;
    } cases[] = {
        {"/opt/chimko/Chimko", R"(Exec="/opt/chimko/Chimko" "--minimized")"},
        {"/home/u/My Alarm/Chimko", R"(Exec="/home/u/My Alarm/Chimko" "--minimized")"},
        // '"', '`', '$' and '\' get a backslash inside the quotes; the value
        // escaping then doubles every backslash. '%' is doubled.
        {"/a\"b/Chimko", R"(Exec="/a\\"b/Chimko" "--minimized")"},
        {"/a$HOME`x`/Chimko", R"(Exec="/a\\$HOME\\`x\\`/Chimko" "--minimized")"},
        {"/a\\b/Chimko", R"(Exec="/a\\\\b/Chimko" "--minimized")"},
        {"/100%/Chimko", R"(Exec="/100%%/Chimko" "--minimized")"},
    };
    for (const auto& c : cases) {
        platform::AutostartEntry e;
        e.fileName = "chimko.desktop";
        e.name = "Chimko";
        e.executable = c.executable;
        e.arguments = {"--minimized"};
        const std::string text = platform::AutostartEntryText(e);
        // The newlines on both sides make this match a whole line, so an extra argument or
        // trailing text fails.
        EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Chimko\n", 0), 0u) << text;
    }
}

TEST(SetAutostart, WritesAndRemovesTheEntry) {
    TempDir dir;
    // Declared after the directory, so it is destroyed first and the environment stops pointing
    // there before the directory object goes.
    EnvValue config("XDG_CONFIG_HOME", dir.path() + "config");  // the folder does not exist yet
    platform::AutostartEntry e;
    e.fileName = "chimko.desktop";
    e.name = "Chimko";
    e.nameJa = "Chimko アラーム";
    e.executable = "/opt/chimko/Chimko";
    const std::string path = dir.path() + "config/autostart/chimko.desktop";

    EXPECT_FALSE(platform::AutostartEnabled(e.fileName));
    // Starting from -1 shows that success really stores 0 in err.
    int err = -1;
    ASSERT_TRUE(platform::SetAutostart(e, true, &err));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(platform::AutostartEnabled(e.fileName));
    EXPECT_EQ(dir.Read("config/autostart/chimko.desktop"), platform::AutostartEntryText(e));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_TRUE(platform::SetAutostart(e, false, &err));
    EXPECT_FALSE(platform::AutostartEnabled(e.fileName));
    // Removing an entry that is not there is no error.
    EXPECT_TRUE(platform::SetAutostart(e, false, &err));
}

TEST(SetAutostart, ReportsAFolderThatCannotBeMade) {
    TempDir dir;
    // A regular file in the folder's place blocks creation even for root, which a permission bit
    // would not.
    dir.Write("config", "a file where the folder should be");
    EnvValue config("XDG_CONFIG_HOME", dir.path() + "config");
    platform::AutostartEntry e;
    e.fileName = "chimko.desktop";
    e.executable = "/opt/chimko/Chimko";
    // Starts at 0, so a nonzero value afterwards must come from the failed call.
    int err = 0;
    EXPECT_FALSE(platform::SetAutostart(e, true, &err));
    EXPECT_NE(err, 0);
}

}  // namespace
