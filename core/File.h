#pragma once

#include <string>

namespace duvo::files
{

// A path in the file system, and the well-known folders of the user's machine.
//
// Linux mapping of the system folders (XDG base directories; an empty HOME falls back to the
// user database):
// - UserCaches: $XDG_CACHE_HOME/Duvo Digital/ or $HOME/.cache/Duvo Digital/ (created)
// - SystemLibrary: first entry of $XDG_DATA_DIRS, or /usr/share
// - UserLibrary: $XDG_DATA_HOME, or $HOME/.local/share
// - UserDocuments, UserMusic: the XDG user folders (environment, then user-dirs.dirs), or
//   $HOME/Documents, $HOME/Music
// - ExecutablePath: the running executable, from /proc/self/exe
// - UserApplicationSupport: $XDG_CONFIG_HOME, or $HOME/.config
// - CommonApplicationSupport: first entry of $XDG_DATA_DIRS, or /usr/share, unless the plug-in
//   frame sets it
// - BundleResources: Contents/Resources of the bundle holding this code, unless the plug-in frame
//   sets it
//
// Threads: message thread or set-up code, never the audio thread (environment, file system, a mutex).
// Allocation: every call allocates.
class File
{
public:
    enum SystemFolderID : int
    {
        UserCaches = 0,
        SystemLibrary = 1,
        UserLibrary = 2,
        UserDocuments = 3,
        UserMusic = 4,
        ExecutablePath = 5,
        UserApplicationSupport = 6,
        CommonApplicationSupport = 7,
        BundleResources = 8
    };

    File() = default;
    explicit File(std::string fullPath) : path(std::move(fullPath)) {}

    std::string getFullPath() const { return path; }

    // The folder for the id (an empty path for an unknown id, or for a folder under the home folder
    // when no home folder is known). UserCaches is created with its missing parents (mode 0755)
    // when it does not exist; a failure to create it is ignored and the path returned all the same.
    static File getSystemFolder(SystemFolderID id);

    // Makes getSystemFolder answer the given path for the id; an empty path restores the default.
    static void setSystemFolderOverride(SystemFolderID id, std::string const& folder);

    // Creates the folder and its missing parents with the permission bits given (subject to the
    // umask). Returns true when the folder exists afterwards.
    static bool createFolderWithParents(std::string const& folder, unsigned int mode = 0755);

    // HOME when set and not empty, otherwise the home folder of the user database, otherwise "".
    static std::string getHomeFolder();

private:
    std::string path;
};

} // namespace duvo::files
