// A data folder whose path is not ASCII ("Zoë/Équipe"): the schedule import
// and load, a quiz-file import, a web build into a configured web root
// under that folder, the exports and the log all use the folder's UTF-8
// bytes, so the files are where a file manager shows the folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "ImportsFixture.h"
#include "LogFile.h"
#include "TournamentModel.h"

using namespace imports_test;

namespace {

const std::string kZoe = "Zo\xC3\xAB";         // Zoë in UTF-8
const std::string kEquipe = "\xC3\x89quipe";   // Équipe

// The folder every data path of this program lives under.  Set before the
// first test, as the program reads it once.
const std::string kBase = [] {
    char cwd[4096];
    const std::string top = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + kZoe;
    const std::string base = top + "/" + kEquipe;
    mkdir(top.c_str(), 0755);
    mkdir(base.c_str(), 0755);
    setenv("APPDATA", base.c_str(), 1);
    unsetenv("LOGDIR");
    return base;
}();
const std::string kData = kBase + "/Kestavar/Zorvane/";

// The names in a folder as the file system holds them.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Lists(const std::string& folder, const std::string& name)
{
    const std::vector<std::string> names = Listing(folder);
    return std::find(names.begin(), names.end(), name) != names.end();
}

wxString Wide(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

void WriteBytes(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class Utf8Folder : public ImportsFixture
{
protected:
    void SetUp() override
    {
        ImportsFixture::SetUp();
        ASSERT_EQ(GetDataFolder().utf8_string(), kData);
    }
};

TEST_F(Utf8Folder, ScheduleImportAndLoadUseTheFoldersOwnName)
{
    // The file's own text is Windows-1252, as every exchange file.
    const std::string round1 = "\"2024-03-02-09:30:00\",\"Cup\",\"Senior\",\"Salle \xC9quipe"
                               "\",\"1\",\"Eagles\",\"Hawks\",\"\",\"QM\",\"CJ\",\"SK\",\"Prelims\"\r\n";
    const std::string round2 = "\"2024-03-02-10:00:00\",\"Cup\",\"Senior\",\"Room 2\",\"2\",\"Owls\",\"Crows\","
                               "\"\",\"QM\",\"CJ\",\"SK\",\"Prelims\"\r\n";
    const std::string bad = "\"2024-03-02\",\"Cup\",\"Senior\",\"Room 3\",\"3\",\"A\",\"B\"\r\n";
    const std::string text = "\"Eagles\",\"Zo\xEB Smith\"\r\n" + round1 + bad + round2;
    const std::string input = kBase + "/Plan d'" + kEquipe + ".src";
    WriteBytes(input, text);

    ASSERT_TRUE(controller->ImportSchedules(Wide(input))) << controller->ScheduleImportFailure();
    EXPECT_EQ(controller->LastScheduleLoad().rounds, 2);
    EXPECT_EQ(controller->LastScheduleLoad().skipped, 1);
    EXPECT_EQ(status.field3.back(), "Schedule: rounds read 2, lines skipped 1");
    EXPECT_TRUE(Lists(kData, "namesched.src"));
    EXPECT_EQ(ReadFile(kData + "namesched.src"), text);
    int found = 0;
    for (int i = 0; ScheduleInfo* round = ScheduleInfo::At(i); ++i)
        found += round->GetRoom() == "Salle " + Wide(kEquipe);
    EXPECT_EQ(found, 1);

    // The start-up load reads the same file by its path.
    EXPECT_EQ(controller->LoadSchedules(GetDataFolder() + "namesched.src"), 4);
    EXPECT_EQ(controller->LastScheduleLoad().rounds, 2);
}

TEST_F(Utf8Folder, QuizFileImportReadsAFileInTheFolder)
{
    std::string lines;
    for (int q = 1; q <= 3; ++q)
        lines += EventLine(Game("Utf Cup", "Room U"), q, 0, "Red 1", 0, 0, "TC");
    const std::string path = kBase + "/Quiz " + kEquipe + ".csv";
    WriteBytes(path, lines);
    EXPECT_EQ(controller->ImportQuizzes(Wide(path)), 1);
    EXPECT_EQ(Rows("select count(*) from quiz q join games g on g.tdrri = q.tdrri where g.tournament = 'Utf Cup'"),
              std::vector<std::string>{"3"});
}

TEST_F(Utf8Folder, WebBuildWritesIntoAConfiguredRootUnderTheFolder)
{
    // The settings keep the folder in their own narrow form.
    const std::string root = kBase + "/Site " + kEquipe;
    mkdir(root.c_str(), 0755);
    mkdir((root + "/templates").c_str(), 0755);
    for (const char* name : {"statindex.html", "tickertape.html"})
        WriteBytes(root + "/templates/" + name, ReadFile(model_test::SourceDir() + "/web/templates/" + name));
    theTournamentModel->SetWebRoot(toNarrow(Wide(root)));
    EXPECT_EQ(theTournamentModel->WebRootPath(), root);

    controller->RequestWebUpdate();
    for (int i = 0; i < 1000 && controller->WebBuildStep(); ++i) {}
    EXPECT_EQ(controller->WebStage(), 0);
    EXPECT_NE(ReadFile(root + "/statindex.html").find("<h1>Divisions</h1>"), std::string::npos);
    EXPECT_TRUE(Lists(root, "tickertape.html"));
    // Nothing went to the folder's name read as Windows-1252.
    EXPECT_FALSE(Lists(model_test::TestFolder(), "Zo\xC3\x83\xC2\xAB"));
}

TEST_F(Utf8Folder, ExportsAndTheLogAreWrittenUnderTheFolder)
{
    StatInfo* stat = StatInfo::Find("Prelims");
    if (!stat)
        StatInfo::Add(stat = new StatInfo("Prelims"));
    const std::string standings = kBase + "/" + kEquipe + " standings.csv";
    EXPECT_TRUE(controller->ExportTeamStats("Prelims", Wide(standings), 0));
    EXPECT_TRUE(Lists(kBase, kEquipe + " standings.csv"));

    controller->ExportScoreSheets(wxArrayString(), Wide(kBase + "/Feuilles " + kEquipe + ".csv"));
    EXPECT_TRUE(Lists(kBase, "Feuilles " + kEquipe + ".csv"));
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front();

    // The automatic export takes the quizzes of the last five days.
    const std::string recent = kBase + "/recent.csv";
    WriteBytes(recent, EventLine(Game("Recent Cup", "Room R"), 1, 0, "Red 1", 0, 0, "TC",
                                 "2023-11-14-12.00.00.000000"));
    ASSERT_EQ(controller->ImportQuizzes(Wide(recent)), 1);
    const std::string exports = kBase + "/Exports " + kZoe;
    mkdir(exports.c_str(), 0755);
    theTournamentModel->SetExportDirectory(toNarrow(Wide(exports)));
    controller->RequestExport();
    controller->ExportStep();
    const std::vector<std::string> written = Listing(exports);
    ASSERT_EQ(written.size(), 3u);   // ".", ".." and the export
    EXPECT_EQ(written[2].rfind("QuizData", 0), 0u);

    logInfo(ZV_HERE, "Written under %s", kBase.c_str());
    EXPECT_EQ(theLog->currentPath(), kData + "ZVServer.1");
    EXPECT_TRUE(Lists(kData, "ZVServer.1"));
}

} // namespace
