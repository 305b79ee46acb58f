// Recording score events through the model against a real tournament file.
#include "ModelFixture.h"
#include "NazareneModel.h"
#include "Prompt.h"

using namespace model_test;

namespace {

// Stands in for message boxes: each call is kept as "caption: message" and answered with wxOK, so
// a test can check that nothing was shown, or what the first box said, without any window opening.
class RecordingPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(caption + ": " + message);
        return wxOK;
    }
    std::vector<wxString> messages;
};

// Holds the fields of one score event, with the texts narrowed to std::string, so events can be
// compared as plain values.
struct EventText {
    int question, eventNumber;
    std::string name;
    int team, quizzer;
    std::string code;
};

// Copies events 0 to GetEventCount()-1 in the model's own order, so events[i] is the model's event
// i. For a new quiz, that puts the rules-method and QT events at indexes 0 and 1.
std::vector<EventText> Events(GenericModel& model)
{
    std::vector<EventText> events;
    for (int i = 0; i < model.GetEventCount(); ++i) {
        ScoreEvent* e = model.GetEvent(i);
        events.push_back({e->GetQuestion(), e->GetEventNumber(), toNarrow(e->GetName()), e->GetTeam(),
                          e->GetQuizzer(), toNarrow(e->GetEventCode())});
    }
    return events;
}

// Writes one line per event as "question/eventNumber code name tTeam qQuizzer". For example, the
// opening event of a Practice quiz gives "1/0 RM Practice t0 q0". An empty name leaves two spaces,
// as in "3/1 TE  t1 q3".
std::string Describe(const std::vector<EventText>& events)
{
    std::string text;
    for (const EventText& e : events)
        text += std::to_string(e.question) + "/" + std::to_string(e.eventNumber) + " " + e.code + " " + e.name +
                " t" + std::to_string(e.team) + " q" + std::to_string(e.quizzer) + "\n";
    return text;
}

class Recording : public ModelFixture
{
protected:
    // The recording prompt is installed before the model is built, so any box shown while the
    // model is made is captured. The rescore hook brings the rule options back to their defaults
    // on every replay the model asks its controller for.
    void SetUp() override
    {
        ModelFixture::SetUp();
        SetPrompt(&prompt);
        model = std::make_unique<NazareneModel>(uploader);
        model->SetController(&controller);
        // Like the rule engines: a full replay starts from default options.
        controller.onRescore = [this] { model->ResetRuleOptions(); };
    }
    // The model is destroyed while the recording prompt is still installed and before the base
    // fixture tears down its files.
    void TearDown() override
    {
        model.reset();
        SetPrompt(nullptr);
        ModelFixture::TearDown();
    }
    // Returns the stored rows of one game as "question|eventnum|name|team|quizzer|event". They are
    // sorted by question and then event number, not by the order of recording, so an event filed
    // under question 1 comes before the question-3 rows.
    std::vector<std::string> StoredRows(int tdrri)
    {
        return QueryRows(dbPath, "select question,eventnum,name,team,quizzer,event from quiz where tdrri=" +
                                     std::to_string(tdrri) + " order by question,eventnum");
    }

    RecordingPrompt prompt;
    RecordingController controller;
    RecordingUploader uploader;
    // Refers to the uploader's list of sent events, each held as "code:name".
    std::vector<std::string>& uploaded = uploader.uploaded;
    std::unique_ptr<GenericModel> model;
};

TEST_F(Recording, NewQuizWithDefaultOptionsRecordsRulesMethodOnly)
{
    model->StartNewQuiz("Practice", "Spring", "Senior", "Room 1", "3");
    // A new quiz with default options records only two events, both under question 1. The model
    // asks for exactly one replay, starting at 0.
    EXPECT_EQ(Describe(Events(*model)), "1/0 RM Practice t0 q0\n1/1 QT N t0 q0\n");
    EXPECT_EQ(controller.rescores, std::vector<int>{0});
    EXPECT_EQ(model->GetQuestionNumber(), 1);
    EXPECT_EQ(model->GetRulesMethod(), "Practice");
    const int game = model->GetTdrri();
    EXPECT_EQ(QueryRows(dbPath, "select tournament,division,room,round from games where tdrri=" +
                                    std::to_string(game)),
              std::vector<std::string>{"Spring|Senior|Room 1|3"});
    EXPECT_EQ(StoredRows(game), (std::vector<std::string>{"1|0|Practice|0|0|RM", "1|1|N|0|0|QT"}));
}

TEST_F(Recording, NewQuizCarriesTheStationsOptionsAsEvents)
{
    model->RestoreErrorOut(2);
    model->RestoreTeamDeduct(6);
    model->StartNewQuiz("Tournament", "T", "D", "R", "1");
    // Options that differ from their defaults follow the QT event as OP events, with the value
    // carried in the quizzer field.
    EXPECT_EQ(Describe(Events(*model)),
              "1/0 RM Tournament t0 q0\n1/1 QT N t0 q0\n1/2 OP ErrorOut t0 q2\n1/3 OP TeamDeduct t0 q6\n");
    // The options survive the replay that the rules method triggers.
    EXPECT_EQ(model->GetErrorOut(), 2);
    EXPECT_EQ(model->GetTeamDeduct(), 6);

    model->RestoreQuizOut(5);
    model->RestoreFoulOut(2);
    model->RestoreQuizzerDeduct(4);
    model->StartNewQuiz("Tournament", "T", "D", "R", "2");
    const auto events = Events(*model);
    ASSERT_EQ(events.size(), 7u);
    // The OP events come out in this fixed order, not in the order the options were restored. With
    // all five away from their defaults (5,2,2,4,6 against 4,3,3,3,5), the quiz holds 2 + 5 = 7
    // events.
    const char* order[] = {"QuizOut", "ErrorOut", "FoulOut", "QuizzerDeduct", "TeamDeduct"};
    const int values[] = {5, 2, 2, 4, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[2 + i].code, "OP");
        EXPECT_EQ(events[2 + i].name, order[i]);
        EXPECT_EQ(events[2 + i].quizzer, values[i]);
    }
}

TEST_F(Recording, NewQuizzesContinueAfterTheHighestStoredGame)
{
    // Stores games 2 to 7, so the highest stored game is 7.
    for (int game = 2; game <= 7; ++game)
        RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values('t','d','r','" +
                           std::to_string(game) + "'," + std::to_string(game) + ")");
    NazareneModel fresh;
    // A fresh model loads the highest stored game as both its current and its last game. Each new
    // quiz then takes last+1: 8, then 9.
    EXPECT_EQ(fresh.GetTdrri(), 7);
    EXPECT_EQ(fresh.GetLastTdrri(), 7);
    fresh.StartNewQuiz("Tournament", "t", "d", "r", "8");
    EXPECT_EQ(fresh.GetTdrri(), 8);
    fresh.StartNewQuiz("Tournament", "t", "d", "r", "9");
    EXPECT_EQ(fresh.GetTdrri(), 9);
    EXPECT_EQ(fresh.GetLastTdrri(), 9);
}

// A station's quiz stored after the model loaded takes the number the model
// saw as the next one: a quiz started in the room goes past it.
TEST_F(Recording, NewQuizSkipsAGameStoredSinceTheLoad)
{
    // This is the number the model expects to use next; a station row is stored under it behind
    // the model's back.
    const int next = model->GetLastTdrri() + 1;
    RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values('t','d','station','1'," +
                       std::to_string(next) + ")");
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    EXPECT_EQ(model->GetTdrri(), next + 1);
    EXPECT_TRUE(prompt.messages.empty());
}

// A station's game stored between the model's read of the games and its
// insert (a score event on the HTTP thread) does not cost the room its quiz.
TEST_F(Recording, NewQuizSkipsAGameStoredWhileItStarts)
{
    // LoadGames is overridden so that a station's game lands right after the model has read the
    // games. The insert is skipped while dbPath is empty, which holds until the test assigns it.
    class StationArrivesAfterTheRead : public NazareneModel
    {
    public:
        using NazareneModel::NazareneModel;
        int LoadGames() override
        {
            const int newest = NazareneModel::LoadGames();
            if (!dbPath.empty())
                RunSql(dbPath, "insert into games (tournament,division,room,round,tdrri) values('t','d','station','1'," +
                                   std::to_string(GetLastTdrri() + 1) + ")");
            return newest;
        }
        std::string dbPath;
    };
    StationArrivesAfterTheRead racing(uploader);
    racing.SetController(&controller);
    // The fixture's hook resets its own model, so this one must point at the racing model.
    controller.onRescore = [&racing] { racing.ResetRuleOptions(); };
    racing.dbPath = dbPath;
    const int next = racing.GetLastTdrri() + 1;
    racing.StartNewQuiz("Tournament", "t", "d", "r", "1");
    // The room's quiz still gets a number of its own, one past the station's, and its games row
    // names the room "r".
    EXPECT_EQ(racing.GetTdrri(), next + 1);
    EXPECT_EQ(QueryRows(dbPath, "select room from games where tdrri=" + std::to_string(next + 1)),
              std::vector<std::string>{"r"});
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(Recording, FailedGameInsertLeavesNoGameNumber)
{
    // A trigger makes every insert into games fail. The quiz then has no game number (-1), a
    // write-error box is shown, and the two opening events stay in the model.
    RunSql(dbPath, "create trigger refuse before insert on games begin select raise(abort, 'refused'); end");
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    EXPECT_EQ(model->GetTdrri(), -1);
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_TRUE(prompt.messages[0].StartsWith("Writing Scoring Event to Disk: Error while writing database."));
    // The opening events are recorded all the same.
    EXPECT_EQ(model->GetEventCount(), 2);
}

TEST_F(Recording, BuildersNumberEventsWithinTheirQuestion)
{
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    model->SetTeamName(1, "Blue");
    model->SetQuizzerName(1, 2, "Pat O'Brien");
    model->SetQuestionNumber(3);
    // The value returned is the event's index in the model, and the opening events hold 0 and 1.
    // The event number inside the question starts again at 0: "3/0" and then "3/1".
    EXPECT_EQ(model->AddQuizzerEvent(1, 2, "TC"), 2);
    EXPECT_EQ(model->AddQuizzerEvent(1, 3, "TE"), 3);
    model->SetQuestionNumber(4);
    // A name holding a quote and SQL text is stored and read back exactly as given, and the quiz
    // table is still there afterwards.
    model->AddEvent("x'); drop table quiz;--", 1, 0, "TN");
    // Question 0 is refused as a question: it is logged as "Illegal question # 0" and the event is
    // filed under question 1 with event number 2. Quizzer 2 of team 1 supplies the name.
    model->AddQuestionEvent(0, 1, 2, "C+");
    // Quizzer -1 records an empty name, and the event follows the two already under question 3.
    model->AddQuestionEvent(3, 1, -1, "C-");
    const auto events = Events(*model);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(Describe({events.begin() + 2, events.end()}),
              "3/0 TC Pat O'Brien t1 q2\n"
              "3/1 TE  t1 q3\n"
              "4/0 TN x'); drop table quiz;-- t1 q0\n"
              "1/2 C+ Pat O'Brien t1 q2\n"
              "3/2 C-  t1 q-1\n");
    EXPECT_EQ(StoredRows(model->GetTdrri()),
              (std::vector<std::string>{"1|0|Tournament|0|0|RM", "1|1|N|0|0|QT", "1|2|Pat O'Brien|1|2|C+",
                                        "3|0|Pat O'Brien|1|2|TC", "3|1||1|3|TE", "3|2||1|-1|C-",
                                        "4|0|x'); drop table quiz;--|1|0|TN"}));
    EXPECT_NE(ReadFile(theLog->currentPath()).find("Illegal question # 0"), std::string::npos);
}

TEST_F(Recording, UploadOnlyWhenTheControllerUsesAServerAndNotInServerMode)
{
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    EXPECT_TRUE(uploaded.empty());
    // Nothing was uploaded before this point, because the controller did not use a server.
    controller.useServer = true;
    model->AddEvent("Ann", 0, 1, "TC");
    EXPECT_EQ(uploaded, std::vector<std::string>{"TC:Ann"});
    // A row that cannot be written is still sent.
    RunSql(dbPath, "drop table quiz");
    model->AddEvent("Bo", 0, 2, "TE");
    EXPECT_EQ(uploaded.size(), 2u);
    EXPECT_FALSE(prompt.messages.empty());
    // In server mode the model uploads nothing, even with useServer set.
    model->SetServerMode(true);
    model->AddEvent("Cy", 0, 3, "TE");
    EXPECT_EQ(uploaded.size(), 2u);
}

TEST_F(Recording, RefusedEventsAreNeitherStoredNorSent)
{
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    controller.useServer = true;
    const int game = model->GetTdrri();
    // A question the table cannot hold.
    EXPECT_EQ(model->AddQuestionEvent(100, 0, 0, "TC"), -1);
    EXPECT_EQ(model->GetEventCount(), 2);
    // A full table: 991 events.
    for (int i = model->GetEventCount(); i < 991; ++i)
        ASSERT_GE(model->AddStoredEvent(50 + i / 900, i % 900, "f", 0, 0, "XX", "", "", 0, ""), 0);
    EXPECT_EQ(model->GetEventCount(), 991);
    const auto rowsBefore = StoredRows(game);
    // With the table full, both builders return -1. The count, the stored rows and the upload list
    // all stay unchanged.
    EXPECT_EQ(model->AddEvent("late", 0, 0, "TC"), -1);
    EXPECT_EQ(model->AddQuizzerEvent(0, 0, "TC"), -1);
    EXPECT_EQ(model->GetEventCount(), 991);
    EXPECT_EQ(StoredRows(game), rowsBefore);
    EXPECT_TRUE(uploaded.empty());
    // Slot 0 was not rewritten or resent in place of the refused event.
    EXPECT_EQ(toNarrow(model->GetEvent(0)->GetEventCode()), "RM");
}

TEST_F(Recording, OptionSettersRecordChangesOnly)
{
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    // QuizOut is already 4, its default, so setting it to 4 records no event.
    model->SetQuizOut(4);
    EXPECT_EQ(model->GetEventCount(), 2);
    model->SetQuizOut(5);
    // Each real change records an OP event, including the change back to 4.
    model->SetQuizOut(4);
    // Restore changes the value without recording anything, which is why the final QuizOut is 6
    // while the last OP event says 4.
    model->RestoreQuizOut(6);
    model->SetErrorOut(2);
    model->SetFoulOut(4);
    model->SetQuizzerDeduct(2);
    model->SetTeamDeduct(7);
    const auto events = Events(*model);
    EXPECT_EQ(Describe({events.begin() + 2, events.end()}),
              "1/2 OP QuizOut t0 q5\n1/3 OP QuizOut t0 q4\n1/4 OP ErrorOut t0 q2\n"
              "1/5 OP FoulOut t0 q4\n1/6 OP QuizzerDeduct t0 q2\n1/7 OP TeamDeduct t0 q7\n");
    EXPECT_EQ(model->GetQuizOut(), 6);
}

TEST_F(Recording, ChangingTheRulesMethodRenamesAndStoresItsEventsAndReplays)
{
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    // A second rules-method event, written with the lowercase code, is also renamed when the
    // method changes.
    model->AddEvent("Tournament", 0, 0, "rm");
    const wxString before = model->GetScoreTable().ComputeDigest();
    controller.rescores.clear();
    // The rename reaches every rules-method event, whatever case its code is in, and leaves the QT
    // event's "N" alone. It asks for a single replay from 0, and that replay changes the score
    // table's digest.
    model->ChangeRulesMethod("Practice");
    const auto events = Events(*model);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "Practice");
    EXPECT_EQ(events[2].name, "Practice");
    EXPECT_EQ(events[1].name, "N");
    EXPECT_EQ(controller.rescores, std::vector<int>{0});
    EXPECT_EQ(model->GetRulesMethod(), "Practice");
    EXPECT_NE(model->GetScoreTable().ComputeDigest(), before);
    // The stored rows name it too, so a reload scores as the room does.
    EXPECT_EQ(StoredRows(model->GetTdrri()), (std::vector<std::string>{"1|0|Practice|0|0|RM", "1|1|N|0|0|QT",
                                                                      "1|2|Practice|0|0|rm"}));
}

TEST_F(Recording, UnboundModelNeverReplays)
{
    // Without a controller, starting a quiz still records its two events, but no replay is asked
    // for.
    model->SetController(nullptr);
    model->StartNewQuiz("Tournament", "t", "d", "r", "1");
    EXPECT_TRUE(controller.rescores.empty());
    EXPECT_EQ(model->GetEventCount(), 2);
}

}  // namespace
