// Shared set-up of the web-site tests: the standings tests' tournament file
// and controller, empty statistic and schedule registries, and a web root
// of the test's own holding either the installed templates or one-marker
// templates (so that a page is exactly its fragment).
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "../standings/StandingsFixture.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TDRRInfo.h"
#include "TournamentModel.h"

namespace website_test {

using model_test::ReadFile;
using model_test::SourceDir;
using model_test::TestFolder;

inline bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

inline void Shell(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class WebFixture : public standings_test::StandingsFixture
{
protected:
    void SetUp() override
    {
        StandingsFixture::SetUp();
        setLogEcho(false);
        while (StatInfo* stat = StatInfo::At(0))
            StatInfo::Remove(stat->GetName());
        ScheduleInfo::CreateMutex();
        ScheduleInfo::MarkAll();
        ScheduleInfo::PurgeMarked();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root = TestFolder() + "/site-" + name;
        Shell("rm -rf '" + root + "' && mkdir -p '" + root + "/templates'");
        UseRoot(root);
    }

    void TearDown() override
    {
        ScheduleInfo::MarkAll();
        ScheduleInfo::PurgeMarked();
        StandingsFixture::TearDown();
    }

    void UseRoot(const std::string& folder) { theTournamentModel->SetWebRoot(folder); }

    void InstalledTemplates()
    {
        Shell("cp '" + SourceDir() + "/web/templates/'*.html '" + root + "/templates/'");
    }

    // Templates that hold nothing but their markers, one per line.
    void MarkerTemplates()
    {
        const std::map<std::string, std::string> templates = {
            {"statindex.html", "<!DIVISIONNAMES>"},
            {"divisionindex.html",
             "<!DIVISIONNAME>\n<!TEAMSTANDINGSLINK>\n<!INDIVIDUALSTANDINGSLINK>\n<!SCHEDULESCORESHEETLINK>\n<!TEAMLINKS>"},
            {"teamstandings.html", "<!DIVISIONNAME>\n<!TEAMSTANDINGS>"},
            {"indstandings.html", "<!DIVISIONNAME>\n<!INDIVIDUALSTANDINGS>"},
            {"schedule.html", "<!DIVISIONNAME>\n<!TEAMNAME>\n<!TEAMSCHEDULE>"},
            {"scoresheet.html", "<!TOURNAMENT>\n<!DIVISION>\n<!ROOM>\n<!ROUND>\n<!AUDIO>\n<!SCORESHEET>"},
        };
        for (const auto& [file, text] : templates)
            WriteText(root + "/templates/" + file, text);
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    std::string Page(const std::string& file) const { return ReadFile(root + "/" + file); }

    // Runs build steps until one returns false; the number of true ones.
    int Build()
    {
        controller->RequestWebUpdate();
        int calls = 0;
        while (controller->WebBuildStep() && calls < 100000)
            ++calls;
        return calls;
    }

    // A scheduled round listing the statistics; up to five teams.
    void Schedule(std::int64_t time, const std::string& room, const std::string& round,
                  const std::vector<std::string>& teams, const std::vector<std::string>& stats)
    {
        wxArrayString names, officials, statNames;
        for (int i = 0; i < 3; ++i)
            names.Add(i < static_cast<int>(teams.size()) ? wxString::FromUTF8(teams[i]) : wxString());
        officials.Add("QM");
        officials.Add("CJ");
        officials.Add("SK");
        for (const std::string& s : stats)
            statNames.Add(wxString::FromUTF8(s));
        auto* record = new ScheduleInfo(time, "Spring Meet", "Open", wxString::FromUTF8(room),
                                        wxString::FromUTF8(round), names, officials, statNames);
        for (size_t i = 3; i < teams.size(); ++i)
            record->SetTeam(static_cast<int>(i), wxString::FromUTF8(teams[i]));
        ScheduleInfo::Add(record);
    }

    // A quiz with two named teams of one quizzer each; the first answers
    // the first question.
    void TwoTeamQuiz(int tdrri, const std::string& round, const std::string& a, const std::string& b)
    {
        AddQuiz(tdrri, round, {{a, {a + " One"}}, {b, {b + " One"}}}, {"0 0 TC"});
    }

    std::string root;
};

} // namespace website_test
