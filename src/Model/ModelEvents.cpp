// Recording score events: the three builders, the start of a new quiz, the
// change of the rules method and the upload hand-over.
//
// Every ruling becomes one event: the score table numbers and stamps it
// (and digests it when it comes in order), the table is dumped to the log,
// the event is stored as a row of the quiz in hand and, when the controller
// works with a tournament server, uploaded.  Nothing here replays; the
// caller decides when to rescore.
#include <cstdio>

#include "EventCodes.h"
#include "GenericModel.h"
#include "LogFile.h"
#include "ScoreEventUploader.h"
#include "ScoreTable.h"

namespace {
class NoUpload final : public ScoreEventUploader
{
public:
    void UploadScoreEvent(GenericModel&, const ScoreEvent&) override {}
    void SetJobServerHost(const std::string&) override {}
};
}  // namespace

ScoreEventUploader& NoScoreEventUpload()
{
    static NoUpload none;
    return none;
}

int GenericModel::RecordNewEvent(int question, const wxString& name, int team, int quizzer,
                                 const wxString& code)
{
    const int slot = scoreTable->AddNewEvent(question, name, team, quizzer, code);
    // A refused event (full table, question out of range) is answered with a
    // negative value, never with slot 0, and is neither stored nor sent.
    if (slot < 0)
        return -1;
    scoreTable->Dump();
    ScoreEvent* event = scoreTable->GetEvent(slot);
    if (!event)
        return -1;
    InsertEventRow(*event);
    if (UseServer())
        SendScoreEvent(*event);
    return slot;
}

int GenericModel::AddQuestionEvent(int question, int team, int seat, const wxString& code)
{
    if (question < 1) {
        logError(ZV_HERE, "Illegal question # %d", question);
        question = 1;
    }
    const wxString name = ValidSeat(team, seat) ? quizzerName[team][seat] : wxString();
    return RecordNewEvent(question, name, team, seat, code);
}

int GenericModel::AddQuizzerEvent(int team, int seat, const wxString& code)
{
    const wxString name = ValidSeat(team, seat) ? quizzerName[team][seat] : wxString();
    return RecordNewEvent(questionNumber, name, team, seat, code);
}

int GenericModel::AddEvent(const wxString& name, int team, int quizzer, const wxString& code)
{
    return RecordNewEvent(questionNumber, name, team, quizzer, code);
}

int GenericModel::AddStoredEvent(int question, int eventNumber, const wxString& name, int team,
                                 int quizzer, const wxString& code, const wxString& parm1,
                                 const wxString& parm2, int64_t timestamp, const wxString& digest)
{
    auto* event = new ScoreEvent(question, eventNumber, name, team, quizzer, code, parm1, parm2, timestamp,
                                 digest);
    const int slot = scoreTable->AddEvent(event);
    if (slot < 0)
        delete event;
    return slot;
}

// The upload itself belongs to the uploader the model was made with.  A
// model in server mode (the tournament server itself) never uploads.
void GenericModel::SendScoreEvent(ScoreEvent event)
{
    if (serverMode)
        return;
    uploader->UploadScoreEvent(*this, event);
}

void GenericModel::StartNewQuiz(const wxString& method, const wxString& newTournament,
                                const wxString& newDivision, const wxString& newRoom, const wxString& newRound)
{
    // Stations add games to the same file while the room runs its quiz: the
    // new quiz takes the number after the highest one stored now, not after
    // the one this model saw at its last load.
    LoadGames();
    ClearQuiz();
    tournament = newTournament;
    division = newDivision;
    room = newRoom;
    round = newRound;
    scoreTable->Clear();
    questionNumber = 1;
    tdrri = lastTdrri + 1;
    lastTdrri = tdrri;
    InsertGameRow();

    // The full replay that ChangeRulesMethod runs starts from the default
    // options; the station's own options are put back before they are
    // recorded, so the new quiz carries them as events.
    const int keep[] = {quizOut.current, errorOut.current, foulOut.current, quizzerDeduct.current,
                        teamDeduct.current};
    ChangeRulesMethod(method);
    quizOut.current = keep[0];
    errorOut.current = keep[1];
    foulOut.current = keep[2];
    quizzerDeduct.current = keep[3];
    teamDeduct.current = keep[4];

    const struct {
        const char* name;
        int value;
        int fixed;
    } options[] = {{"QuizOut", quizOut.current, 4},
                   {"ErrorOut", errorOut.current, 3},
                   {"FoulOut", foulOut.current, 3},
                   {"QuizzerDeduct", quizzerDeduct.current, 3},
                   {"TeamDeduct", teamDeduct.current, 5}};
    for (const auto& option : options)
        if (option.value != option.fixed)
            AddEvent(option.name, 0, option.value, CodeText(EventCode::RuleOption));
}

// The quiz's rules-method rows all name the new method, in the table and
// in the stored quiz alike: a replay of the stored rows (a reload, or the
// live room's own after a rewind) then scores under the method the room
// scored under.
void GenericModel::ChangeRulesMethod(const wxString& method)
{
    rulesMethod = method;
    bool found = false;
    const int count = scoreTable->GetCount();
    for (int i = 0; i < count; ++i) {
        ScoreEvent* event = scoreTable->GetEvent(i);
        if (event && IsEventCode(event->GetEventCode(), EventCode::RulesMethod)) {
            found = true;
            if (event->GetName() == method)
                continue;
            event->SetName(method);
            UpdateEventRow(*event);
        }
    }
    if (!found) {
        AddEvent(method, 0, 0, CodeText(EventCode::RulesMethod));
        AddEvent("N", 0, 0, CodeText(EventCode::QuizType));
    }
    if (QuizController* controller = Controller())
        controller->Rescore(0);
}
