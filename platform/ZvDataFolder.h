// The program's per-user data folder.
//
//   $APPDATA/Kestavar/Zorvane          when APPDATA is set (tests set it),
//   $XDG_DATA_HOME/Kestavar/Zorvane    else when XDG_DATA_HOME is set,
//   $HOME/.local/share/Kestavar/Zorvane otherwise.
//
// The result has no trailing separator.  Both "Kestavar" and "Zorvane" are
// created when missing (a failure to create them is not reported here: the
// files opened there report it).  This is the one place that computes the
// folder; the log and the station utilities call it.
#pragma once

#include <string>

namespace zv {

struct DataFolderInfo {
    std::string folder;     // the data folder, without trailing "/"; empty when no base exists
    bool appDataSet = false; // APPDATA was set
    std::string base;       // the base folder the path was built on
};

DataFolderInfo ComputeDataFolder();

// Creates one folder level; true when it exists afterwards.
bool MakeFolder(const std::string& path);
bool IsFolder(const std::string& path);
bool FileExists(const std::string& path);

} // namespace zv
