/*
 * Finds the per-user data folder from the first non-empty of APPDATA, XDG_DATA_HOME and
 * HOME/.local/share. It creates each folder level in turn and ignores creation failures. Thin stat
 * wrappers answer existence questions.
 */
#include "ZvDataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace zv {

namespace {
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string withoutTrailingSlash(std::string s)
{
    // Stops at one character so that "/" survives; "/home/u//" becomes "/home/u".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    // An existing folder counts as success; an existing file with that name does not.
    return errno == EEXIST && IsFolder(path);
}

DataFolderInfo ComputeDataFolder()
{
    DataFolderInfo info;
    std::string base = env("APPDATA");
    // An empty APPDATA counts as unset.
    info.appDataSet = !base.empty();
    if (base.empty()) {
        base = env("XDG_DATA_HOME");
        if (base.empty()) {
            std::string home = env("HOME");
            if (!home.empty()) {
                base = withoutTrailingSlash(home) + "/.local/share";
                // ~/.local/share may not exist on a fresh account.
                MakeFolder(withoutTrailingSlash(home) + "/.local");
                MakeFolder(base);
            }
        }
    }
    // With no usable variable, both folder and base stay empty.
    if (base.empty())
        return info;
    info.base = withoutTrailingSlash(base);
    MakeFolder(info.base);
    MakeFolder(info.base + "/Kestavar");
    info.folder = info.base + "/Kestavar/Zorvane";
    MakeFolder(info.folder);
    return info;
}

} // namespace zv
