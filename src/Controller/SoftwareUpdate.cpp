/*
 * Checks an update site for a newer build and saves its installer. CheckForUpdates gates on the
 * stored next-check time and on the operator's answer, then calls RunSoftwareUpdate. That function
 * fetches the site's list through DownloadUrlToFile, both into the file "updates" and into memory,
 * and picks a line with FindNewerVersion. It then downloads the URL that starts the rest of that
 * line. Versions compare field by field in the order major, minor, letter, build, and each
 * download opens and closes its own progress display.
 */
#include "SoftwareUpdate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <wx/filefn.h>

#include "AppValues.h"
#include "Config.h"
#include "HttpFile.h"
#include "LogFile.h"
#include "Narrow.h"
#include "Prompt.h"
#include "SettingKeys.h"
#include "StationUtils.h"
#include "ZvClock.h"

namespace {

// Seven days of 86400 seconds each.
constexpr long long kWeekSeconds = 604800;
constexpr int kBlockSize = 65536;
const char* const kTitle = "Software Updates";
const char* const kNoContact = "Unable to contact update site.\nTry again later.";

// Newer compares these fields in declaration order; the letter is unsigned so it compares by byte
// value.
struct Version {
    long major = 0;
    long minor = 0;
    unsigned char letter = 0;
    long build = 0;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// atol reads the value starting at i, and i then moves past blanks, signs and digits. For " -12x"
// from 0 the value is -12 and i ends at the 'x', index 4.
long Number(const std::string& text, size_t& i)
{
    long value = std::atol(text.c_str() + i);
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return value;
}

// Reads major "." minor, blanks, letter, build from text at i and leaves i
// after the build's digits and the blanks that follow.
Version ParseVersion(const std::string& text, size_t& i)
{
    Version v;
    v.major = Number(text, i);
    while (i < text.size() && text[i] == '.')
        ++i;
    v.minor = Number(text, i);
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Any single character other than a line end becomes the letter, so "5.4 90" gives letter '9'
    // and build 0.
    if (i < text.size() && text[i] != '\r' && text[i] != '\n')
        v.letter = static_cast<unsigned char>(text[i++]);
    v.build = Number(text, i);
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return v;
}

// Lexicographic, so 5.4 K1 is newer than 5.4 J90 whatever the builds.
bool Newer(const Version& a, const Version& b)
{
    return std::tie(a.major, a.minor, a.letter, a.build) > std::tie(b.major, b.minor, b.letter, b.build);
}

wxString Setting(const char* key)
{
    // Without a config the site is empty, and RunSoftwareUpdate reports that the site cannot be
    // contacted.
    return theConfig ? theConfig->getConfig(key) : wxString();
}

// The site's list address: the site with its trailing "/" dropped, then "/updates".
std::string ListUrl(const wxString& site)
{
    std::string url = toNarrow(site);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + "/updates";
}

} // namespace

wxString FindNewerVersion(const wxString& list, const char* version)
{
    size_t p = 0;
    // A null version parses as all zeros, so any line with a positive field counts as newer.
    const Version mine = ParseVersion(version ? version : "", p);
    const std::string text = toNarrow(list);
    size_t i = 0;
    // The first newer line wins, not the newest one, so the list's order decides.
    while (i < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        const std::string line = text.substr(i, end - i);
        size_t at = 0;
        const Version theirs = ParseVersion(line, at);
        if (Newer(theirs, mine))
            return fromNarrow(line.substr(at));
        // Runs of CR and LF, blank lines included, are skipped; npos means no line is left.
        i = text.find_first_not_of("\r\n", end);
        if (i == std::string::npos)
            break;
    }
    return wxString();
}

wxString FindNewerVersion(const wxString& list)
{
    return FindNewerVersion(list, programVersion);
}

wxString UpdateFilePath(const wxString& fileName)
{
    return fromNarrow(GetAppDataFolder()) + "/" + fileName;
}

bool DownloadUrlToFile(const std::string& url, const wxString& label, const wxString& fileName,
                       std::string* memoryCopy)
{
    Prompt& prompt = ThePrompt();
    prompt.ProgressStart("Check in with Server", wxString::Format("Checking the update site %s", fromNarrow(url)),
                         100);
    prompt.ProgressUpdate(0, "Checking in with the server.");

    HttpFile http;
    // A nonzero result from Open means failure; Close is still called before returning.
    if (http.Open(url) != 0) {
        logError(ZV_HERE, "Unable to open url %s", url.c_str());
        http.Close();
        prompt.ProgressEnd();
        return false;
    }
    const int length = http.GetContentLength();
    logInfo(ZV_HERE, "File Download Starting: %s\nFile size: %i\nStarting to download...", url.c_str(), length);
    // Without an announced length nothing tells a whole file from a cut one.
    if (!http.HasContentLength() || length < 0) {
        logError(ZV_HERE, "No content length from %s", url.c_str());
        http.Close();
        prompt.ProgressEnd();
        return false;
    }

    const wxString path = UpdateFilePath(fileName);
    // Binary mode, with any earlier file of the same name truncated.
    std::FILE* out = std::fopen(path.utf8_string().c_str(), "wb");
    if (!out) {
        logCritical(ZV_HERE, "Unable to save to zvi.exe file");
        http.Close();
        prompt.ProgressEnd();
        return false;
    }
    // Cleared so that it holds only this download.
    if (memoryCopy)
        memoryCopy->clear();

    // One byte more than a block: Read stores a zero after what it received.
    std::vector<char> block(kBlockSize + 1);
    int total = 0;
    bool written = true;
    while (total < length) {
        const int wanted = length - total;
        // Read hands out at most size - 1 socket bytes, but up to size bytes
        // of what came with the headers: anything past wanted is dropped.
        const int n = http.Read(block.data(), std::min(kBlockSize, wanted + 1));
        // A zero or negative read ends the loop, and the length check below then reports the
        // download as incomplete.
        if (n <= 0)
            break;
        const int take = std::min(n, wanted);
        if (memoryCopy)
            memoryCopy->append(block.data(), static_cast<size_t>(take));
        if (std::fwrite(block.data(), 1, static_cast<size_t>(take), out) != static_cast<size_t>(take)) {
            written = false;
            break;
        }
        total += take;
        // Widened so that total * 100 cannot overflow int; 32768 of 65536 bytes gives 50.
        const int percent = length > 0 ? static_cast<int>(static_cast<long long>(total) * 100 / length) : 100;
        prompt.ProgressUpdate(percent, wxString::Format("Downloading %s (%d/%d)", label, total, length));
    }
    prompt.ProgressEnd();
    http.Close();
    // A failed close can lose buffered bytes, so it counts as a failed write.
    if (std::fclose(out) != 0)
        written = false;
    // For example, 1000 bytes announced and 600 received: the file is removed and false is
    // returned.
    if (!written || total != length) {
        logError(ZV_HERE, "Download of %s incomplete: %d of %d bytes", url.c_str(), total, length);
        wxRemoveFile(path);
        if (memoryCopy)
            memoryCopy->clear();
        return false;
    }
    return true;
}

bool RunSoftwareUpdate()
{
    Prompt& prompt = ThePrompt();
    const wxString site = Setting(StationKey::UpdateSite);
    std::string list;
    // An empty site skips the download and shows the same message as a failed one.
    if (site.empty() || !DownloadUrlToFile(ListUrl(site), "Getting list of files to update", "updates", &list)) {
        prompt.Message(kNoContact, kTitle, wxOK);
        return false;
    }
    const wxString newer = FindNewerVersion(fromNarrow(list));
    if (newer.empty()) {
        prompt.Message("No update available.\nTry again later.", kTitle, wxOK);
        return true;
    }
    // The URL is the text before the first space, then before the first tab.
    const wxString url = newer.BeforeFirst(' ').BeforeFirst('\t');
    const wxString installer = "zvi.exe";
    if (!DownloadUrlToFile(toNarrow(url), "ZorvaneInstaller", installer)) {
        prompt.Message(kNoContact, kTitle, wxOK);
        return false;
    }
    // Never started from here: what came over plain HTTP is checked by the
    // operator before it runs.
    const wxString path = UpdateFilePath(installer);
    logInfo(ZV_HERE, "Update installer saved as %s", toNarrow(path).c_str());
    prompt.Message(wxString::Format("The update was downloaded to\n%s\nCheck it, then run it to install the update.",
                                    path),
                   kTitle, wxOK | wxICON_INFORMATION);
    return true;
}

void CheckForUpdates(bool force)
{
    // A missing or empty setting reads as 0, so the check is due.
    const long long next = std::atoll(toNarrow(Setting(StationKey::NextUpdateCheck)).c_str());
    const long long now = zv::NowSeconds();
    if (now < next && !force)
        return;
    const int answer = ThePrompt().Message("Would you like to check for an update?", kTitle,
                                           wxYES_NO | wxNO_DEFAULT | wxCENTRE);
    // The time is moved on only after a run that returned true, which includes "no update
    // available"; No or a failure leaves it, so the question comes again on the next call.
    if (answer != wxYES || !RunSoftwareUpdate() || !theConfig)
        return;
    // 32 bytes hold any long long written in decimal.
    char text[32];
    std::snprintf(text, sizeof text, "%lld", now + kWeekSeconds);
    theConfig->setConfig(StationKey::NextUpdateCheck, text);
    std::snprintf(text, sizeof text, "%lld", now);
    theConfig->setConfig(StationKey::LastUpdateCheck, text);
    theConfig->saveConfig();
}
