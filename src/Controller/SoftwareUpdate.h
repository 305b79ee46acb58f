// Software update: at most once a week (or when forced) the operator is
// asked whether to look for a newer version on the update site (station
// setting "/Update/Site", "http://host[:port]").  The site's "/updates" list
// names one version per line with its installer's URL; the first version
// newer than the running program is downloaded into the data folder.
//
// A downloaded program is never started: the operator is told where the
// file is and runs it after checking it.  A download counts only when the
// reply announced its length and exactly that many bytes arrived; a short
// file is deleted.
//
// Questions, messages and the progress go through the prompt seam, so the
// whole check runs without a display; the time comes from zv::Now().
#pragma once

#include <string>

#include <wx/string.h>

// Asks "Would you like to check for an update?" when the next check is due
// or force is set; on Yes runs RunSoftwareUpdate and, when that succeeded,
// moves the next check seven days on and saves the settings.
void CheckForUpdates(bool force);

// True when the check ended normally: no newer version, or the installer
// was saved and the operator told where.  False (after a message) when the
// site could not be reached or a download was incomplete.
bool RunSoftwareUpdate();

// The rest of the first line of list whose version ("5.4 J90": major "."
// minor, blanks, letter, build) is newer than version; "" when none is.
wxString FindNewerVersion(const wxString& list, const char* version);
// The same against the running program's version.
wxString FindNewerVersion(const wxString& list);

// Downloads url into the data folder as fileName (and into *memoryCopy when
// given) with progress labelled label.  True only when the reply announced
// a Content-Length and exactly that many bytes arrived; otherwise the file
// is removed.  Bytes beyond the announced length are ignored.
bool DownloadUrlToFile(const std::string& url, const wxString& label, const wxString& fileName,
                       std::string* memoryCopy = nullptr);

// Where DownloadUrlToFile puts fileName.
wxString UpdateFilePath(const wxString& fileName);
