/*
 * Tests how File resolves per-user and system folders on a POSIX system from HOME, the XDG
 * variables and a user-dirs.dirs file, and how EditingCoreInit stores the caches folder in the
 * property container. The fixture clears the listed variables, sets a fixed umask, makes a
 * temporary folder with mkdtemp and points HOME at it, so every expected path is built from root.
 * Tests then call setenv and unsetenv directly, and TearDown deletes the whole tree. modeOf checks
 * that a folder exists and reads its permission bits in one call.
 */
#include "core/EditingCore.h"
#include "core/File.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders_test
{

using duvo::files::File;

namespace
{
// Every name here is cleared in SetUp, so each test starts from the defaults unless it sets a
// variable itself.
char const* const kVariables[] = {"HOME",          "XDG_CACHE_HOME",    "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_DATA_DIRS", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR"};

// Runs each test in a fresh temporary folder with the XDG variables cleared and HOME pointing there.
class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests change these variables freely; all of them are put back after each test.
        for (char const* name : kVariables)
            environment.set(name, std::nullopt);
        // A fixed mask makes the created folders come out as 0755 whatever mask the test run
        // inherits; the old mask goes back in TearDown.
        savedMask = ::umask(022);
        // mkdtemp rewrites the trailing XXXXXX of this array in place, so root is copied from
        // pattern only after it succeeds.
        char pattern[] = "/tmp/duvo-folders-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        environment.set("HOME", root);
    }

    void TearDown() override
    {
        ::umask(savedMask);
        // The quotes keep the shell from splitting the path; a name made by mkdtemp from this
        // pattern holds no quote.
        std::string const command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    static int modeOf(std::string const& path)
    {
        struct stat status
        {
        };
        // A failed stat (missing path) and a path that is not a folder both give -1, so callers
        // cannot tell the two apart.
        if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return -1;
        // 07777 keeps the permission bits plus the setuid, setgid and sticky bits, so 0755
        // compares exactly.
        return static_cast<int>(status.st_mode & 07777);
    }

    duvo::test::ScopedEnvironment environment;
    mode_t savedMask = 022;
    std::string root;
};

TEST_F(FoldersTest, CachesFolderIsMadeWithItsParents)
{
    struct Case
    {
        std::optional<std::string> xdgCacheHome; // relative to root when it starts without "/"
        std::string expected;                    // relative to root
    };
    // An unset, empty or relative XDG_CACHE_HOME falls back to $HOME/.cache. An absolute one is
    // used, and the folder is made together with each missing parent. For example,
    // "/xdg/deeper/cache" under root "/tmp/duvo-folders-ab12cd" is expected at
    // "/tmp/duvo-folders-ab12cd/xdg/deeper/cache/" plus the fixed subfolder.
    std::vector<Case> const cases = {
        {std::nullopt, "/.cache/Duvo Digital/"},
        {"", "/.cache/Duvo Digital/"},
        {"relative/cache", "/.cache/Duvo Digital/"}, // not absolute: ignored
        {"/xdg/deeper/cache", "/xdg/deeper/cache/Duvo Digital/"},
    };
    for (auto const& c : cases)
    {
        if (c.xdgCacheHome)
        {
            // Only absolute values get root in front, so they stay inside the temporary tree.
            // Empty and relative values pass unchanged so that their fallback is tested.
            std::string const value = (!c.xdgCacheHome->empty() && c.xdgCacheHome->front() == '/')
                                          ? root + *c.xdgCacheHome
                                          : *c.xdgCacheHome;
            ::setenv("XDG_CACHE_HOME", value.c_str(), 1);
        }
        else
        {
            ::unsetenv("XDG_CACHE_HOME");
        }
        // The call creates the folder as a side effect. Nothing is removed between cases, so the
        // second and third cases find the folder the first case made.
        std::string const path = File::getSystemFolder(File::UserCaches).getFullPath();
        EXPECT_EQ(path, root + c.expected);
        EXPECT_EQ(modeOf(path), 0755) << path;
    }
}

TEST_F(FoldersTest, ExistingCachesFolderIsLeftAlone)
{
    std::string const folder = root + "/.cache/Duvo Digital/";
    // The folder is made in advance with 0700 and holds a file. The lookup must return it without
    // changing its mode or removing its contents.
    ASSERT_TRUE(File::createFolderWithParents(folder, 0700));
    std::ofstream(folder + "keep.txt") << "x";

    EXPECT_EQ(File::getSystemFolder(File::UserCaches).getFullPath(), folder);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_TRUE(std::ifstream(folder + "keep.txt").good());
}

TEST_F(FoldersTest, FailedCreationStillAnswersThePath)
{
    // A regular file stands where XDG_CACHE_HOME points, so the subfolder cannot be made. The path
    // is still answered, modeOf gives -1, and a direct creation attempt reports false.
    std::ofstream(root + "/blocker") << "a file where a folder should go";
    ::setenv("XDG_CACHE_HOME", (root + "/blocker").c_str(), 1);
    std::string const path = File::getSystemFolder(File::UserCaches).getFullPath();
    EXPECT_EQ(path, root + "/blocker/Duvo Digital/");
    EXPECT_EQ(modeOf(path), -1);
    EXPECT_FALSE(File::createFolderWithParents(path));
}

TEST_F(FoldersTest, MissingHomeFallsBackToTheUserDatabase)
{
    struct passwd const* entry = ::getpwuid(::getuid());
    // getpwuid gives the account's home from the user database. databaseHome stays empty when
    // there is no entry.
    std::string const databaseHome = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
    // HOME unset and HOME empty must each give the database home.
    for (bool unset : {true, false})
    {
        if (unset)
            ::unsetenv("HOME");
        else
            ::setenv("HOME", "", 1);
        EXPECT_EQ(File::getHomeFolder(), databaseHome);

        // The load-time set-up does not fail without HOME.
        ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        // Each pass constructs and destroys a temporary EditingCoreInit, so the set-up runs twice
        // in one process.
        EXPECT_NO_THROW(duvo::editing::properties::EditingCoreInit());
        EXPECT_EQ(duvo::editing::properties::getContainer()->getProperty<std::string>(0, ""),
                  root + "/cache/Duvo Digital/");
    }
}

TEST_F(FoldersTest, LoadTimeSetUpStoresTheCachesFolder)
{
    ::setenv("XDG_CACHE_HOME", (root + "/c").c_str(), 1);
    // Constructing the set-up object stores the resolved caches folder under kCachesFolderProperty
    // and makes the folder, with mode 0755 under the fixture's umask.
    duvo::editing::properties::EditingCoreInit const init;
    std::string const stored = duvo::editing::properties::getContainer()->getProperty<std::string>(
        duvo::editing::properties::kCachesFolderProperty, "");
    EXPECT_EQ(stored, root + "/c/Duvo Digital/");
    EXPECT_EQ(modeOf(stored), 0755);
}

TEST_F(FoldersTest, OtherFoldersFollowXdg)
{
    struct Case
    {
        File::SystemFolderID id;
        std::string expected;
    };
    // With no XDG variables these are the defaults under HOME and /usr/share. An id outside the
    // listed ones (42) gives an empty path.
    std::vector<Case> const defaults = {
        {File::SystemLibrary, "/usr/share"},
        {File::UserLibrary, root + "/.local/share"},
        {File::UserDocuments, root + "/Documents"},
        {File::UserMusic, root + "/Music"},
        {File::UserApplicationSupport, root + "/.config"},
        {File::CommonApplicationSupport, "/usr/share"},
        {static_cast<File::SystemFolderID>(42), ""},
    };
    for (auto const& c : defaults)
        EXPECT_EQ(File::getSystemFolder(c.id).getFullPath(), c.expected) << c.id;

    ::setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/cfg").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", "/docs", 1);
    // user-dirs.dirs is read from XDG_CONFIG_HOME, and "$HOME/Tunes" in it expands against the
    // HOME set by the fixture.
    ASSERT_TRUE(File::createFolderWithParents(root + "/cfg"));
    std::ofstream(root + "/cfg/user-dirs.dirs")
        << "# comment\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DOCUMENTS_DIR=\"$HOME/D\"\n";
    // XDG_DATA_DIRS answers its first entry (/opt/share). Music comes from the file, while
    // Documents keeps the environment's /docs over the file's "$HOME/D".
    std::vector<Case> const configured = {
        {File::SystemLibrary, "/opt/share"}, {File::UserLibrary, "/data/home"},
        {File::UserDocuments, "/docs"}, // the environment wins over user-dirs.dirs
        {File::UserMusic, root + "/Tunes"},  {File::UserApplicationSupport, root + "/cfg"},
    };
    for (auto const& c : configured)
        EXPECT_EQ(File::getSystemFolder(c.id).getFullPath(), c.expected) << c.id;
}

TEST_F(FoldersTest, ExecutablePathAndOverrides)
{
    // The executable path must be absolute and executable by this process.
    std::string const exe = File::getSystemFolder(File::ExecutablePath).getFullPath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_EQ(::access(exe.c_str(), X_OK), 0) << exe;

    File::setSystemFolderOverride(File::CommonApplicationSupport, "/opt/duvo");
    EXPECT_EQ(File::getSystemFolder(File::CommonApplicationSupport).getFullPath(), "/opt/duvo");
    // An empty override removes the previous one, so the default /usr/share is answered again;
    // OtherFoldersFollowXdg expects that default.
    File::setSystemFolderOverride(File::CommonApplicationSupport, "");
    EXPECT_EQ(File::getSystemFolder(File::CommonApplicationSupport).getFullPath(), "/usr/share");
    EXPECT_FALSE(File::getSystemFolder(File::BundleResources).getFullPath().empty());
}

} // namespace
} // namespace folders_test
