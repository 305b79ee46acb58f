// The built program's room window ruling on the question just closed, as
// an operator rules: keys and clicks through xdotool on a 1024 x 768 screen
// under a window manager, the tournament file read with sqlite3.  One rule
// set per binary (ZV_RULE_SET).
//
// The room's own quiz stands at question 3: question 1 correct, question 2
// an error and its bonus.  Then, with a time-out or a foul at question 3 or
// nothing there, a challenge overruled, an appeal overruled or a challenge
// overruled with an "Incorrect Information" mark: the board stays on
// question 3, the next correct answer is stored there, the audit finds
// nothing wrong in the questions played, and a restart shows the same
// board.  An upheld challenge (with none, one or two teams marked) and an
// accepted appeal act on question 2 and leave question 1 alone.
//
// A quiz of its own stands at question 2 after question 1: the room's No
// Jump command ends question 2, a time-out follows at question 3, and a
// challenge about question 2 is upheld.  There is no answer to reverse: the
// challenge stands at question 2 and the board stays on question 3, as
// after an overruled ruling.
//
// A quiz of its own with a quiz-out at two correct answers: Hal (the
// Hawks' third seat) correct at question 1 and in error at question 2.  At
// question 3 the operator substitutes the Hawks' second seat (Gus out, Jay
// in), then a challenge of Hal's error is upheld: the reversed answer
// quizzes him out at question 2, and he leaves the seat he holds now for
// the fifth at question 3, after the operator's substitution.  Every Hawks
// quizzer keeps one seat on the board, in the audit, on the printed score
// sheet (Hal's marks with him) and after a restart.
//
// The same quiz-out upheld without the operator's substitution: Jay comes
// onto Hal's seat at question 3 and Ida answers there.  Score Sheet -> Fix
// -> Remove Questions of question 3 leaves the quiz-out standing: Jay on
// Hal's seat, Hal on the fifth, in the stored rows and the audit.  In a
// practice quiz Hal's quiz-out darkens his seat, and Remove Questions of
// that question lights it again.  After each the board, seat buttons
// included, is the one a restart shows.
//
// A quiz that ends live in an enlarged room window: its top band ("Done",
// the stopped timer) is the one a restart shows at that size.
//
// A quiz whose stored names hold apostrophes (D'Arcy of St. Mary's, three
// correct answers): Line Ups and its OK with nothing edited store no row,
// and D'Arcy's fourth correct answer quizzes him out; so it does after
// Line Ups moves him to another seat by keys, his name typed as shown.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/image.h>

#include "AppValues.h"
#include "Config.h"
#include "Database.h"
#include "GenericController.h"
#include "LogFile.h"
#include "NazareneController.h"
#include "NazareneModel.h"
#include "ReplayStore.h"
#include "WesleyanController.h"
#include "WesleyanModel.h"

#include "GuiTestSupport.h"
#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "../printing/PdfCheck.h"
// Last: Xlib defines macros (None, Status, Bool) that other headers use as names.
#include "Desktop.h"

namespace {

using namespace std::chrono_literals;
using zvtest::Desktop;
using zvtest::Eventually;
using zvtest::RunProgram;
using zvtest::ServerProcess;

const std::string kRuleSet = ZV_RULE_SET;
const bool kWesleyan = kRuleSet == "Wesleyan";
// The program's room key, set before its first start: the room window
// takes the newest game stored under it.
const std::string kRoomKey(48, 'r');
constexpr int kGame = 2;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A stored row after the line-up: its question, name, team, seat (a rule
// option's value) and code.
struct Row
{
    int question;
    const char* name;
    int team;
    int seat;
    const char* code;
};

// Ann correct at question 1.
const std::vector<Row> kQuestionOne = {{1, "Ann", 0, 0, "TC"}};
// Then Gus's error at question 2 and Lou's bonus.
const std::vector<Row> kQuestionTwo = {{1, "Ann", 0, 0, "TC"}, {2, "Gus", 1, 1, "TE"}, {2, "Lou", 2, 1, "BC"}};
// A quiz-out at two correct answers, as the program records the option;
// Hal correct at question 1 and in error at question 2.
const std::vector<Row> kHalOneShortOfOut = {
    {1, "QuizOut", 0, 2, "OP"}, {1, "Hal", 1, 2, "TC"}, {2, "Hal", 1, 2, "TE"}};
// The same quiz-out, Hal correct at question 1 only: the board at question 2.
const std::vector<Row> kHalAtOne = {{1, "QuizOut", 0, 2, "OP"}, {1, "Hal", 1, 2, "TC"}};

// Ann correct at question 1, Fay at question 2, no jump at 3 to 19: a
// correct answer of the Eagles at question 20 ends the quiz with each team
// on a score of its own.
std::vector<Row> QuizBeforeItsLastQuestion()
{
    std::vector<Row> rows = {{1, "Ann", 0, 0, "TC"}, {2, "Fay", 1, 0, "TC"}};
    for (int question = 3; question <= 19; ++question)
        rows.push_back({question, "No Jump", 0, 0, "NJ"});
    return rows;
}

// The names of the room's three teams and of their quizzers, seat by seat.
struct RoomNames
{
    const char* teams[3];
    const char* quizzers[3][5];
};
const RoomNames kRoomNames = {
    {"Eagles", "Hawks", "Owls"},
    {{"Ann", "Ben", "Cal", "Dee", "Eve"}, {"Fay", "Gus", "Hal", "Ida", "Jay"}, {"Kim", "Lou", "Max", "Ned", "Oda"}}};

// A text as an SQL literal.
std::string Literal(const std::string& text)
{
    std::string quoted = "'";
    for (char ch : text)
        quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    return quoted + "'";
}

// The room's quiz as stored rows under its rules method: three teams of
// five with captains, then the rows played.
std::string RoomQuizRows(const std::vector<Row>& played, const std::string& method,
                         const RoomNames& names = kRoomNames)
{
    const auto& teams = names.teams;
    const auto& quizzers = names.quizzers;
    std::string sql = "BEGIN;\nINSERT INTO games (tournament,division,room,round,tdrri,ignore,key4server) VALUES "
                      "('Spring','Senior','Room 1','1'," + std::to_string(kGame) + ",'N','" + kRoomKey + "');\n";
    std::map<int, int> number;   // each question's next event number
    auto row = [&](int question, const std::string& name, int team, int seat, const char* code) {
        sql += "INSERT INTO quiz VALUES (" + std::to_string(kGame) + "," + std::to_string(question) + "," +
               std::to_string(number[question]++) + "," + Literal(name) + "," + std::to_string(team) + "," +
               std::to_string(seat) + ",'" + code + "','','','2026-12-13-09.00.00.000000','');\n";
    };
    row(1, method, 0, 0, "RM");
    for (int t = 0; t < 3; ++t)
        row(1, teams[t], t, t, "TN");
    for (int t = 0; t < 3; ++t)
        for (int s = 0; s < 5; ++s)
            row(1, quizzers[t][s], t, s, "QN");
    for (int t = 0; t < 3; ++t) {
        row(1, quizzers[t][0], t, 0, "SC");
        row(1, quizzers[t][1], t, 1, "SS");
    }
    for (const Row& r : played)
        row(r.question, r.name, r.team, r.seat, r.code);
    return sql + "COMMIT;\n";
}

// The row of a printed score sheet that names `who`: its words left to
// right, each mark that stands under a question's heading as mark@question.
std::string SheetRow(const std::vector<printing_test::Word>& words, const std::string& who)
{
    using printing_test::Word;
    const auto centre = [](const Word& w) { return (w.xMin + w.xMax) / 2; };
    const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == who; });
    if (found == words.end())
        return "";
    const Word& name = *found;
    // The question headings of its block: the nearest row above that
    // starts with question 1 right of the names.
    double headingsY = -1;
    for (const Word& w : words)
        if (w.text == "1" && w.yMin < name.yMin && w.xMin > name.xMax)
            headingsY = std::max(headingsY, w.yMin);
    std::vector<Word> headings, row;
    for (const Word& w : words) {
        if (std::abs(w.yMin - headingsY) < 1 && w.xMin > name.xMax)
            headings.push_back(w);
        if (std::abs(w.yMin - name.yMin) < 1)
            row.push_back(w);
    }
    std::sort(headings.begin(), headings.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    std::sort(row.begin(), row.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    const double cell = headings.size() > 1 ? centre(headings[1]) - centre(headings[0]) : 0;
    std::string text;
    for (const Word& w : row) {
        text += (text.empty() ? "" : " ") + w.text;
        for (const Word& h : headings)
            if (std::abs(centre(h) - centre(w)) < cell / 2)
                text += "@" + h.text;
    }
    return text;
}

// What the program's audit makes of the stored game: a replay of its rows
// in a model of their own, as the audit pass replays them.
KeptReplay AuditOf(const std::string& file, const std::string& settings)
{
    setLogEcho(false);
    InitAppValues();
    unloadConfig();
    loadcfg(settings.c_str());
    delete theConfig;
    theConfig = new Config(wxString(settings));
    SetDatabasePath(file);
    std::unique_ptr<GenericModel> model;
    std::unique_ptr<GenericController> controller;
    if (kWesleyan) {
        model = std::make_unique<WesleyanModel>();
        controller = std::make_unique<WesleyanController>(ControllerLinks::Replay(*model));
    } else {
        model = std::make_unique<NazareneModel>();
        controller = std::make_unique<NazareneController>(ControllerLinks::Replay(*model));
    }
    controller->LoadQuiz(kGame, false);
    KeptReplay audit = KeptReplay::Of(*model, *controller);
    controller.reset();
    model.reset();
    SetDatabasePath("");
    delete theConfig;
    theConfig = nullptr;
    return audit;
}

// Who sits on the team's seats in the audit's replay, first to last, each
// name followed by a blank; "" when the audit has no such team.
std::string Seated(const KeptReplay& audit, size_t team)
{
    std::string seated;
    if (team < audit.teams.size())
        for (const KeptReplay::Seat& seat : audit.teams[team].seats)
            seated += seat.name.ToStdString() + " ";
    return seated;
}

// What happens at question 3 before the ruling.
enum class AtThree { Nothing, TimeOut, Foul };
// The ruling, about question 2.
enum class Ruling { ChallengeOverruled, AppealOverruled, ChallengeUpheld, AppealAccepted };

class RulingsProgram : public zvtest::ProgramFixture
{
protected:
    // A data folder whose tournament file holds the room's quiz with the
    // rows played.
    void Prepare(const std::vector<Row>& played, const std::string& method, const RoomNames& names)
    {
        folder = zvtest::FreshDataFolder(appData, "/Http/Port=" + std::to_string(port) + "\nMainView=" + kRuleSet +
                                                      "\n/Tournament/Key4Server=" + kRoomKey + "\n");
        std::filesystem::copy_file(runtime + "/data/ZorvaneBlank3.sdb", File());
        const std::string sqlFile = appData + "/room.sql";
        std::ofstream(sqlFile, std::ios::trunc) << RoomQuizRows(played, method, names);
        ASSERT_EQ(RunProgram({"sh", "-c", "exec sqlite3 \"$0\" < \"$1\"", File(), sqlFile}, nullptr, true), "");
    }

    std::string File() const { return folder + "/ZVServer2.sdb"; }

    void Start(const Desktop& desktop)
    {
        ::unsetenv("WAYLAND_DISPLAY");
        // The program's home is the case's folder: its print dialog
        // proposes the printed file there, and the toolkit's own files
        // stay with the case.
        const char* ownHome = std::getenv("HOME");
        const std::string home = ownHome != nullptr ? ownHome : "";
        ::setenv("HOME", appData.c_str(), 1);
        server = zvtest::StartOnDisplay(desktop.name(), runtime, appData);
        if (ownHome != nullptr)
            ::setenv("HOME", home.c_str(), 1);
        else
            ::unsetenv("HOME");
        ASSERT_TRUE(server->WaitFor("LoadTournament done", 90s)) << Tail();
        ASSERT_NE(server->output().find("Room quiz: game 2 (this room's newest)"), std::string::npos) << Tail();
        room = desktop.WaitWindow("^Zorvane$");
        ASSERT_FALSE(room.empty()) << Tail();
        seatsSettled = false;
    }

    // A case of its own: a new data folder and port, the program started.
    void StartCase(const Desktop& desktop, const std::vector<Row>& played = kQuestionTwo,
                   const std::string& method = "Tournament", const RoomNames& names = kRoomNames)
    {
        port = zvtest::FreePort();
        ASSERT_NO_FATAL_FAILURE(Prepare(played, method, names));
        ASSERT_NO_FATAL_FAILURE(Start(desktop));
    }

    void Stop()
    {
        ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
        EXPECT_EQ(server->WaitExit(60s), 0) << Tail();
    }

    std::string Tail() const
    {
        const std::string out = server ? server->output() : std::string();
        return out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
    }

    // Rows while the program runs: waits for its brackets to let go.
    std::string Sql(const std::string& query)
    {
        return RunProgram({"sqlite3", "-cmd", ".timeout 10000", File(), query}, nullptr, true);
    }
    // The stored codes of the room's quiz at one question, one a line.
    std::string Codes(int question)
    {
        return Sql("select event from quiz where tdrri=" + std::to_string(kGame) +
                   " and question=" + std::to_string(question) + " order by eventnum;");
    }
    // The same rows with their names, teams and seats: name|team|seat|code.
    std::string Rows(int question)
    {
        return Sql("select name || '|' || team || '|' || quizzer || '|' || event from quiz where tdrri=" +
                   std::to_string(kGame) + " and question=" + std::to_string(question) + " order by eventnum;");
    }

    // The newest shown window of that title other than `other`.
    static std::string WaitOther(const Desktop& desktop, const std::string& pattern, const std::string& other)
    {
        std::string id;
        Eventually([&] {
            const std::vector<std::string> found = desktop.Windows(pattern);
            id = found.empty() || found.back() == other ? std::string() : found.back();
            return !id.empty();
        }, 30s);
        return id;
    }

    static void Keys(const Desktop& desktop, const std::string& window, const std::vector<std::string>& keys)
    {
        desktop.X({"xdotool", "windowactivate", "--sync", window});
        for (const std::string& key : keys)
            desktop.X({"xdotool", "key", "--clearmodifiers", key});
    }

    // A room-window key that opens a screen: the screen.
    std::string Open(const Desktop& desktop, const std::string& key, const std::string& title)
    {
        desktop.Key(room, key);
        const std::string opened = desktop.WaitWindow(title, 30s);
        EXPECT_FALSE(opened.empty()) << "key " << key << " opened no " << title;
        return opened;
    }

    // A case whose room quiz holds names as an imported file brings them:
    // D'Arcy of St. Mary's on the first team's given seat with three
    // correct answers, one short of the quiz-out at four.
    void StartWithDArcyOneShortOfOut(const Desktop& desktop, int seat)
    {
        RoomNames names = {
            {"St. Mary's", "Hawks", "Owls"},
            {{"Ann", "Ben", "Cal", "Dee", "Eve"}, {"Fay", "Gus", "Hal", "Ida", "Jay"},
             {"Kim", "Lou", "Max", "Ned", "Oda"}}};
        names.quizzers[0][seat] = "D'Arcy";
        std::vector<Row> threeCorrect;
        for (int question = 1; question <= 3; ++question)
            threeCorrect.push_back({question, "D'Arcy", 0, seat, "TC"});
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, threeCorrect, "Tournament", names));
    }

    // D'Arcy's fourth correct answer, from the first team's given seat,
    // quizzes him out: question 4's rows are those stored there before,
    // then his answer and his quiz-out; no row names him or his team
    // cleaned.
    void FourthCorrectQuizzesDArcyOut(const Desktop& desktop, int seat, const std::string& before)
    {
        ASSERT_NO_FATAL_FAILURE(Correct(desktop, 0, seat, 5, "^Quiz Out!$"));
        const std::string at = "D'Arcy|0|" + std::to_string(seat);
        const std::string atFour = Rows(4);
        EXPECT_EQ(atFour.rfind(before + at + "|TC\n" + at + "|QO\n", 0), 0u) << atFour;
        EXPECT_EQ(Sql("select count(*) from quiz where name in ('DArcy','St. Marys');"), "0\n");
    }

    // Return on Line Ups while its OK holds the focus: the screen closes,
    // by its OK (the program logs the commit), not by a Cancel.
    void PressOk(const Desktop& desktop, const std::string& lineUps)
    {
        Keys(desktop, lineUps, {"Return"});
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Zorvane Line Ups$").empty(); }, 30s))
            << (desktop.Windows("^Lineup$").empty() ? "Line Ups stayed open" : "the lineup was refused");
        EXPECT_TRUE(Eventually([&] { return server->output().find("Lineup Dialog Took") != std::string::npos; }, 30s));
    }

    // Waits until no screen of the room's dialogs is up.
    static bool DialogsClosed(const Desktop& desktop)
    {
        return Eventually([&] {
            return desktop
                .Windows("^Zorvane (Timeout|Challenge|Appeal|Foul|Challenge/Appeal/Foul|What a Jump!|Substitution)$")
                .empty();
        }, 30s);
    }

    // A time-out for the first team, or Cal's foul, at the board's question.
    void EventAtThree(const Desktop& desktop, AtThree what)
    {
        if (what == AtThree::TimeOut) {
            const std::string screen = Open(desktop, "t", "^Zorvane Timeout$");
            ASSERT_FALSE(screen.empty());
            Keys(desktop, screen, {"1", "Return"});
            ASSERT_TRUE(Eventually([&] { return Codes(3) == "TO\n"; }, 30s)) << Codes(3);
        } else if (what == AtThree::Foul) {
            const std::string kind = Open(desktop, "f", "^Zorvane Challenge/Appeal/Foul$");
            ASSERT_FALSE(kind.empty());
            Keys(desktop, kind, {"f"});
            const std::string foul = desktop.WaitWindow("^Zorvane Foul$", 30s);
            ASSERT_FALSE(foul.empty());
            // The first team's toggle holds the focus: past the teams to
            // Cal, pressed, then Apply.
            Keys(desktop, foul, {"Tab", "Tab", "Tab", "Tab", "Tab", "space", "alt+a"});
            ASSERT_TRUE(Eventually([&] { return Codes(3) == "F-\n"; }, 30s)) << Codes(3);
        }
        ASSERT_TRUE(DialogsClosed(desktop));
    }

    // The room's No Jump command at the board's question 2: after its five
    // seconds' hold the question is stored as not jumped on.
    void NoJumpAtTwo(const Desktop& desktop)
    {
        desktop.Key(room, "j");
        ASSERT_TRUE(Eventually([&] { return Codes(2) == "NJ\n"; }, 60s)) << Codes(2);
    }

    // The room's substitution command for a team's seat: the team's number
    // and the seat's letter on its screen, then OK.
    void Substitute(const Desktop& desktop, int team, int seat)
    {
        const std::string screen = Open(desktop, "s", "^Zorvane Substitution$");
        ASSERT_FALSE(screen.empty());
        Keys(desktop, screen, {std::to_string(team + 1), std::string(1, static_cast<char>('a' + seat)), "Return"});
        ASSERT_TRUE(DialogsClosed(desktop));
    }

    // The chain of screens for a ruling by the second team (Hawks), with
    // the "Incorrect Information" marks of the given teams pressed; the
    // room's pop-up of that title (a quiz-out, say) that the ruling brings
    // is answered.
    void Rule(const Desktop& desktop, Ruling ruling, const std::vector<int>& marks = {},
              const std::string& popup = "")
    {
        const bool appeal = ruling == Ruling::AppealOverruled || ruling == Ruling::AppealAccepted;
        const std::string title = appeal ? "^Zorvane Appeal$" : "^Zorvane Challenge$";
        const std::string kind = Open(desktop, "c", "^Zorvane Challenge/Appeal/Foul$");
        ASSERT_FALSE(kind.empty());
        Keys(desktop, kind, {appeal ? "a" : "c"});
        const std::string teams = desktop.WaitWindow(title, 30s);
        ASSERT_FALSE(teams.empty());
        Keys(desktop, teams, {"Tab", "space"});
        const std::string ruled = WaitOther(desktop, title, teams);
        ASSERT_FALSE(ruled.empty());
        // The first team's mark holds the focus.
        std::vector<std::string> keys;
        int at = 0;
        for (int team : marks) {
            for (; at < team; ++at)
                keys.push_back("Tab");
            keys.push_back("space");
        }
        const bool accepted = ruling == Ruling::ChallengeUpheld || ruling == Ruling::AppealAccepted;
        keys.push_back(accepted ? "alt+a" : "alt+o");
        Keys(desktop, ruled, keys);
        if (!popup.empty()) {
            const std::string box = desktop.WaitWindow(popup, 30s);
            ASSERT_FALSE(box.empty()) << "no pop-up " << popup;
            Keys(desktop, box, {"Return"});
        }
        ASSERT_TRUE(DialogsClosed(desktop));
    }

    // A click on the room window, at a place of its own area.
    void ClickRoom(const Desktop& desktop, int x, int y) const
    {
        desktop.X({"xdotool", "windowactivate", "--sync", room});
        desktop.X({"xdotool", "mousemove", "--window", room, std::to_string(x), std::to_string(y)});
        desktop.X({"xdotool", "click", "1"});
    }

    // A jump by hand for the seat: the Nazarene board takes the seat's key;
    // the Wesleyan board ignores seat keys, and its seat buttons are clicked
    // where the board lays them out.  The first jump after start-up only
    // settles the seats and opens nothing, so it is taken twice then.
    // Answers the jump dialog.
    std::string Jump(const Desktop& desktop, int team, int seat)
    {
        const std::string taken = "Jump by hand " + std::to_string(team) + " " + std::to_string(seat);
        const auto take = [&] {
            const size_t before = Count(server->output(), taken);
            if (kWesleyan) {
                EXPECT_TRUE(Eventually([&] { return LaidOut(desktop); }, 30s)) << "the board was not laid out";
                const Desktop::Box box = desktop.Geometry(room);
                const int w = box.width, h = box.height, teams = 3, seats = 5;
                const int side = (w / 12) / teams;
                const int row = ((h / 12) * 4) / seats;
                const int height = std::min(row, side);
                const int offset = row > side ? (row - side) / 2 : 0;
                const int x = (team * w) / teams + side / 2;
                const int y = row * seat + (h / 12) * 7 + offset + height / 2;
                ClickRoom(desktop, x, y);
            } else {
                desktop.Key(room, std::to_string(team * 5 + seat));
            }
            return Eventually([&] { return Count(server->output(), taken) > before; }, 30s);
        };
        if (!seatsSettled) {
            EXPECT_TRUE(take()) << "the board took no jump";
            seatsSettled = true;
        }
        EXPECT_TRUE(take()) << "the board took no jump";
        return desktop.WaitWindow("What a Jump", 30s);
    }

    // A correct answer by the first team's second quizzer (Ben), ruled in
    // the jump dialog; the log's next question once it is over.
    void BenCorrect(const Desktop& desktop, int nextQuestion) { Correct(desktop, 0, 1, nextQuestion); }

    // A correct answer from the seat, ruled in the jump dialog; the room's
    // pop-up of that title (a quiz-out, say) that it brings is answered.
    // The log's next question once it is over.
    void Correct(const Desktop& desktop, int team, int seat, int nextQuestion, const std::string& popup = "")
    {
        const size_t ruled = Count(server->output(), "Jump ruled, next question");
        const std::string dialog = Jump(desktop, team, seat);
        ASSERT_FALSE(dialog.empty()) << "no jump dialog";
        Keys(desktop, dialog, {"c", "Return"});
        if (!popup.empty()) {
            const std::string box = desktop.WaitWindow(popup, 30s);
            ASSERT_FALSE(box.empty()) << "no pop-up " << popup;
            Keys(desktop, box, {"Return"});
        }
        ASSERT_TRUE(Eventually([&] { return Count(server->output(), "Jump ruled, next question") > ruled; }, 30s));
        EXPECT_NE(server->output().find("Jump ruled, next question " + std::to_string(nextQuestion)), std::string::npos)
            << Tail();
    }

    // The board as the screen shows it now, without its bottom rows (the
    // command buttons, where the focus shows); only its top band (question
    // number, headers and timer, a quarter of its height) when topBand.
    wxImage Board(const Desktop& desktop, bool topBand = false)
    {
        const Desktop::Box box = desktop.Geometry(room);
        const wxImage screen = zvtest::GrabScreen(desktop.name());
        const int height = topBand ? (box.height / 12) * 3 : box.height - 40;
        const wxRect inside = wxRect(box.x, box.y, box.width, std::max(1, height))
                                  .Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
        return inside.IsEmpty() ? wxImage() : screen.GetSubImage(inside);
    }

    static bool Same(const wxImage& a, const wxImage& b)
    {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + 3L * a.GetWidth() * a.GetHeight(), b.GetData());
    }

    // The board once it is painted and stays the same between two looks.
    wxImage PaintedBoard(const Desktop& desktop)
    {
        wxImage last = Board(desktop);
        wxImage next;
        EXPECT_TRUE(Eventually([&] {
            next = Board(desktop);
            const bool settled = Same(next, last) && !zvtest::MostlyOneColour(next);
            last = next;
            return settled;
        }, 60s)) << "the board was not painted";
        return next;
    }

    // The top band once it has stayed the same for longer than the second
    // in which a running timer changes it: it shows the timer stopped.
    wxImage SteadyTopBand(const Desktop& desktop)
    {
        wxImage band = Board(desktop, true);
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(Eventually([&] {
            wxImage next = Board(desktop, true);
            const auto now = std::chrono::steady_clock::now();
            if (!Same(next, band) || zvtest::MostlyOneColour(next)) {
                band = next;
                since = now;
                return false;
            }
            return now - since > 1500ms;
        }, 60s)) << "the top band kept changing";
        return band;
    }

    // The room window's own area made width x height, as an operator
    // enlarges it.
    void ResizeRoom(const Desktop& desktop, int width, int height)
    {
        // A window that has just come up may still take the size it was
        // made with: the board is painted first, and the size set again
        // while the window has not taken it.
        PaintedBoard(desktop);
        ASSERT_TRUE(Eventually([&] {
            desktop.X({"xdotool", "windowsize", "--sync", room, std::to_string(width), std::to_string(height)});
            return Eventually([&] {
                const Desktop::Box box = desktop.Geometry(room);
                return box.width == width && box.height == height;
            }, 10s);
        }, 60s)) << "the room window kept its size";
        ASSERT_TRUE(Eventually([&] { return LaidOut(desktop); }, 30s)) << "the board was not laid out for the new size";
    }

    // Whether the board is laid out for the window's size, which it is
    // once the window is idle after a change of size (before that, a click
    // may miss a seat): the question's caption, in the top left corner,
    // then ends at a quarter of the window's width.
    bool LaidOut(const Desktop& desktop)
    {
        const wxImage band = Board(desktop, true);
        if (!band.IsOk() || band.GetWidth() < 40)
            return false;
        const auto caption = [&](int x) {
            return band.GetRed(x, 3) == band.GetRed(3, 3) && band.GetGreen(x, 3) == band.GetGreen(3, 3) &&
                   band.GetBlue(x, 3) == band.GetBlue(3, 3);
        };
        const int end = band.GetWidth() / 4;
        return caption(end - 3) && !caption(end + 3);
    }

    // The room's Score Sheet, its Fix (the button before Print), and in
    // that dialog Remove Questions of the question it proposes, the one
    // before the board's; the box that says so, the dialog and the sheet
    // are closed.
    void RemoveQuestions(const Desktop& desktop)
    {
        const std::string sheet = OpenScoreSheet(desktop);
        ASSERT_FALSE(sheet.empty()) << "Score Sheet opened no sheet";
        Keys(desktop, sheet, {"Tab", "Tab", "Tab", "space"});
        const std::string fix = desktop.WaitWindow("^Backup Fix$", 30s);
        ASSERT_FALSE(fix.empty()) << "Fix opened no dialog";
        // From the proposed question to Remove Questions.
        Keys(desktop, fix, {"Tab", "space"});
        const std::string removed = desktop.WaitWindow("^Fixing ScoreSheet$", 30s);
        ASSERT_FALSE(removed.empty()) << "Remove Questions said nothing";
        Keys(desktop, removed, {"Return"});
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Fixing ScoreSheet$").empty(); }, 30s));
        // Done, right of Remove Questions on the dialog's bottom row.
        const Desktop::Box fixBox = desktop.Geometry(fix);
        desktop.X({"xdotool", "windowactivate", "--sync", fix});
        desktop.X({"xdotool", "mousemove", "--window", fix, std::to_string(fixBox.width * 3 / 4),
                   std::to_string(fixBox.height - 25), "click", "1"});
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Backup Fix$").empty(); }, 30s));
        Keys(desktop, sheet, {"Escape"});
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Zorvane Score Sheets$").empty(); }, 30s));
    }

    // The board as it stands, saved as `name`; then the program is stopped
    // and started again, and shows the same board, saved as
    // name_restarted.  The program is stopped at the end.
    void RestartShowsTheSameBoard(const Desktop& desktop, const std::string& name)
    {
        const wxImage live = PaintedBoard(desktop);
        SaveShot(desktop, zvtest::GrabScreen(desktop.name()), name);
        ASSERT_NO_FATAL_FAILURE(Stop());
        ASSERT_NO_FATAL_FAILURE(Start(desktop));
        EXPECT_TRUE(Eventually([&] { return Same(Board(desktop), live); }, 30s)) << "the board changed on a restart";
        SaveScreen(desktop, name + "_restarted");
        ASSERT_NO_FATAL_FAILURE(Stop());
        server.reset();
    }

    void SaveScreen(const Desktop& desktop, const std::string& name)
    {
        PaintedBoard(desktop);
        SaveShot(desktop, zvtest::GrabScreen(desktop.name()), name);
    }

    static void SaveShot(const Desktop& desktop, const wxImage& screen, const std::string& name)
    {
        const char* dir = std::getenv("ZV_SCREENSHOT_DIR");
        if (dir == nullptr)
            return;
        std::filesystem::create_directories(dir);
        screen.SaveFile(std::string(dir) + "/rulings_" + kRuleSet + "_" + name + "_" + desktop.size() + ".png",
                        wxBITMAP_TYPE_PNG);
    }

    // The room's score sheets, opened by the command row's last button
    // (Score Sheet); "" when none came.
    std::string OpenScoreSheet(const Desktop& desktop)
    {
        const Desktop::Box box = desktop.Geometry(room);
        const int u = box.width / 11, v = box.height / 12;
        ClickRoom(desktop, 10 * u + (box.width - 10 * u) / 2, box.height - v / 2);
        return desktop.WaitWindow("^Zorvane Score Sheets$", 30s);
    }

    // The room's score sheet printed as an operator prints it: the command
    // row's last button (Score Sheet), the sheet's Print (its fourth button
    // from where the focus starts), and "Print to File" in the toolkit's
    // print dialog, which writes the file it proposes: ScoreSheet.pdf in
    // the program's home, put in `printed`.  The screen with the sheet is
    // saved as `name`, then the sheet is closed.
    void PrintScoreSheet(const Desktop& desktop, const std::string& name, std::string& printed)
    {
        const std::string sheet = OpenScoreSheet(desktop);
        ASSERT_FALSE(sheet.empty()) << "Score Sheet opened no sheet";
        Keys(desktop, sheet, {"Tab", "Tab", "Tab", "Tab", "space"});
        const std::string print = desktop.WaitWindow("^Print$", 30s);
        ASSERT_FALSE(print.empty()) << "Print opened no print dialog";
        // From the dialog's tabs to its list of printers, which the toolkit
        // fills as it finds them: the first one ("Print to File") is chosen
        // and printed once it is there.
        Keys(desktop, print, {"Tab"});
        for (int attempt = 0; attempt < 6 && !desktop.Windows("^Print$").empty(); ++attempt) {
            Keys(desktop, print, {"Down", "Return"});
            Eventually([&] { return desktop.Windows("^Print$").empty(); }, 20s);
        }
        ASSERT_TRUE(desktop.Windows("^Print$").empty()) << "the print dialog stayed up";
        printed = appData + "/ScoreSheet.pdf";
        EXPECT_TRUE(Eventually([&] { return printing_test::ReadPdfInfo(printed).pages == 1; }, 30s))
            << "nothing printed to " << printed;
        SaveShot(desktop, zvtest::SettledScreen(desktop.name(), 10s), name);
        Keys(desktop, sheet, {"Escape"});
        ASSERT_TRUE(Eventually([&] { return desktop.Windows("^Zorvane Score Sheets$").empty(); }, 30s));
    }

    // After a ruling about question 2 that leaves the board on question 3,
    // with `atTwo` and `atThree` stored: the screen saved as `name`, then
    // Ben's correct answer goes to question 3 and the board moves to 4; the
    // audit finds nothing wrong before question 4 (and is kept in `audit`
    // when given), and a restart (when `restart`) shows the same board.  The
    // program is stopped at the end.
    void NextAnswerAtThree(const Desktop& desktop, const std::string& name, const std::string& atTwo,
                           const std::string& atThree, bool restart, KeptReplay* audit = nullptr)
    {
        SaveScreen(desktop, name);

        // The board's question is still 3: the next answer goes there.
        ASSERT_NO_FATAL_FAILURE(BenCorrect(desktop, 4));
        EXPECT_EQ(Codes(2), atTwo);
        EXPECT_EQ(Codes(3), atThree + "TC\n");
        const wxImage board = PaintedBoard(desktop);
        ASSERT_NO_FATAL_FAILURE(Stop());

        const KeptReplay replay = AuditOf(File(), folder + "/Zorvane.ini");
        EXPECT_EQ(replay.question, 4);
        // The first thing the audit finds is the questions not played yet.
        EXPECT_EQ(replay.validation.ToStdString(), "Question 4: No correct toss up/errors or nojump");
        if (audit != nullptr)
            *audit = replay;

        // A restart shows the same board: question, scores and tallies.
        if (restart) {
            ASSERT_NO_FATAL_FAILURE(Start(desktop));
            EXPECT_TRUE(Eventually([&] { return Same(Board(desktop), board); }, 30s)) << "the board changed on a restart";
            ASSERT_NO_FATAL_FAILURE(Stop());
        }
        server.reset();
    }

    std::string folder;
    std::unique_ptr<ServerProcess> server;
    std::string room;
    bool seatsSettled = false;   // the board took its first jump since start-up
};

TEST_F(RulingsProgram, OverruledRulingsKeepTheBoardOnItsQuestion)
{
    struct Case { const char* name; AtThree atThree; Ruling ruling; std::vector<int> marks; const char* atTwo; };
    const Case cases[] = {
        {"timeout_challenge", AtThree::TimeOut, Ruling::ChallengeOverruled, {}, "TE\nBC\nC-\n"},
        {"timeout_appeal", AtThree::TimeOut, Ruling::AppealOverruled, {}, "TE\nBC\nA-\n"},
        {"timeout_incorrect_information", AtThree::TimeOut, Ruling::ChallengeOverruled, {1}, "TE\nBC\nII\nC-\n"},
        {"foul_challenge", AtThree::Foul, Ruling::ChallengeOverruled, {}, "TE\nBC\nC-\n"},
        {"foul_appeal", AtThree::Foul, Ruling::AppealOverruled, {}, "TE\nBC\nA-\n"},
        {"foul_incorrect_information", AtThree::Foul, Ruling::ChallengeOverruled, {1}, "TE\nBC\nII\nC-\n"},
        {"challenge", AtThree::Nothing, Ruling::ChallengeOverruled, {}, "TE\nBC\nC-\n"},
        {"appeal", AtThree::Nothing, Ruling::AppealOverruled, {}, "TE\nBC\nA-\n"},
        {"incorrect_information", AtThree::Nothing, Ruling::ChallengeOverruled, {1}, "TE\nBC\nII\nC-\n"},
    };
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop));
        ASSERT_NO_FATAL_FAILURE(EventAtThree(desktop, c.atThree));
        const std::string atThree = Codes(3);
        ASSERT_NO_FATAL_FAILURE(Rule(desktop, c.ruling, c.marks));
        EXPECT_TRUE(Eventually([&] { return Codes(2) == c.atTwo; }, 30s)) << Codes(2);
        ASSERT_NO_FATAL_FAILURE(NextAnswerAtThree(desktop, c.name, c.atTwo, atThree, c.atThree != AtThree::Nothing));
        if (&c == cases) {
            // The same board on a large screen, to look at.
            Desktop large(1920, 1080);
            ASSERT_TRUE(large.ok()) << "Xvfb or openbox did not start";
            ASSERT_NO_FATAL_FAILURE(Start(large));
            SaveScreen(large, std::string(c.name) + "_restarted");
            ASSERT_NO_FATAL_FAILURE(Stop());
            server.reset();
        }
    }
}

TEST_F(RulingsProgram, UpheldAndAcceptedRulingsActOnTheQuestionBeforeTheBoards)
{
    // After a time-out at question 3.  An upheld challenge re-codes the
    // error, its bonus, the marks and the challenge ("DE") and records the
    // reverse ruling; an accepted appeal reopens question 2.
    struct Case { const char* name; Ruling ruling; std::vector<int> marks; const char* atTwo; const char* atThree; };
    const Case cases[] = {
        {"upheld", Ruling::ChallengeUpheld, {}, "DE\nDE\nDE\nTC\n", "TO\n"},
        {"upheld_one_mark", Ruling::ChallengeUpheld, {1}, "DE\nDE\nDE\nDE\nTC\n", "TO\n"},
        {"upheld_two_marks", Ruling::ChallengeUpheld, {0, 2}, "DE\nDE\nDE\nDE\nDE\nTC\n", "TO\n"},
        {"appeal_accepted", Ruling::AppealAccepted, {}, "DE\nDE\nA+\n", "DE\n"},
    };
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop));
        const std::string questionOne = Sql("select * from quiz where question=1 order by tdrri, eventnum;");
        ASSERT_NO_FATAL_FAILURE(EventAtThree(desktop, AtThree::TimeOut));
        ASSERT_NO_FATAL_FAILURE(Rule(desktop, c.ruling, c.marks));
        EXPECT_TRUE(Eventually([&] { return Codes(2) == c.atTwo; }, 30s)) << Codes(2);
        EXPECT_EQ(Codes(3), c.atThree);
        // Every mark and the challenge at question 2, charged to its team.
        std::string charged;
        for (int team : c.marks)
            charged += std::to_string(team) + "\n";
        if (c.ruling == Ruling::ChallengeUpheld)
            charged += "1\n";
        EXPECT_EQ(Sql("select team from quiz where tdrri=2 and question=2 and eventnum>1 and event='DE' "
                      "order by eventnum;"),
                  charged);
        EXPECT_EQ(Sql("select * from quiz where question=1 order by tdrri, eventnum;"), questionOne);
        SaveScreen(desktop, c.name);
        ASSERT_NO_FATAL_FAILURE(Stop());
        server.reset();
    }
}

TEST_F(RulingsProgram, UpheldChallengeOfANoJumpQuestionKeepsTheBoardOnItsQuestion)
{
    // The challenge joins the score table after question 3's time-out but
    // belongs to question 2: a full rescore takes it in question order and
    // leaves the board on question 3.  Once on each screen size, for a
    // screenshot of each at the point of the ruling.
    for (const auto& [width, height] : {std::pair(1024, 768), std::pair(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Desktop desktop(width, height);
        ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, kQuestionOne));
        ASSERT_NO_FATAL_FAILURE(NoJumpAtTwo(desktop));
        ASSERT_NO_FATAL_FAILURE(EventAtThree(desktop, AtThree::TimeOut));
        ASSERT_NO_FATAL_FAILURE(Rule(desktop, Ruling::ChallengeUpheld));
        EXPECT_TRUE(Eventually([&] { return Codes(2) == "NJ\nC+\n"; }, 30s)) << Codes(2);
        EXPECT_EQ(Codes(3), "TO\n");
        ASSERT_NO_FATAL_FAILURE(NextAnswerAtThree(desktop, "upheld_no_jump", "NJ\nC+\n", "TO\n", true));
    }
}

TEST_F(RulingsProgram, UpheldChallengeThatQuizzesOutSeatsTheQuizzerOnceAtTheBoardsQuestion)
{
    // The operator's substitution at question 3 (Gus, the co-captain, to
    // the fifth seat), then the quiz-out's on the seats as they stand: Hal
    // from the third seat to the fifth, Gus back onto the third.
    const std::string byOperator = "Jay|1|1|SB\nJay|1|1|QN\nGus|1|4|QN\nGus|1|4|SS\n";
    const std::string byQuizOut = "Gus|1|2|SB\nGus|1|2|QN\nHal|1|4|QN\nGus|1|2|SS\n";
    // The error and the challenge re-coded; Hal's correct answer and his
    // quiz-out on the seat he answered from.
    const std::string atTwo = "Hal|1|2|DE\nFay|1|0|DE\nHal|1|2|TC\nHal|1|2|QO\n";
    for (const auto& [width, height] : {std::pair(1024, 768), std::pair(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Desktop desktop(width, height);
        ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, kHalOneShortOfOut));
        ASSERT_NO_FATAL_FAILURE(Substitute(desktop, 1, 1));
        EXPECT_TRUE(Eventually([&] { return Rows(3) == byOperator; }, 30s)) << Rows(3);

        ASSERT_NO_FATAL_FAILURE(Rule(desktop, Ruling::ChallengeUpheld, {}, "^Quiz Out!$"));
        EXPECT_TRUE(Eventually([&] { return Rows(2) == atTwo; }, 30s)) << Rows(2);
        EXPECT_EQ(Rows(3), byOperator + byQuizOut);

        // The printed sheet: each Hawks quizzer on one row, Hal's marks on
        // his, and he counts among the quizzers with a correct answer.
        std::string printed;
        ASSERT_NO_FATAL_FAILURE(PrintScoreSheet(desktop, "quiz_out_score_sheet", printed));
        const std::vector<printing_test::Word> words = printing_test::PageWords(printed, 1);
        for (const std::string name : {"Fay", "Gus", "Hal", "Ida", "Jay"})
            EXPECT_EQ(std::count_if(words.begin(), words.end(), [&](const auto& w) { return w.text == name; }), 1)
                << name;
        EXPECT_EQ(SheetRow(words, "Hal"), "5 Hal 20@1 30@2 50 2 0") << "quizzed out without error";
        const std::string sheet = printing_test::PageText(printed, 1);
        EXPECT_EQ(Count(sheet, "Quizzers with Correct Toss-ups: 1"), 1u) << sheet;

        KeptReplay audit;
        ASSERT_NO_FATAL_FAILURE(NextAnswerAtThree(desktop, "quiz_out", "DE\nDE\nTC\nQO\n", Codes(3), true, &audit));
        ASSERT_EQ(audit.teams.size(), 3u);
        EXPECT_EQ(Seated(audit, 1), "Fay Jay Gus Ida Hal ");
        EXPECT_EQ(audit.teams[1].seats[4].correct, 2);
    }
}

TEST_F(RulingsProgram, RemoveQuestionsAfterAnUpheldQuizOutKeepsItsSubstitution)
{
    // The upheld challenge quizzes Hal out at question 2 and brings Jay
    // onto his seat at question 3, where Ida then answers.  Remove
    // Questions of question 3 takes Ida's answer back, but Hal's quiz-out
    // stands: Jay comes onto his seat at question 3 again and Hal sits on
    // the fifth.  The seats' buttons are those a restart shows.
    const std::string substitution = "Jay|1|2|SB\nJay|1|2|QN\nHal|1|4|QN\n";
    for (const auto& [width, height] : {std::pair(1024, 768), std::pair(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Desktop desktop(width, height);
        ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, kHalOneShortOfOut));
        ASSERT_NO_FATAL_FAILURE(Rule(desktop, Ruling::ChallengeUpheld, {}, "^Quiz Out!$"));
        EXPECT_TRUE(Eventually([&] { return Rows(3) == substitution; }, 30s)) << Rows(3);
        ASSERT_NO_FATAL_FAILURE(Correct(desktop, 1, 3, 4));
        EXPECT_EQ(Rows(3), substitution + "Ida|1|3|TC\n");

        ASSERT_NO_FATAL_FAILURE(RemoveQuestions(desktop));
        const std::string standing = "select name || '|' || team || '|' || quizzer || '|' || event from quiz "
                                     "where tdrri=2 and question=3 and event<>'DE' order by eventnum;";
        EXPECT_TRUE(Eventually([&] { return Sql(standing) == substitution; }, 30s)) << Rows(3);
        ASSERT_NO_FATAL_FAILURE(RestartShowsTheSameBoard(desktop, "remove_questions_quiz_out"));

        const KeptReplay audit = AuditOf(File(), folder + "/Zorvane.ini");
        EXPECT_EQ(audit.question, 3);
        EXPECT_EQ(audit.validation.ToStdString(), "Question 3: No correct toss up/errors or nojump");
        EXPECT_EQ(Seated(audit, 1), "Fay Gus Jay Ida Hal ");
    }
}

TEST_F(RulingsProgram, RemoveQuestionsOfAPracticeQuizOutLightsTheSeatAgain)
{
    // A practice quiz seats nobody for a quizzer who quizzes out: Hal's
    // seat goes dark at question 2.  Remove Questions of question 2 takes
    // his answer back and lights his seat again, with its button, as a
    // restart shows it.
    for (const auto& [width, height] : {std::pair(1024, 768), std::pair(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Desktop desktop(width, height);
        ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, kHalAtOne, "Practice"));
        ASSERT_NO_FATAL_FAILURE(Correct(desktop, 1, 2, 3, "^Quiz Out!$"));
        EXPECT_EQ(Codes(2), "TC\nQO\n");
        SaveScreen(desktop, "practice_quiz_out");
        ASSERT_NO_FATAL_FAILURE(RemoveQuestions(desktop));
        EXPECT_TRUE(Eventually([&] { return Codes(2) == "DE\nDE\n"; }, 30s)) << Codes(2);
        ASSERT_NO_FATAL_FAILURE(RestartShowsTheSameBoard(desktop, "remove_questions_practice_quiz_out"));
    }
}

TEST_F(RulingsProgram, LineUpsOkWithNothingEditedKeepsAStoredNameAndItsTally)
{
    // D'Arcy on the second seat, which has a key.  Line Ups and its OK
    // with nothing edited store no name, so his fourth correct answer
    // quizzes him out.
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    ASSERT_NO_FATAL_FAILURE(StartWithDArcyOneShortOfOut(desktop, 1));
    const std::string quiz = "select * from quiz where tdrri=" + std::to_string(kGame) + " order by question, eventnum;";
    const std::string stored = Sql(quiz);

    // OK holds the keyboard focus when Line Ups opens.
    const std::string lineUps = Open(desktop, "l", "^Zorvane Line Ups$");
    ASSERT_FALSE(lineUps.empty());
    ASSERT_NO_FATAL_FAILURE(PressOk(desktop, lineUps));
    EXPECT_EQ(Sql(quiz), stored);

    ASSERT_NO_FATAL_FAILURE(FourthCorrectQuizzesDArcyOut(desktop, 1, ""));
    SaveScreen(desktop, "line_ups_stored_names_quiz_out");
    ASSERT_NO_FATAL_FAILURE(Stop());
    server.reset();
}

TEST_F(RulingsProgram, LineUpsKeepsAStoredNameTypedIntoAnotherSeatAndItsTally)
{
    // D'Arcy on the third seat.  In Line Ups the operator empties his seat
    // and types him into the fourth, over Dee, as the box showed him; Ann
    // and Ben stay captain and co-captain.  OK stores the two seats with
    // his name as stored, so his fourth correct answer, from the fourth
    // seat, quizzes him out.
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    ASSERT_NO_FATAL_FAILURE(StartWithDArcyOneShortOfOut(desktop, 2));

    // OK holds the focus when Line Ups opens.  Each name box takes two
    // stops (its text and its list button), each seat's two check boxes
    // one each: twelve stops a row of seats.  Back from OK past the fifth
    // and fourth rows and the third row's other columns to D'Arcy's text,
    // forward from there to Dee's, and on to OK.
    const std::string lineUps = Open(desktop, "l", "^Zorvane Line Ups$");
    ASSERT_FALSE(lineUps.empty());
    Keys(desktop, lineUps, std::vector<std::string>(36, "shift+Tab"));
    Keys(desktop, lineUps, {"ctrl+a", "BackSpace"});
    Keys(desktop, lineUps, std::vector<std::string>(12, "Tab"));
    Keys(desktop, lineUps, {"ctrl+a"});
    desktop.X({"xdotool", "type", "--delay", "30", "D'Arcy"});
    SaveShot(desktop, zvtest::GrabScreen(desktop.name()), "line_ups_darcy_reseated");
    Keys(desktop, lineUps, std::vector<std::string>(24, "Tab"));
    ASSERT_NO_FATAL_FAILURE(PressOk(desktop, lineUps));
    const std::string reseated = "|0|2|QN\nD'Arcy|0|3|QN\n";
    EXPECT_EQ(Rows(4), reseated);

    ASSERT_NO_FATAL_FAILURE(FourthCorrectQuizzesDArcyOut(desktop, 3, reseated));
    SaveScreen(desktop, "line_ups_reseated_quiz_out");
    ASSERT_NO_FATAL_FAILURE(Stop());
    server.reset();
}

TEST_F(RulingsProgram, TopBandAtTheEndOfAQuizIsSizedAsARestartSizesIt)
{
    // The quiz ends live in an enlarged room window: the question's box
    // shows "Done" (the Wesleyan board, question 21) and the timer stops.
    // Both take the font a restart gives them at that size, where every
    // text fits its box.
    Desktop desktop;
    ASSERT_TRUE(desktop.ok()) << "Xvfb or openbox did not start";
    for (const auto& [width, height] : {std::pair(800, 600), std::pair(1000, 700)}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(size);
        ASSERT_NO_FATAL_FAILURE(StartCase(desktop, QuizBeforeItsLastQuestion()));
        ASSERT_NO_FATAL_FAILURE(ResizeRoom(desktop, width, height));
        ASSERT_NO_FATAL_FAILURE(BenCorrect(desktop, 21));
        EXPECT_EQ(Rows(20), "Ben|0|1|TC\n");
        const wxImage live = SteadyTopBand(desktop);
        SaveShot(desktop, zvtest::GrabScreen(desktop.name()), "top_band_" + size);

        ASSERT_NO_FATAL_FAILURE(Stop());
        ASSERT_NO_FATAL_FAILURE(Start(desktop));
        ASSERT_NO_FATAL_FAILURE(ResizeRoom(desktop, width, height));
        EXPECT_TRUE(Eventually([&] { return Same(Board(desktop, true), live); }, 30s))
            << "the top band differs from a restart's";
        SaveScreen(desktop, "top_band_" + size + "_restarted");
        ASSERT_NO_FATAL_FAILURE(Stop());
        server.reset();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
