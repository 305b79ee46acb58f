// Shared set-up of the import and audit tests: the controller tests'
// tournament file and models, a real TournamentController, a prompt and a
// status seam that record what they are asked, and a fixed time zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "../controller/ControllerFixture.h"
#include "Database.h"
#include "Narrow.h"
#include "Prompt.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"

namespace imports_test {

using controller_test::QueryRows;
using controller_test::ReadFile;
using controller_test::RunSql;

// Answers like the silent prompt, but records messages and progress and can
// cancel at a given progress update (counted from 1).
class RecordingPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(toNarrow(caption) + ": " + toNarrow(message));
        depthAtMessage = GetDatabaseDepth();
        return Prompt::Message(message, caption, style);
    }
    void ProgressStart(const wxString& title, const wxString&, int max, const ProgressLook& look) override
    {
        titles.push_back(toNarrow(title));
        maximum = max;
        applicationModal = look.applicationModal;
    }
    bool ProgressUpdate(int value, const wxString& message) override
    {
        ++updates;
        values.push_back(value);
        last = toNarrow(message);
        return updates != cancelAt;
    }
    void ProgressEnd() override { ++ends; }

    std::vector<std::string> messages;
    int depthAtMessage = -1;
    std::vector<std::string> titles;
    int maximum = -1;
    bool applicationModal = false;
    std::vector<int> values;
    std::string last;
    int updates = 0;
    int ends = 0;
    int cancelAt = -1;
};

// Keeps every text of status-bar field 3.
class RecordingStatus : public TournamentStatus
{
public:
    void SetStatusText(int field, const wxString& text) override
    {
        if (field == 3)
            field3.push_back(toNarrow(text));
    }
    std::vector<std::string> field3;
};

class ImportsFixture : public controller_test::ControllerFixture
{
protected:
    void SetUp() override
    {
        // Central European time: round times are checked against UTC.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        ControllerFixture::SetUp();
        ScheduleInfo::CreateMutex();
        StatInfo::CreateMutex();
        SetPrompt(&prompt);
        SetTournamentStatus(&status);
        controller = std::make_unique<TournamentController>();
    }

    void TearDown() override
    {
        controller.reset();
        SetPrompt(nullptr);
        ControllerFixture::TearDown();
        unsetenv("TZ");
        tzset();
    }

    // A file in the test's folder holding text as it stands.
    std::string WriteTestFile(const std::string& name, const std::string& text)
    {
        const std::string path = model_test::TestFolder() + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return path;
    }

    std::vector<std::string> Rows(const std::string& sql) { return QueryRows(dbPath, sql); }

    RecordingPrompt prompt;
    RecordingStatus status;
    std::unique_ptr<TournamentController> controller;
};

// Seconds since 1970 of a UTC time.
inline int64_t Utc(int year, int month, int day, int hour, int minute)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<int64_t>(timegm(&t));
}

// A quiz-export line as the export writes it (digest: a 15th field).
inline std::string EventLine(const std::string& game, int question, int eventNumber, const std::string& name,
                             int team, int quizzer, const std::string& code,
                             const std::string& ts = "2024-03-02-09.30.00.000000",
                             const std::string& digest = "")
{
    std::string line = "'key'," + game + ",'" + std::to_string(question) + "','" + std::to_string(eventNumber) +
                       "','" + name + "'," + std::to_string(team) + "," + std::to_string(quizzer) + ",'" + code +
                       "','','','" + ts + "'";
    if (!digest.empty())
        line += ",'" + digest + "'";
    return line + "\r\n";
}

// The game part of a line: tournament, division, room and round, quoted.
inline std::string Game(const std::string& tournament, const std::string& room, const std::string& round = "1")
{
    return "'" + tournament + "','Senior','" + room + "','" + round + "'";
}

} // namespace imports_test
