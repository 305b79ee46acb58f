/*
 * Loads a text file of "dsn.<kind>.<key> value" lines into a map of entries keyed by lower-cased
 * key, and answers one field of one entry per lookup. reload parses the whole file into a fresh
 * map, swaps it in under the mutex and then records the file's modification time. A failed stat or
 * open returns -1, sets the recorded time to 0 and keeps the old entries. Every lookup first calls
 * needsReload, which stats the file at most once per 60 seconds of the injected clock and reports
 * whether the time differs from the recorded one.
 */
#include "SQLdirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "LogFile.h"
#include "Utilities.h"

namespace {

enum NameValueType { kIllegal = 0, kName, kSchema, kUserid, kPassword };

struct Prefix {
    const char* text;
    NameValueType type;
};
// Prefixes are tried in order and compared without case; the first match sets the type and is
// skipped, so "DSN.Name.Sales = PROD" puts name "PROD" under key "sales".
const Prefix kPrefixes[] = {
    {"dsn.name.", kName},
    {"dsn.schema.", kSchema},
    {"dsn.userid.", kUserid},
    {"dsn.password.", kPassword},
};

bool isLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Gives the modification time in whole seconds; on failure returns false and leaves mtime as it
// was.
bool statTime(const std::string& path, std::int64_t& mtime)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    mtime = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

// One piece of the file, parsed as a line of its own, into the map.
void parsePiece(const std::string& path, const char* p, std::map<std::string, SQLdirEntry>& map)
{
    while (*p == ' ')
        ++p;
    if (*p == '#' || isLineEnd(*p))
        return;
    NameValueType type = kIllegal;
    for (const Prefix& prefix : kPrefixes) {
        const std::size_t n = std::strlen(prefix.text);
        if (strncasecmp(p, prefix.text, n) == 0) {
            type = prefix.type;
            p += n;
            break;
        }
    }
    if (type == kIllegal) {
        std::string rest(p);
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
            rest.pop_back();
        logError(ZV_HERE, "Unable to load line from \"%s\"\n%s", path.c_str(), rest.c_str());
    }
    // The key ends at a space, "=" or line end, and any run of spaces and "=" after it is skipped,
    // so "k=v", "k = v" and "k == v" read alike; the value stops at its first space and the rest
    // is dropped.
    const char* keyEnd = p;
    while (!isLineEnd(*keyEnd) && *keyEnd != ' ' && *keyEnd != '=')
        ++keyEnd;
    std::string key(p, keyEnd);
    makeLower(key);
    p = keyEnd;
    while (*p == ' ' || *p == '=')
        ++p;
    const char* valueEnd = p;
    while (!isLineEnd(*valueEnd) && *valueEnd != ' ')
        ++valueEnd;
    const std::string value(p, valueEnd);

    // operator[] creates the entry on first sight, so a key's four lines may come in any order and
    // fill one entry; a repeated line overwrites the earlier value.
    SQLdirEntry& entry = map[key];
    entry.key = key;
    switch (type) {
    case kName: entry.name = value; break;
    case kSchema: entry.schema = value; break;
    case kUserid: entry.userid = value; break;
    case kPassword: entry.password = rotateLetters(value); break;
    case kIllegal: logError(ZV_HERE, "Illegal nameValueType %d", static_cast<int>(type)); break;
    }
}

} // namespace

std::string sqlDirectoryPath()
{
    const char* env = std::getenv("ZV_SQLDIR");
    if (env && *env)
        return env;
    return "/etc/sqldir";
}

SQLdirectory::SQLdirectory()
    : SQLdirectory(sqlDirectoryPath(), [] { return static_cast<std::int64_t>(std::time(nullptr)); })
{
}

SQLdirectory::SQLdirectory(std::string path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock))
{
    // The result is not checked: an unreadable file leaves the directory empty with file time 0.
    reload();
}

int SQLdirectory::reload()
{
    logWarning(ZV_HERE, "Reloading %s", path_.c_str());
    std::int64_t mtime = 0;
    if (!statTime(path_, mtime)) {
        fileTime_ = 0;
        return -1;
    }
    std::FILE* file = std::fopen(path_.c_str(), "r");
    if (!file) {
        fileTime_ = 0;
        return -1;
    }
    std::map<std::string, SQLdirEntry> fresh;
    char piece[1023];   // lines are taken in pieces of at most 1022 characters
    while (std::fgets(piece, sizeof piece, file))
        parsePiece(path_, piece, fresh);
    std::fclose(file);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.swap(fresh);
    }
    fresh.clear();   // the old entries go outside the lock
    fileTime_ = mtime;
    return 0;
}

bool SQLdirectory::needsReload()
{
    const std::int64_t now = clock_();
    if (checkTime_ > now)   // the clock was set back
        checkTime_ = now;
    // With a check at 1000, a call at 1059 returns false and one at 1060 stats the file;
    // checkTime_ starts at 0, so the first call stats once the clock reads 60 or more.
    if (checkTime_ > now - 60)
        return false;
    std::int64_t mtime = 0;
    if (!statTime(path_, mtime)) {
        // The check time stays, so every later lookup looks again.
        logError(ZV_HERE, "%s is missing %d", path_.c_str(), errno);
        return false;
    }
    checkTime_ = now;
    // Any difference, older or newer, asks for a reload; after a failed reload the time is 0, so
    // any readable file then differs.
    return mtime != fileTime_;
}

std::string SQLdirectory::lookup(const std::string& key, std::string SQLdirEntry::*field, bool keyIfMissing)
{
    if (needsReload())
        reload();
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return keyIfMissing ? key : std::string();
    return it->second.*field;
}

std::string SQLdirectory::getName(std::string key) { return lookup(key, &SQLdirEntry::name, true); }
std::string SQLdirectory::getSchema(std::string key) { return lookup(key, &SQLdirEntry::schema, false); }
std::string SQLdirectory::getUserid(std::string key) { return lookup(key, &SQLdirEntry::userid, false); }
std::string SQLdirectory::getPassword(std::string key) { return lookup(key, &SQLdirEntry::password, false); }
