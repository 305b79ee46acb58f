// The settings table.  One process-wide table of lines shared by every
// Config object, guarded by one lock so that the HTTP, job and background
// threads may read while the GUI thread changes and saves.
//
// Invariants:
//  - each slot holds one line exactly as read, without its line end, or is
//    free (null); the table has lastIndex + 1 slots;
//  - a key matches a line when the line starts with key + "=" (letter case
//    ignored), so a key never hits a longer key that starts with it;
//  - a save writes a temporary file, flushes it to disk and renames it over
//    the old file in one step: the old file is never lost half-way.  Saves
//    run one at a time, each writing the table as it stood when it began.
#include "Config.h"

#include "LogFile.h"
#include "Utilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

Config* theConfig = nullptr;

namespace {

constexpr int kMaxLineChars = 2046;    // a longer line is split here
constexpr int kMaxLines = 20480;
constexpr int kTooBig = 10000;

struct Table {
    bool loaded = false;
    // The load stopped at the line limit: the file holds lines the table
    // lacks, so saving the table would drop them.
    bool truncated = false;
    std::vector<std::unique_ptr<std::string>> lines;
    int lastIndex() const { return loaded ? static_cast<int>(lines.size()) - 1 : -1; }
};

std::mutex tableMutex;
Table table;
// Serialises whole saves: every save of one file writes the same temporary
// file, so two at once would write into each other and one rename would
// find the temporary gone.  Taken before tableMutex, never inside it.
std::mutex saveMutex;

char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const std::string& line, const std::string& prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (fold(line[i]) != fold(prefix[i]))
            return false;
    return true;
}

std::string matchKey(const std::string& key)
{
    if (key.empty() || key.back() != '=')
        return key + "=";
    return key;
}

// Under tableMutex.
std::string valueOf(const std::string& rawKey)
{
    if (!table.loaded)
        return std::string();
    const std::string key = matchKey(trimSpaces(rawKey));
    for (const auto& line : table.lines) {
        if (!line || !startsWithNoCase(*line, key))
            continue;
        std::size_t i = key.size();
        const std::string& s = *line;
        while (i < s.size() && s[i] == ' ')
            ++i;
        while (i < s.size() && s[i] == '=')
            ++i;
        while (i < s.size() && s[i] == ' ')
            ++i;
        return trimSpaces(s.substr(i));
    }
    return std::string();
}

// Reads one line of at most kMaxLineChars characters; false at end of file.
// A line end right after a full-length piece belongs to that piece, so a
// line of exactly 2046 characters does not grow an empty line behind it.
bool readLine(std::FILE* f, std::string* out)
{
    out->clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            return true;
        out->push_back(static_cast<char>(c));
        if (static_cast<int>(out->size()) == kMaxLineChars) {
            int next = std::fgetc(f);
            if (next == '\r') {
                int after = std::fgetc(f);
                if (after == '\n')
                    return true;
                // A lone CR right after the piece counts as its line end.
                if (after != EOF)
                    std::ungetc(after, f);
                return true;
            }
            if (next != '\n' && next != EOF)
                std::ungetc(next, f);
            return true;
        }
    }
    return !out->empty();
}

} // namespace

bool loadcfg(const char* path)
{
    logInfo(ZV_HERE, "Loading Configuration information.");
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        logError(ZV_HERE, "Unable to open initialization info.");
        std::lock_guard<std::mutex> lk(tableMutex);
        if (!table.loaded) {
            table.lines.clear();
            table.lines.resize(128);
            table.loaded = true;
        }
        return false;
    }

    std::vector<std::unique_ptr<std::string>> lines;
    std::string line;
    bool truncated = false;
    while (readLine(f, &line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(std::make_unique<std::string>(line));
        if (static_cast<int>(lines.size()) == kMaxLines) {
            logError(ZV_HERE, "Maximum configuration file size exceeded %d", kMaxLines - 1);
            truncated = true;
            break;
        }
    }
    if (std::ferror(f))
        logError(ZV_HERE, "ini file read failure %d", errno);
    std::fclose(f);

    const int n = static_cast<int>(lines.size());
    int spare = (n - 1) / 10;
    if (spare < 128)
        spare = 128;
    lines.resize(static_cast<std::size_t>(n + spare));
    const int lastIndex = n + spare - 1;
    if (lastIndex > kTooBig)
        logError(ZV_HERE, "Configuration file TOO big %d", lastIndex);

    std::lock_guard<std::mutex> lk(tableMutex);
    table.lines.swap(lines);
    table.loaded = true;
    table.truncated = truncated;
    return true;
}

void unloadConfig()
{
    std::lock_guard<std::mutex> lk(tableMutex);
    table.lines.clear();
    table.loaded = false;
    table.truncated = false;
}

int configLastIndex()
{
    std::lock_guard<std::mutex> lk(tableMutex);
    return table.lastIndex();
}

int configLineCount()
{
    std::lock_guard<std::mutex> lk(tableMutex);
    int n = 0;
    for (const auto& l : table.lines)
        if (l)
            ++n;
    return n;
}

namespace {

// Under tableMutex: the first slot from `from` on whose line starts with the
// prefix, or -1.
int findPrefix(const std::string& prefix, int from)
{
    for (int i = from; i <= table.lastIndex(); ++i) {
        const auto& l = table.lines[static_cast<std::size_t>(i)];
        if (l && startsWithNoCase(*l, prefix))
            return i;
    }
    return -1;
}

// The shared step of the two iterating look-ups: the matching slot, with
// *index moved past it (or to lastIndex + 1); -1 also for a bad index,
// which is logged.
int nextMatch(std::unique_lock<std::mutex>& lk, const char* prefix, int* index)
{
    const int last = table.lastIndex();
    if (!index || *index < 0 || *index > last) {
        const int bad = index ? *index : -1;
        lk.unlock();
        logInfo(ZV_HERE, "Illegal config index %d", bad);
        return -1;
    }
    const int found = findPrefix(prefix ? prefix : "", *index);
    *index = found >= 0 ? found + 1 : last + 1;
    return found;
}

} // namespace

const char* lookupConfig(const char* prefix)
{
    std::lock_guard<std::mutex> lk(tableMutex);
    if (!table.loaded || !prefix)
        return nullptr;
    const int found = findPrefix(prefix, 0);
    return found < 0 ? nullptr : table.lines[static_cast<std::size_t>(found)]->c_str() + std::strlen(prefix ? prefix : "");
}

const char* lookupConfigNext(const char* prefix, int* index)
{
    std::unique_lock<std::mutex> lk(tableMutex);
    const int found = nextMatch(lk, prefix, index);
    return found < 0 ? nullptr : table.lines[static_cast<std::size_t>(found)]->c_str() + std::strlen(prefix ? prefix : "");
}

bool lookupConfigCopy(const char* prefix, std::string* rest)
{
    std::lock_guard<std::mutex> lk(tableMutex);
    if (!table.loaded || !prefix)
        return false;
    const int found = findPrefix(prefix, 0);
    if (found >= 0 && rest)
        *rest = table.lines[static_cast<std::size_t>(found)]->substr(std::strlen(prefix ? prefix : ""));
    return found >= 0;
}

bool lookupConfigNextCopy(const char* prefix, int* index, std::string* rest)
{
    std::unique_lock<std::mutex> lk(tableMutex);
    const int found = nextMatch(lk, prefix, index);
    if (found >= 0 && rest)
        *rest = table.lines[static_cast<std::size_t>(found)]->substr(std::strlen(prefix ? prefix : ""));
    return found >= 0;
}

Config::Config() = default;

Config::Config(const wxString& path) : path_(path)
{
    loadcfg(path.utf8_string().c_str());
}

Config::~Config() = default;

std::string Config::getConfigBytes(const std::string& key) const
{
    std::lock_guard<std::mutex> lk(tableMutex);
    return valueOf(key);
}

wxString Config::getConfig(const wxString& key) const
{
    return fromNarrow(getConfigBytes(toNarrow(key)));
}

wxString Config::getConfig(const wxString& key, const wxString& fallbackKey) const
{
    wxString v = getConfig(key);
    if (v.empty())
        v = getConfig(fallbackKey);
    return v;
}

wxString Config::getConfig(const wxString& key, const wxString& fallbackKey, const wxString& defaultValue) const
{
    wxString v = getConfig(key, fallbackKey);
    if (v.empty())
        v = defaultValue;
    return v;
}

void Config::setConfigBytes(const std::string& key, const std::string& value)
{
    std::unique_lock<std::mutex> lk(tableMutex);
    if (!table.loaded) {
        lk.unlock();
        logError(ZV_HERE, "Config data not loaded?");
        return;
    }
    const std::string match = matchKey(key);
    auto newLine = std::make_unique<std::string>(key + "=" + value);
    for (auto& l : table.lines) {
        if (l && startsWithNoCase(*l, match)) {
            l = std::move(newLine);
            return;
        }
    }
    for (auto& l : table.lines) {
        if (!l) {
            l = std::move(newLine);
            return;
        }
    }
    lk.unlock();
    logError(ZV_HERE, "TOO MANY CONFIG Parameters? ");
}

void Config::setConfig(const wxString& key, const wxString& value)
{
    setConfigBytes(toNarrow(key), toNarrow(value));
}

void Config::setConfigInt(const wxString& key, int value)
{
    setConfigBytes(toNarrow(key), std::to_string(value));
}

bool Config::saveConfig()
{
    return saveConfigAs(path_);
}

bool Config::saveConfigAs(const wxString& wpath)
{
    const std::string path = wpath.utf8_string();
    const std::string tmp = path + ".tmp";
    logInfo(ZV_HERE, "Saving Configuration information to %s.", path.c_str());

    std::lock_guard<std::mutex> saving(saveMutex);
    std::vector<std::string> snapshot;
    int lastIndex;
    bool truncated;
    {
        std::lock_guard<std::mutex> lk(tableMutex);
        truncated = table.truncated;
        lastIndex = table.lastIndex();
        if (table.loaded)
            for (const auto& l : table.lines)
                if (l)
                    snapshot.push_back(*l);
    }

    if (truncated) {
        logError(ZV_HERE, "Configuration not saved to %s: it was loaded cut short at %d lines, and saving "
                          "would lose the rest", path.c_str(), kMaxLines);
        return false;
    }

    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        logError(ZV_HERE, "Unable to open initialization info.");
        return false;
    }
    if (lastIndex < 0) {
        std::fclose(f);
        std::remove(tmp.c_str());
        return false;
    }
    for (const auto& line : snapshot) {
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF) {
            logError(ZV_HERE, "Unable to write config file %s %d", path.c_str(), errno);
            std::fclose(f);
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (lastIndex > kTooBig)
        logError(ZV_HERE, "Configuration file TOO big %d", lastIndex);
    // Write errors of buffered data show up only here.
    if (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0) {
        logError(ZV_HERE, "Unable to write config file %s %d", path.c_str(), errno);
        std::fclose(f);
        std::remove(tmp.c_str());
        return false;
    }
    if (std::fclose(f) != 0) {
        logError(ZV_HERE, "Unable to write config file %s %d", path.c_str(), errno);
        std::remove(tmp.c_str());
        return false;
    }
    // rename replaces the old file in one step; on failure the old file stays.
    const int rc = std::rename(tmp.c_str(), path.c_str());
    if (rc != 0) {
        const int err = errno;
        logError(ZV_HERE, "Configuration information rename wasn't successful %d %d\n%s\n%s", rc,
                 err, path.c_str(), tmp.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    logInfo(ZV_HERE, "Saving Configuration information to %s.", path.c_str());
    return true;
}
