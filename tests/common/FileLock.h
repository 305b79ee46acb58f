// A tournament file held by a connection of the test, as another program
// (the sqlite3 shell, a backup) holds it with "begin exclusive" or "begin
// immediate".  SQLite orders the connections of one process as it orders
// processes, so the program under test, or a check in this process, meets
// the lock as it would meet another program's.  Release takes nothing back
// and writes nothing: the file stays byte for byte as it was.
#pragma once

#include <string>

#include <sqlite3.h>

namespace zvtest {

class FileLock
{
public:
    explicit FileLock(const std::string& file, const char* begin = "begin exclusive")
    {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            return;
        // The program may be writing this moment: wait for it as it waits.
        sqlite3_busy_timeout(db_, 30000);
        held_ = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock()
    {
        Release();
        sqlite3_close(db_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }
    void Release()
    {
        if (held_)
            sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

} // namespace zvtest
