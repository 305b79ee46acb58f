// Shared set-up of the standings tests: a blank tournament file, the
// tournament settings model, a tournament controller, and a small
// hand-scored tournament stored directly as game and quiz rows.
#pragma once

#include <string>
#include <vector>

#include "../controller/ControllerFixture.h"
#include "Prompt.h"
#include "PropItems.h"
#include "StatInfo.h"

namespace standings_test {

using controller_test::ControllerFixture;
using model_test::ReadFile;
using model_test::RunSql;

inline std::string Sql(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Remembers every message box instead of showing it.
class RecordingPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(toNarrow(caption) + ": " + toNarrow(message));
        styles.push_back(style);
        return wxOK;
    }
    std::vector<std::string> messages;
    std::vector<long> styles;
};

class StandingsFixture : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        controller = new TournamentController();
        SetPrompt(&prompt);
    }

    void TearDown() override
    {
        SetPrompt(nullptr);
        delete controller;
        controller = nullptr;
        ControllerFixture::TearDown();
    }

    PropItems& Properties() { return theTournamentModel->GetPropItems(); }
    void SetProperty(const std::string& name, const std::string& value)
    {
        Properties().SetProperty(wxString(name), wxString(value), false);
    }

    // The registered statistic of that name holding exactly these games,
    // dirty.  The registry lives for the process, so a name used by an
    // earlier test is emptied first.
    StatInfo& Statistic(const std::string& name, const std::vector<int>& games)
    {
        StatInfo* stat = StatInfo::Find(name);
        if (!stat) {
            stat = new StatInfo(name);
            StatInfo::Add(stat);
        }
        for (int old : stat->GetQuizzes())
            stat->RemoveQuiz(old);
        for (int game : games)
            stat->AddQuiz(game);
        return *stat;
    }

    void AddGame(int tdrri, const std::string& round)
    {
        RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri,ignore,key4server) values ('Spring Meet','Open','Room 1',"
                           + Sql(round) + "," + std::to_string(tdrri) + ",'N','')");
    }

    // One score event; event numbers count up within each game.
    void AddEvent(int tdrri, int question, const std::string& name, int team, int seat, const std::string& code)
    {
        const int number = nextEvent[tdrri]++;
        RunSql(dbPath, "insert into quiz values (" + std::to_string(tdrri) + "," + std::to_string(question) + ","
                           + std::to_string(number) + "," + Sql(name) + "," + std::to_string(team) + ","
                           + std::to_string(seat) + "," + Sql(code)
                           + ",'','','2026-03-09-14.05.07.000000','')");
    }

    struct Side {
        std::string team;
        std::vector<std::string> quizzers;   // seats 0, 1, ...
    };
    // A quiz: its teams and quizzers, then "team seat code" rulings on
    // questions 1, 2, ...; finished quizzes end with a no-jump on question
    // 20, which takes the quiz into the placing after regulation.
    void AddQuiz(int tdrri, const std::string& round, const std::vector<Side>& sides,
                 const std::vector<std::string>& rulings, bool finished = true)
    {
        AddGame(tdrri, round);
        for (size_t t = 0; t < sides.size(); ++t) {
            AddEvent(tdrri, 1, sides[t].team, int(t), int(t), "TN");
            for (size_t s = 0; s < sides[t].quizzers.size(); ++s)
                AddEvent(tdrri, 1, sides[t].quizzers[s], int(t), int(s), "QN");
        }
        int question = 1;
        for (const std::string& ruling : rulings) {
            int team = 0, seat = 0;
            char code[3] = {};
            std::sscanf(ruling.c_str(), "%d %d %2s", &team, &seat, code);
            AddEvent(tdrri, question++, "", team, seat, code);
        }
        if (finished)
            AddEvent(tdrri, 20, "", 0, 0, "NJ");
    }

    // The hand-scored tournament: games 2 to 4 finished, game 5 not.
    //   2 (Round 1): Hawks 20 (3rd), Lions 40 (2nd), Eagles 120 (1st)
    //   3 (Round 2): Hawks 100 (1st), Lions 20
    //   4 (Round 3): Lions 80, Hawks 100 (1st)
    //   5 (Round 4): Eagles and Lions, stopped after question 1
    void AddTournament()
    {
        const std::string pat = "Pat \"Ace\" O'Brien";
        AddQuiz(2, "Round 1",
                {{"Hawks", {pat}}, {"Lions", {"Leo Lamb"}}, {"Eagles", {"Quizzer One", "Quizzer Two"}}},
                {"2 0 TC", "2 0 TC", "2 0 TC", "2 1 TC", "2 1 TC", "2 1 TC", "1 0 TC", "1 0 TC", "0 0 TC", "0 0 TE"});
        AddQuiz(3, "Round 2", {{"Hawks", {pat, "Hank Hill"}}, {"Lions", {"Leo Lamb"}}},
                {"0 0 TC", "0 0 TC", "0 0 TC", "0 1 TC", "0 1 TC", "1 0 TC"});
        AddQuiz(4, "Round 3", {{"Lions", {"Leo Lamb", "Lou Lamb"}}, {"Hawks", {pat, "Hank Hill"}}},
                {"1 0 TC", "1 0 TC", "1 0 TC", "1 1 TC", "1 1 TC", "0 0 TC", "0 0 TC", "0 0 TC", "0 1 TC"});
        AddQuiz(5, "Round 4", {{"Eagles", {"Quizzer One"}}, {"Lions", {"Leo Lamb"}}}, {"0 0 TC"}, false);
    }

    std::map<int, int> nextEvent;
    TournamentController* controller = nullptr;
    // The controller as a reference, for calls through member pointers.
    TournamentController& Controller() { return *controller; }
    RecordingPrompt prompt;
};

} // namespace standings_test
