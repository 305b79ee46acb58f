// Shared set-up of the model tests: a settings file and a real tournament
// file (made from the blank database text) in the test's own folder.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "ScoreEventUploader.h"
#include "ScoreTable.h"

namespace model_test {

inline std::string SourceDir()
{
    const char* dir = std::getenv("ZV_SOURCE_DIR");
    return dir ? dir : "../../..";
}

inline std::string TestFolder()
{
    char cwd[1024];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".");
}

// Runs SQL on a file directly (set-up and checks, outside the model).
inline void RunSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Rows of a query as "a|b|c" texts (NULL as "<null>").
inline std::vector<std::string> QueryRows(const std::string& path, const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                if (i)
                    row += "|";
                const unsigned char* text = sqlite3_column_text(statement, i);
                row += text ? reinterpret_cast<const char*>(text) : "<null>";
            }
            rows.push_back(row);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh tournament file from the blank database text (games 1 is the
// practice game), a settings file with the given lines, and theConfig.
class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        InitAppValues();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string safe;
        for (char c : name)
            safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        dbPath = TestFolder() + "/" + safe + ".sdb";
        settingsPath = TestFolder() + "/" + safe + ".ini";
        std::remove(dbPath.c_str());
        RunSql(dbPath, ReadFile(SourceDir() + "/data/ZorvaneBlank3.sql"));
        SetDatabasePath(dbPath);
        WriteSettings("");
    }

    void TearDown() override
    {
        delete theConfig;
        theConfig = nullptr;
        SetDatabasePath("");
    }

    // Replaces the settings file and reloads it.
    void WriteSettings(const std::string& lines)
    {
        {
            std::ofstream out(settingsPath, std::ios::binary | std::ios::trunc);
            out << lines;
        }
        delete theConfig;
        theConfig = nullptr;
        unloadConfig();
        loadcfg(settingsPath.c_str());
        theConfig = new Config(wxString(settingsPath));
    }

    std::string Settings() const { return ReadFile(settingsPath); }

    std::string dbPath;
    std::string settingsPath;
};

// A controller that records what the model asks of it.
class RecordingController : public QuizController
{
public:
    void Rescore(int fromIndex) override { rescores.push_back(fromIndex); if (onRescore) onRescore(); }
    bool GetUseServer() override { return useServer; }
    std::vector<int> rescores;
    bool useServer = false;
    std::function<void()> onRescore;
};

// An uploader that records the events ("code:name") and the server hosts it
// is handed.
class RecordingUploader : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel&, const ScoreEvent& event) override
    {
        uploaded.push_back(toNarrow(event.GetEventCode()) + ":" + toNarrow(event.GetName()));
    }
    void SetJobServerHost(const std::string& host) override { hosts.push_back(host); }
    std::vector<std::string> uploaded;
    std::vector<std::string> hosts;
};

}  // namespace model_test
