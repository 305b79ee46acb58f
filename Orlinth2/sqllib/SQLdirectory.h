// The data-source directory: short keys that name an ODBC data source with
// its schema and credentials, read from an administrator's text file
// ("/etc/sqldir", or the file named by ZV_SQLDIR so tests never touch /etc).
//
//     dsn.name.<key>     = <data-source name>
//     dsn.schema.<key>   = <schema>
//     dsn.userid.<key>   = <user id>
//     dsn.password.<key> = <password, letters rotated 13 places>
//
// Keys are lower-cased when read; lookups compare exactly.  The file is
// checked for changes at most once a minute and reloaded whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

struct SQLdirEntry {
    std::string key;
    std::string name;
    std::string schema;
    std::string userid;
    std::string password;
};

// The directory file's path: $ZV_SQLDIR when set, else "/etc/sqldir".
std::string sqlDirectoryPath();

class SQLdirectory
{
public:
    using Clock = std::function<std::int64_t()>;   // seconds

    SQLdirectory();
    // A directory over another file and clock (tests).
    SQLdirectory(std::string path, Clock clock);
    ~SQLdirectory() = default;
    SQLdirectory(const SQLdirectory&) = delete;
    SQLdirectory& operator=(const SQLdirectory&) = delete;

    int reload();
    bool needsReload();

    // A key without entry: getName answers the key itself, the others "".
    std::string getName(std::string key);
    std::string getSchema(std::string key);
    std::string getUserid(std::string key);
    std::string getPassword(std::string key);

    const std::string& path() const { return path_; }

private:
    std::string lookup(const std::string& key, std::string SQLdirEntry::*field, bool keyIfMissing);

    std::string path_;
    Clock clock_;
    std::atomic<std::int64_t> fileTime_{0};   // read and written outside the lock
    std::atomic<std::int64_t> checkTime_{0};
    std::map<std::string, SQLdirEntry> entries_;
    std::mutex mutex_;   // guards entries_ only
};
