// Files made elsewhere, in each text form they come in (Windows-1252 as the
// program writes them, UTF-8 with and without a byte-order mark, plain
// ASCII): the quiz file, the schedule file and a station's name list are
// stored in the narrow form and read back as written; characters the narrow
// form lacks become "?" and are counted in the log; a quiz export of a
// UTF-8 import reads back unchanged.
#include "ImportsFixture.h"
#include "StationMessages.h"

using namespace imports_test;

namespace {

// The fixture's zone is Central European time: the rounds of 2 March are an
// hour ahead of UTC.
class TextImport : public ImportsFixture {};

// Texts of the files, written in UTF-8 here.
const std::string kTournament = "\xC3\x89" "clair Cup";                 // Éclair Cup
const std::string kQuizzer = "Zo\xC3\xAB Br\xC3\xBBl\xC3\xA9";         // Zoë Brûlé
const std::string kTeam = "\xC3\x89quipe Rouge";                         // Équipe Rouge
const std::string kBom = "\xEF\xBB\xBF";

// The four text forms a file can come in. Each form test runs once per form.
enum class Form { Windows1252, Utf8, Utf8WithMark, Ascii };

struct FormCase {
    const char* what;
    Form form;
};
const FormCase kForms[] = {
    {"Windows-1252", Form::Windows1252},
    {"UTF-8", Form::Utf8},
    {"UTF-8 with mark", Form::Utf8WithMark},
    {"ASCII", Form::Ascii},
};

// The Windows-1252 bytes of a UTF-8 text of Latin-1 letters.
std::string Narrow(const std::string& utf8)
{
    // Turns each two-byte sequence led by C3 or C2 into one byte. After C3 the byte gets 0x40
    // added, so C3 89 becomes C9; after C2 it is kept as it is. Every other byte is copied
    // unchanged.
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The bound check keeps a final lead byte from reading past the end. Such a byte is copied
        // as it is.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
            out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + (c == 0xC3 ? 0x40 : 0));
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The letters without their accents, as an ASCII-only file spells them.
std::string Ascii(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Only a C3 lead with a byte after it is replaced; every other byte is copied.
        if (static_cast<unsigned char>(utf8[i]) != 0xC3 || i + 1 >= utf8.size()) {
            out += utf8[i];
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[++i]);
        // The second byte picks the plain letter, for example C3 AB gives 'e'. Any byte not listed
        // becomes '?'.
        out += c == 0x89 ? 'E' : c == 0xAB || c == 0xA9 ? 'e' : c == 0xBB ? 'u' : '?';
    }
    return out;
}

// The file's bytes for text written in the form.
std::string FileBytes(Form form, const std::string& utf8)
{
    switch (form) {
    case Form::Windows1252:
        return Narrow(utf8);
    case Form::Utf8:
        return utf8;
    case Form::Utf8WithMark:
        return kBom + utf8;
    case Form::Ascii:
        return Ascii(utf8);
    }
    // Reached only for a value outside the four enumerators.
    return utf8;
}

// What the program keeps: the narrow form of the text the file holds.
std::string Stored(Form form, const std::string& utf8) { return form == Form::Ascii ? Ascii(utf8) : Narrow(utf8); }

// The text as the program reads it.
wxString Read(Form form, const std::string& utf8)
{
    // An ASCII file holds the letters without accents, so that spelling is what the program reads.
    // The other forms read as the accented text.
    return wxString::FromUTF8((form == Form::Ascii ? Ascii(utf8) : utf8).c_str());
}

// The log phrase expected for each form. The UTF-8 forms also report how many characters were
// outside Windows-1252, which is 0 for these texts.
std::string Reading(Form form)
{
    return form == Form::Utf8 || form == Form::Utf8WithMark ? "read as UTF-8, 0 characters outside Windows-1252"
                                                             : "read as Windows-1252";
}

std::string Quoted(const std::vector<std::string>& fields)
{
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + ("\"" + fields[i] + "\"");
    return line + "\r\n";
}

TEST_F(TextImport, QuizFileInEachFormIsStoredNarrowAndReadAsWritten)
{
    int n = 0;
    for (const FormCase& c : kForms) {
        // Each form gets its own room, so the rows of one form can be told apart in the shared
        // database.
        const std::string room = "Room " + std::to_string(++n);
        const std::string game = Game(kTournament, room);
        const std::string text = EventLine(game, 1, 0, kQuizzer, 0, 0, "QN") +
                                 EventLine(game, 1, 1, kQuizzer, 0, 0, "TC") + EventLine(game, 2, 0, kTeam, 1, 0, "TN");
        const std::string path = WriteTestFile("quiz-" + std::to_string(n) + ".csv", FileBytes(c.form, text));
        // The three lines share one game, so there is one game change.
        ASSERT_EQ(controller->ImportQuizzes(path), 1) << c.what;

        const std::string where = " from quiz q join games g on g.tdrri = q.tdrri where g.room = '" + room + "'";
        EXPECT_EQ(Rows("select tournament" + where + " and question = 1 and eventnum = 0"),
                  (std::vector<std::string>{Stored(c.form, kTournament)}))
            << c.what;
        EXPECT_EQ(Rows("select name" + where + " order by question, eventnum"),
                  (std::vector<std::string>{Stored(c.form, kQuizzer), Stored(c.form, kQuizzer), Stored(c.form, kTeam)}))
            << c.what;
        // The game is looked up by the wide text the program read, so the accented tournament name
        // must survive that conversion.
        EXPECT_NE(TDRRInfo::FindByTDRR(Read(c.form, kTournament), "Senior", room, "1"), nullptr) << c.what;
        EXPECT_NE(Log().find("Quiz file " + path + " " + Reading(c.form)), std::string::npos) << c.what;
    }
}

TEST_F(TextImport, CharactersOutsideTheNarrowFormBecomeQuestionMarksAndAreCounted)
{
    // A check mark and a Greek letter have no Windows-1252 byte; the euro
    // sign has.
    const std::string game = Game("Sign Cup", "Room S");
    const std::string path = WriteTestFile(
        "signs.csv", EventLine(game, 1, 0, kQuizzer + " \xE2\x9C\x93", 0, 0, "QN") +
                         EventLine(game, 1, 1, "\xCE\xA9mega \xE2\x82\xAC" "5", 0, 0, "QN"));
    ASSERT_EQ(controller->ImportQuizzes(path), 1);
    EXPECT_EQ(Rows("select name from quiz q join games g on g.tdrri = q.tdrri where g.room = 'Room S' order by eventnum"),
              (std::vector<std::string>{Narrow(kQuizzer) + " ?", "?mega \x80" "5"}));
    EXPECT_NE(Log().find("Quiz file " + path + " read as UTF-8, 2 characters outside Windows-1252 written as \"?\""),
              std::string::npos);
}

TEST_F(TextImport, QuizExportOfAUtf8ImportReadsBackUnchanged)
{
    const std::string game = Game(kTournament, "Room R");
    const std::string path = WriteTestFile(
        "round-trip.csv", kBom + EventLine(game, 1, 0, kQuizzer, 0, 0, "QN") + EventLine(game, 1, 1, kTeam, 1, 0, "TN"));
    ASSERT_EQ(controller->ImportQuizzes(path), 1);
    // Every column of every imported game past number 1, compared before and after the round trip.
    const std::string all = "select g.tdrri, tournament, division, room, round, question, eventnum, name, team, quizzer, "
                            "event, parm1, parm2, ts from quiz q join games g on g.tdrri = q.tdrri where g.tdrri > 1 "
                            "order by g.tdrri, question, eventnum";
    const std::vector<std::string> before = Rows(all);
    ASSERT_EQ(before.size(), 2u);

    const std::string exported = model_test::TestFolder() + "/round-trip-export.csv";
    std::remove(exported.c_str());
    ASSERT_EQ(ExportQuizzesWithoutProgress(dbPath, exported, 0, 4000000000LL), 1);
    // The export writes the narrow bytes. The re-import therefore reads it as Windows-1252 and
    // must leave every row as it was.
    EXPECT_NE(ReadFile(exported).find("'" + Narrow(kQuizzer) + "'"), std::string::npos) << ReadFile(exported);

    controller->ImportQuizzes(exported);
    EXPECT_EQ(Rows(all), before);
    EXPECT_NE(Log().find("Quiz file " + exported + " read as Windows-1252"), std::string::npos);
}

TEST_F(TextImport, ScheduleFileInEachFormIsCopiedNarrowAndReadAsWritten)
{
    int n = 0;
    for (const FormCase& c : kForms) {
        const std::string room = "Room " + std::to_string(++n);
        const std::string text = Quoted({kTeam, kQuizzer}) +
                                 Quoted({"2024-03-02-09:30:00.000000", kTournament, "Senior", room, "1", kTeam, "Hawks",
                                         "", kQuizzer, "CJ", "SK", "Prelims"});
        const std::string path = WriteTestFile("schedule-" + std::to_string(n) + ".src", FileBytes(c.form, text));
        ASSERT_TRUE(controller->ImportSchedules(path)) << c.what;

        const std::string copy = ReadFile(toNarrow(GetDataFolder()) + "namesched.src");
        // The copy in the data folder holds the narrow form. For a Windows-1252 source it matches
        // the file byte for byte.
        EXPECT_EQ(copy, Stored(c.form, text)) << c.what;
        if (c.form == Form::Windows1252) {
            EXPECT_EQ(copy, ReadFile(path));
        }
        // 09:30 local is 08:30 UTC.
        ScheduleInfo* round = ScheduleInfo::Find(Utc(2024, 3, 2, 8, 30), wxString(room));
        ASSERT_NE(round, nullptr) << c.what;
        EXPECT_EQ(round->GetTournament(), Read(c.form, kTournament)) << c.what;
        EXPECT_EQ(round->GetTeam(0), Read(c.form, kTeam)) << c.what;
        EXPECT_EQ(round->GetQuizmaster(), Read(c.form, kQuizzer)) << c.what;
        // The name line is part of the format, so no line counts as skipped.
        EXPECT_EQ(controller->LastScheduleLoad().skipped, 0) << c.what;
        EXPECT_NE(Log().find("Schedule file " + path + " " + Reading(c.form)), std::string::npos) << c.what;
    }
}

TEST_F(TextImport, StationNameListInEachFormIsInstalledNarrowAndReadAsWritten)
{
    GenericModel station(uploader);
    const std::string list = toNarrow(GetDataFolder()) + "namelist.0";
    int n = 0;
    for (const FormCase& c : kForms) {
        // The number makes a new team for each form, so the roster holds only this form's two
        // quizzers.
        const std::string team = kTeam + " " + std::to_string(++n);
        const std::string text = Quoted({team, kQuizzer}) + Quoted({team, "Ann Lee"}) +
                                 Quoted({"2024-03-02-10:00:00.000000", kTournament, "Senior", "Room N" + std::to_string(n),
                                         "1", team, "Hawks", "", "QM", "CJ", "SK", "Prelims"});
        const std::string path = WriteTestFile("names-" + std::to_string(n) + ".src", FileBytes(c.form, text));
        // ImportNameList installs the file as namelist.0 in the narrow form.
        ASSERT_TRUE(ImportNameList(GetDataFolder(), wxString::FromUTF8(path.c_str()))) << c.what;
        EXPECT_EQ(ReadFile(list), Stored(c.form, text)) << c.what;
        EXPECT_NE(Log().find("Name file " + path + " " + Reading(c.form)), std::string::npos) << c.what;

        std::string digest;
        // The station reads namelist.0 back into its model, with the rosters and the round.
        ASSERT_TRUE(ImportNameListFile(station, digest)) << c.what;
        const wxArrayString roster = station.GetTeamRoster(Read(c.form, team));
        ASSERT_EQ(roster.size(), 2u) << c.what;
        EXPECT_EQ(roster[0], Read(c.form, kQuizzer)) << c.what;
        // 10:00 local is 09:00 UTC.
        ScheduleInfo* round = ScheduleInfo::Find(Utc(2024, 3, 2, 9, 0), wxString("Room N" + std::to_string(n)));
        ASSERT_NE(round, nullptr) << c.what;
        EXPECT_EQ(round->GetTournament(), Read(c.form, kTournament)) << c.what;
    }
}

TEST_F(TextImport, StationReadsAUtf8ListItWasHandedAsWritten)
{
    // A list that reached namelist.0 another way (an older server's
    // "/namelist") is read by the same rule.
    GenericModel station(uploader);
    // The file is written with the byte-order mark straight into namelist.0, without going through
    // ImportNameList.
    std::ofstream(toNarrow(GetDataFolder()) + "namelist.0", std::ios::binary)
        << kBom + Quoted({kTeam, kQuizzer});
    std::string digest;
    ASSERT_TRUE(ImportNameListFile(station, digest));
    // Because of the mark the list is read as UTF-8, so the team and quizzer match the UTF-8 text.
    const wxArrayString roster = station.GetTeamRoster(wxString::FromUTF8(kTeam.c_str()));
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0], wxString::FromUTF8(kQuizzer.c_str()));
}

} // namespace
