/*
 * Resolves the user's well-known folders on Linux and creates folders with their parents. The
 * sources are XDG environment variables, user-dirs.dirs, the home folder, /proc/self/exe and the
 * loaded module's own path. getSystemFolder first consults a mutex-guarded map of per-id
 * overrides, then applies one rule per id. The helpers share one convention: an empty string means
 * unknown, and any rule built on the home folder yields empty when no home folder is known. Only
 * UserCaches does more than read the file system, creating its folder when stat fails.
 */
#include "core/File.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace duvo::files
{

namespace
{
constexpr char const* kVendorFolder = "Duvo Digital";

// An unset variable and one set to the empty string both give empty, so callers cannot tell them
// apart.
std::string environment(char const* name)
{
    char const* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::string absoluteEnvironment(char const* name)
{
    std::string value = environment(name);
    return !value.empty() && value.front() == '/' ? value : std::string();
}

// Returns empty when no home folder is known, so callers never build a root-based path such as
// "/.cache".
std::string underHome(std::string const& relative)
{
    std::string const home = File::getHomeFolder();
    return home.empty() ? std::string() : home + relative;
}

std::string firstDataDir()
{
    std::string const dirs = environment("XDG_DATA_DIRS");
    // Takes the text before the first colon, or the whole value when there is none:
    // "/opt/a:/usr/b" gives "/opt/a". An unset, empty or relative first entry gives /usr/share.
    std::string const first = dirs.substr(0, dirs.find(':'));
    return !first.empty() && first.front() == '/' ? first : std::string("/usr/share");
}

std::string userConfigFolder()
{
    std::string const config = absoluteEnvironment("XDG_CONFIG_HOME");
    return !config.empty() ? config : underHome("/.config");
}

// An XDG user folder (documents, music): the environment, then user-dirs.dirs, then the fallback.
std::string userFolder(char const* key, char const* fallback)
{
    std::string folder = absoluteEnvironment(key);
    if (!folder.empty())
        return folder;

    std::string const config = userConfigFolder();
    if (!config.empty())
    {
        std::ifstream file(config + "/user-dirs.dirs");
        std::string const prefix = std::string(key) + "=\"";
        std::string line;
        // Every line is read and the last valid match wins; a line must start with KEY=" and end
        // with a quote.
        while (std::getline(file, line))
        {
            // The length test rejects a bare KEY=" line, where the only quote is the opening one.
            if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
                line.back() != '"')
                continue;
            std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
            // Only a leading $HOME is expanded: with HOME=/h, "$HOME/Music" becomes "/h/Music". A
            // value that is still not absolute is skipped.
            if (value.compare(0, 5, "$HOME") == 0)
            {
                std::string const home = File::getHomeFolder();
                if (home.empty())
                    continue;
                value = home + value.substr(5);
            }
            if (!value.empty() && value.front() == '/')
                folder = value;
        }
        if (!folder.empty())
            return folder;
    }
    return underHome(fallback);
}

std::string executablePath()
{
    std::array<char, 2048> buffer{};
    // readlink writes no terminator, so the returned length bounds the string. One byte is held
    // back, so a longer target comes back cut to 2047 bytes.
    ssize_t const length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

std::string parentFolder(std::string const& path)
{
    // "/a/b/c" gives "/a/b"; "/a" gives "" because the slash is at index 0, as does a path with no
    // slash.
    auto const slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Contents/Resources beside the binary folder of the module (plug-in bundle) this code is linked into.
std::string bundleResources()
{
    Dl_info info{};
    // dladdr on a function of this module names the shared object holding it, not the host
    // executable.
    if (::dladdr(reinterpret_cast<void const*>(&bundleResources), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // Goes two levels up, so "/p/B/Contents/arch/lib.so" gives "/p/B/Contents", and then
    // "/Resources" is appended.
    std::string const contents = parentFolder(parentFolder(info.dli_fname));
    return contents.empty() ? std::string() : contents + "/Resources";
}

std::mutex& overridesMutex()
{
    // Function-local statics are built on first use, so they exist even when getSystemFolder runs
    // during another file's static initialisation.
    static std::mutex mutex;
    return mutex;
}

std::map<int, std::string>& overrides()
{
    static std::map<int, std::string> folders;
    return folders;
}

bool isFolder(std::string const& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

std::string File::getHomeFolder()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;

    // sysconf may return -1 when there is no fixed limit; 16384 bytes are then used for the
    // entry's strings.
    long const suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
    struct passwd entry
    {
    };
    struct passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, and home then stays
    // empty.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        home = result->pw_dir;
    return home;
}

bool File::createFolderWithParents(std::string const& folder, unsigned int mode)
{
    if (folder.empty())
        return false;
    // Walk the path from its root, creating each missing component.
    std::size_t pos = 0;
    // For "/a/b" the prefixes are "/a" and then "/a/b". The search starts one past pos, so the
    // leading slash is never a prefix on its own, and the last prefix is the whole path.
    while (pos != std::string::npos)
    {
        pos = folder.find('/', pos + 1);
        std::string const prefix = folder.substr(0, pos);
        struct stat status
        {
        };
        if (!prefix.empty() && ::stat(prefix.c_str(), &status) != 0)
            ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)); // failures show in the final check
    }
    // Only this check decides the result, so an existing path that is a plain file gives false.
    return isFolder(folder);
}

void File::setSystemFolderOverride(SystemFolderID id, std::string const& folder)
{
    std::lock_guard<std::mutex> const lock(overridesMutex());
    if (folder.empty())
        overrides().erase(id);
    else
        overrides()[id] = folder;
}

File File::getSystemFolder(SystemFolderID id)
{
    {
        // The lock covers only the override lookup; the fallback rules below run unlocked.
        std::lock_guard<std::mutex> const lock(overridesMutex());
        auto const it = overrides().find(id);
        // An override is returned as stored, without the folder creation that UserCaches otherwise
        // gets.
        if (it != overrides().end())
            return File(it->second);
    }

    switch (id)
    {
    case UserCaches:
    {
        std::string base = absoluteEnvironment("XDG_CACHE_HOME");
        if (base.empty())
            base = underHome("/.cache");
        if (base.empty())
            return File(); // no home folder: no caches folder
        std::string const folder = base + "/" + kVendorFolder + "/";
        struct stat status
        {
        };
        // Any existing entry, even a plain file, skips the creation.
        if (::stat(folder.c_str(), &status) != 0)
            createFolderWithParents(folder, 0755);
        return File(folder);
    }
    case SystemLibrary:
        return File(firstDataDir());
    case UserLibrary:
    {
        std::string const data = absoluteEnvironment("XDG_DATA_HOME");
        return File(!data.empty() ? data : underHome("/.local/share"));
    }
    case UserDocuments:
        return File(userFolder("XDG_DOCUMENTS_DIR", "/Documents"));
    case UserMusic:
        return File(userFolder("XDG_MUSIC_DIR", "/Music"));
    case ExecutablePath:
        return File(executablePath());
    case UserApplicationSupport:
        return File(userConfigFolder());
    case CommonApplicationSupport:
        return File(firstDataDir());
    case BundleResources:
        return File(bundleResources());
    }
    // Reached for a value outside the enumeration, giving an empty path.
    return File();
}

} // namespace duvo::files
