#include "GenericController.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/translation.h>

#include "Config.h"
#include "EventCodes.h"
#include "LogFile.h"
#include "Prompt.h"
#include "ScoreTable.h"
#include "ScheduleInfo.h"
#include "SeatEvents.h"
#include "SeatInterface.h"
#include "StationMessages.h"
#include "StationSettings.h"
#include "ReplayEngine.h"
#include "ZvRandom.h"

GenericController* theController = nullptr;

namespace {

std::function<void()>& QuizzesServletRegistrar()
{
    static std::function<void()> registrar;
    return registrar;
}

std::function<void(int)>& ShutdownHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

wxString Tr(const char* text)
{
    return wxGetTranslation(text);
}

// The rows of one question, by event number: the order they were stored in.
std::map<int, ScoreEvent*> QuestionRows(GenericModel& model, int question)
{
    std::map<int, ScoreEvent*> rows;
    const int count = model.GetEventCount();
    for (int i = 0; i < count; ++i)
        if (ScoreEvent* e = model.GetEvent(i); e && e->GetQuestion() == question)
            rows[e->GetEventNumber()] = e;
    return rows;
}

// The substitution whose "SB" row is the question's row at event number n:
// the seat it took its quizzer from and his name, which the second row of
// the "QN" pair that follows writes on the last seat.  An empty name when
// the rows there are no such substitution.
struct Benched
{
    int seat = -1;
    wxString name;
};

Benched BenchedBy(const std::map<int, ScoreEvent*>& rows, int n, int last)
{
    const auto at = [&](int number) -> const ScoreEvent* {
        const auto it = rows.find(number);
        return it == rows.end() ? nullptr : it->second;
    };
    const ScoreEvent* sb = at(n);
    const ScoreEvent* in = at(n + 1);
    const ScoreEvent* out = at(n + 2);
    if (!sb || !in || !out || ParseEventCode(sb->GetEventCode()) != EventCode::Substitution
        || ParseEventCode(in->GetEventCode()) != EventCode::QuizzerName
        || ParseEventCode(out->GetEventCode()) != EventCode::QuizzerName || in->GetTeam() != sb->GetTeam()
        || out->GetTeam() != sb->GetTeam() || in->GetQuizzer() != sb->GetQuizzer() || out->GetQuizzer() != last
        || sb->GetQuizzer() == last)
        return {};
    return {sb->GetQuizzer(), out->GetName()};
}

} // namespace

// ---- links ------------------------------------------------------------------

ControllerLinks ControllerLinks::Live()
{
    return ControllerLinks{};
}

ControllerLinks ControllerLinks::Replay(GenericModel& model)
{
    ControllerLinks links;
    links.model = &model;
    links.live = false;
    links.registerServlets = false;
    return links;
}

// ---- construction -------------------------------------------------------------

GenericController::GenericController(const ControllerLinks& links_)
    : links(links_), model(links_.model ? links_.model : theModel), replayThrough(kEveryQuestion)
{
    if (!model)
        throw std::logic_error("GenericController needs a quiz model");
    randomBelow = [](std::uint32_t bound) { return zv::RandomBelow(bound); };

    ScheduleInfo::CreateMutex();
    useServer = SettingBool(StationKey::UseServer);
    useImportedNames = SettingBool(StationKey::UseImportedNames);
    model->SetKey4Server(SettingText(StationKey::Key4Server));
    model->SetController(this);

    if (links.registerServlets && QuizzesServletRegistrar())
        QuizzesServletRegistrar()();
}

GenericController::~GenericController()
{
    if (model->GetController() == this)
        model->SetController(nullptr);
}

void GenericController::SetQuizzesServletRegistrar(std::function<void()> registrar)
{
    QuizzesServletRegistrar() = std::move(registrar);
}

void GenericController::SetShutdownHandler(std::function<void(int)> handler)
{
    ShutdownHandler() = std::move(handler);
}

void GenericController::SetRandomSource(std::function<std::uint32_t(std::uint32_t)> source)
{
    randomBelow = std::move(source);
}

RoomView* GenericController::View() const
{
    return links.live ? theRoomView : links.view;
}

SeatInterface* GenericController::Seats() const
{
    return links.live ? theSeatInterface : links.seats;
}

Prompt& GenericController::Ask() const
{
    static Prompt silent;
    if (links.live)
        return ThePrompt();
    return links.prompt ? *links.prompt : silent;
}

RoomColour GenericController::TeamColour(int team) const
{
    RoomView* view = View();
    return view ? view->GetTeamColour(model->GetTeamSeatSet(team)) : 0;
}

bool GenericController::IsTournamentQuiz() const
{
    return model->GetRulesMethod().IsSameAs(Tr("Tournament"), false);
}

bool GenericController::IsRandomBonusMode() const
{
    return model->GetRulesMethod().IsSameAs(Tr("Practice"), false)
        && model->GetPracticeBonusType().IsSameAs(Tr("Randomly"), false);
}

bool GenericController::IsOut(int team, int seat)
{
    return IsQuizzedOut(team, seat) || IsErroredOut(team, seat) || IsFouledOut(team, seat);
}

bool GenericController::IsTopTeam(const wxString& teamName)
{
    if (teamName.length() < 6)
        return false;
    const wxString head = teamName.Left(6);
    return head.IsSameAs(Tr("Top 12"), false) || head.IsSameAs(Tr("Top 16"), false)
        || head.IsSameAs(Tr("Top 20"), false);
}

void GenericController::ShowPopup(const wxString& title, const wxString& text, RoomColour colour)
{
    Ask().RoomPopup(title, text, colour);
}

void GenericController::SetUseImportedNames(bool on)
{
    useImportedNames = on;
    if (!on) {
        model->ClearTeamRosters();
        model->ClearKnownTeamNames();
        nameListDigest.clear();
    }
}

// ---- set-up and names ---------------------------------------------------------

void GenericController::SetTeamName(int team, int seatSet, const wxString& name)
{
    if (name.IsSameAs(model->GetTeamName(team), false))
        return;
    model->SetTeamName(team, name);
    const int i = model->AddEvent(name, team, seatSet, CodeText(EventCode::TeamName));
    Rescore(i);
}

void GenericController::SetQuizzerName(int team, int seat, const wxString& name)
{
    if (SeatInterface* seats = Seats())
        seats->SetSeatEnabled(model->GetTeamSeatSet(team), seat, !name.empty());
    if (name.IsSameAs(model->GetQuizzerName(team, seat), false)) {
        model->SetQuizzerName(team, seat, name);
        return;
    }
    model->SetQuizzerName(team, seat, name);
    const int i = model->AddEvent(name, team, seat, CodeText(EventCode::QuizzerName));
    Rescore(i);
}

void GenericController::SetRoundName(const wxString& text)
{
    model->SetRound(text);
}

void GenericController::SetRoomName(const wxString& text)
{
    model->SetRoom(text);
}

void GenericController::SetTeamCount(int n)
{
    model->SetNumberOfTeams(n);
}

void GenericController::SetTeamSeatSet(int team, int seatSet)
{
    model->SetTeamSeatSet(team, seatSet);
}

wxString GenericController::GetRulesMethodName(int)
{
    return wxString();
}

wxString GenericController::GetRulesMethod()
{
    return model->GetRulesMethod();
}

void GenericController::SetRulesMethod(const wxString& method)
{
    model->ChangeRulesMethod(method);
    const int i = model->AddEvent(method, 0, 0, CodeText(EventCode::RulesMethod));
    Rescore(i);
    // The fifth seat jumps in a practice quiz and stays dark in a tournament.
    RefreshEnabledSeats();
}

bool GenericController::StartNewQuiz(const wxString& rulesMethod, const wxString& tournament,
                                     const wxString& division, const wxString& room, const wxString& round)
{
    model->StartNewQuiz(rulesMethod, tournament, division, room, round);
    RefreshEnabledSeats();
    if (links.live)
        theLog->rotateLog();
    return true;
}

void GenericController::LoadQuiz(int tdrri, bool updateView)
{
    // A load replaces the whole quiz in hand: nobody else may change the
    // model half-way (a servlet or the tournament controller's background
    // work may share it).
    GenericModel::OperationHold hold(*model);
    model->SetTdrri(tdrri);
    // A load replaces the quiz in hand: nothing of the previous quiz (its
    // events, jumped seats) may survive into the replay of this one.
    model->LoadStoredQuiz(tdrri, [this] {
        model->ClearScoreTable();
        model->ClearJumpedSeats();
    });
    ReplayEvents(0, updateView);
    RefreshEnabledSeats();
    // The replay shows scores and seats; the teams, quizzers and their
    // number are the loaded quiz's too, and the board takes them only here.
    if (updateView)
        model->RefreshViewNames();
}

void GenericController::OpenQuiz(int tdrri)
{
    LoadQuiz(tdrri, true);
}

void GenericController::SetTournamentName(const wxString& name)
{
    model->SetTournament(name);
    if (RoomView* view = View())
        view->SetTournamentLabel(name);
}

void GenericController::SetDivisionName(const wxString& name)
{
    model->SetDivision(name);
    if (RoomView* view = View())
        view->SetRoomLabel(name);
}

void GenericController::SetServerAddress(const wxString& host)
{
    model->SetServerHost(host);
    model->Uploader().SetJobServerHost(toNarrow(host));
}

void GenericController::SetTournamentKey(const wxString& key)
{
    model->SetTournamentKey(key);
}

bool GenericController::RunShutdownHandler(int code)
{
    if (!ShutdownHandler())
        return false;
    ShutdownHandler()(code);
    return true;
}

void GenericController::Shutdown(int code)
{
    // The seat thread must be stopped before anything it posts to goes away.
    if (SeatInterface* seats = Seats())
        seats->Stop(code);
    // The room window's Exit is an operator's normal end: the process ends
    // with 0 whatever code the seats were stopped with.
    if (RunShutdownHandler(0))
        return;
    if (wxTheApp)
        wxTheApp->ExitMainLoop();
    std::exit(0);
}

bool GenericController::ContactServer()
{
    return ContactServerFor(*this, *model);
}

bool GenericController::CheckInWithServer(bool showProgress)
{
    return StationCheckInWithServer(*model, showProgress);
}

void GenericController::SendPingMessage()
{
    StationSendPing(*model);
}

void GenericController::SendHelpMessage(const wxString& message)
{
    StationSendHelp(*model, message);
}

void GenericController::GenKey4Server()
{
    StationGenKey4Server(*model);
}

// ---- seats and jumps ----------------------------------------------------------

void GenericController::RefreshRoom()
{
    model->RefreshViewNames();
    RefreshEnabledSeats();
    if (RoomView* view = View())
        view->RefreshRoom();
}

void GenericController::OnHardwareReport(HardwareReport& report)
{
    if (RoomView* view = View())
        view->ShowHardwareReport(report.GetCode());
}

void GenericController::OnJumpReport(JumpReport& report)
{
    model->OnJump(report);

    const int set = report.GetSet();
    const bool down = report.IsDown();
    int team = -1;
    int seat = -1;
    for (int t = 0; t < model->GetNumberOfTeams(); ++t) {
        if (model->GetTeamSeatSet(t) == set) {
            team = t;
            seat = report.GetSeat();
            break;
        }
    }
    if (team < 0 || seat < 0) {
        // A selected report for no team is dropped too: it must never mark
        // or show a jumper of a team that does not exist.
        if (!report.IsSelected())
            logError(ZV_HERE, "Illegal seat/set %d %d", report.GetSet(), report.GetSeat());
        return;
    }

    RoomView* view = View();
    if (!report.IsSelected() && view)
        view->ShowSeatState(team, seat, down);
    if (!model->IsWaitingForJump())
        return;

    if (report.GetOrder() < 2) {
        model->SetWaitingForJump(false);
        model->SetSeatJumped(team, seat, true);
        if (view) {
            view->ShowJump(team, seat);
            view->ResetJumpButton();
        }
    } else if (!report.IsSelected()) {
        model->SetSeatJumped(team, seat, true);
    } else {
        model->SetWaitingForJump(false);
        if (view) {
            view->ShowJump(team, seat);
            view->ResetJumpButton();
        }
    }
}

bool GenericController::ArmSeats(bool arm)
{
    SeatInterface* seats = Seats();
    const bool accepted = seats ? seats->Arm(arm) : arm;
    if (accepted)
        model->ClearJumpedSeats();
    model->SetWaitingForJump(arm);
    return accepted;
}

void GenericController::SetSeatScanPause(bool pause)
{
    if (SeatInterface* seats = Seats())
        seats->SetScanPause(pause);
}

void GenericController::RefreshEnabledSeats()
{
    EnableSeats(false);
}

void GenericController::EnableSeats(bool onlyPlayingQuizzers)
{
    SeatInterface* seats = Seats();
    if (!seats)
        return;
    for (int set = 0; set < 5; ++set)
        for (int s = 0; s < 5; ++s)
            seats->SetSeatEnabled(set, s, false);
    const bool tournament = onlyPlayingQuizzers && IsTournamentQuiz();
    for (int t = 0; t < model->GetNumberOfTeams(); ++t) {
        const int row = model->GetTeamSeatSet(t);
        for (int s = 0; s < model->GetSeatsPerTeam(); ++s) {
            if (model->GetQuizzerName(t, s).empty())
                continue;
            seats->SetSeatEnabled(row, s, true);
            if (!onlyPlayingQuizzers)
                continue;
            // The fifth seat is the substitute's: dark in a tournament quiz.
            if (tournament && s >= 4)
                seats->SetSeatEnabled(row, s, false);
            if (IsOut(t, s))
                seats->SetSeatEnabled(row, s, false);
        }
    }
}

// ---- rulings ------------------------------------------------------------------

void GenericController::ReplaceOrDisableSeat(int team, int seat)
{
    // Scoring on the room as it stood at an earlier question (an upheld
    // challenge's reversed answer): those are not the seats the quizzers sit
    // on now, and a substitution stored there would be replayed before the
    // line-up changes made since.  The quizzer is seated at the board's
    // question instead (SeatOutAtBoard).
    if (replayThrough != kEveryQuestion) {
        outAtBoard = OutQuizzer{team, model->GetQuizzerName(team, seat)};
        return;
    }
    const wxString fifth = model->GetQuizzerName(team, 4);
    if (IsTournamentQuiz() && !fifth.empty() && !IsOut(team, 4)) {
        Substitute(team, seat);
    } else if (SeatInterface* seats = Seats()) {
        seats->SetSeatEnabled(model->GetTeamSeatSet(team), seat, false);
    }
}

void GenericController::ScoreAnswer(int team, int seat, bool skip, bool correct)
{
    const bool top = IsTopTeam(model->GetTeamName(team));
    if (!skip && correct) {
        int i = model->AddQuizzerEvent(team, seat, CodeText(EventCode::TossUpCorrect));
        Rescore(i);
        bonusPending = false;
        const int c = model->GetQuizzerCorrect(team, seat);
        if (c == model->GetQuizOut()) {
            i = model->AddQuizzerEvent(team, seat, CodeText(EventCode::QuizOut));
            Rescore(i);
            const wxString name = model->GetQuizzerName(team, seat);
            const int errors = model->GetQuizzerErrors(team, seat);
            ReplaceOrDisableSeat(team, seat);
            const wxString text = wxString::Format(Tr("%s quizzed out"), name)
                + (errors <= 0 ? Tr(" without error.") : Tr(" with error."));
            ShowPopup(Tr("Quiz Out!"), text, TeamColour(team));
        }
        if (c == 1) {
            int scorers = 0;
            for (int s = 0; s < model->GetSeatsPerTeam(); ++s)
                if (model->GetQuizzerCorrect(team, s) >= 1)
                    ++scorers;
            if (scorers >= 3 && model->GetQuestionNumber() < kFirstOvertimeQuestion && !top) {
                wxString text;
                switch (scorers) {
                case 3: text = Tr("Third person bonus!"); break;
                case 4: text = Tr("Fourth person bonus!"); break;
                case 5: text = Tr("Fifth person bonus!"); break;
                default: text = wxString::Format(Tr("%d person bonus!"), scorers); break;
                }
                ShowPopup(Tr("Bonus Points!"), text, TeamColour(team));
            }
        }
    } else if (!skip) {
        int i = model->AddQuizzerEvent(team, seat, CodeText(EventCode::TossUpError));
        Rescore(i);
        if (model->GetQuizzerErrors(team, seat) >= model->GetErrorOut()) {
            i = model->AddQuizzerEvent(team, seat, CodeText(EventCode::ErrorOut));
            Rescore(i);
            const wxString name = model->GetQuizzerName(team, seat);
            ReplaceOrDisableSeat(team, seat);
            errorOutMessage = wxString::Format(Tr("Error out - %s"), name);
            errorOutColour = TeamColour(team);
            errorOutPending = true;
        }
        bonusPending = !top;
    }
    RefreshEnabledSeats();
    if (RoomView* view = View())
        view->RefreshBoard();
}

void GenericController::ScoreBonusAnswer(int team, int seat, bool skip, bool correct)
{
    if (!skip) {
        const EventCode code = correct ? EventCode::BonusCorrect : EventCode::BonusError;
        const int i = model->AddQuizzerEvent(team, seat, CodeText(code));
        Rescore(i);
    }
    bonusPending = false;
}

void GenericController::BonusFinished()
{
}

void GenericController::PickRandomBonus()
{
    const int teams = model->GetNumberOfTeams();
    const int seatsPerTeam = model->GetSeatsPerTeam();
    if (teams <= 0 || seatsPerTeam <= 0) {
        // Nobody to draw from: no pick, so nobody is offered the bonus.
        pickTeam = kNoPick;
        pickSeat = kNoPick;
        return;
    }
    const int cells = teams * seatsPerTeam;
    auto fillUnused = [&] {
        for (int bit = cells; bit < 32; ++bit)
            pickedMask |= (1u << bit);
    };
    fillUnused();
    bool refilled = false;
    for (;;) {
        if (pickedMask == 0xFFFFFFFFu) {
            if (refilled)
                return;   // nobody can be picked: keep the last pick
            pickedMask = 0;
            fillUnused();
            refilled = true;
            if (pickedMask == 0xFFFFFFFFu)
                return;
        }
        const int t = static_cast<int>(randomBelow(static_cast<std::uint32_t>(teams)));
        const int s = static_cast<int>(randomBelow(static_cast<std::uint32_t>(seatsPerTeam)));
        const int bit = t * seatsPerTeam + s;
        const bool picked = bit < 32 && !model->GetQuizzerName(t, s).empty()
            && !(pickedMask & (1u << bit)) && !model->IsSeatJumped(t, s);
        if (bit < 32)
            pickedMask |= (1u << bit);
        if (picked) {
            pickTeam = t;
            pickSeat = s;
            return;
        }
    }
}

bool GenericController::IsBonusEligible(int team, int seat)
{
    int jumped = 0;
    for (int t = 0; t < GenericModel::kTeams; ++t)
        jumped += model->CountJumpedSeats(t);
    if (jumped >= 2)
        return false;
    if (IsRandomBonusMode())
        return team == pickTeam && seat == pickSeat;
    bool otherJumped = false;
    for (int t = 0; t < GenericModel::kTeams; ++t)
        if (t != team && model->IsSeatJumped(t, seat))
            otherJumped = true;
    return otherJumped && !IsOut(team, seat);
}

void GenericController::FinishQuestion()
{
    CloseQuestion();
    AdvanceQuestion();
}

void GenericController::CloseQuestion()
{
    RoomView* view = View();
    if (bonusPending) {
        if (IsRandomBonusMode())
            PickRandomBonus();
        int eligible = 0;
        for (int t = 0; t < model->GetNumberOfTeams(); ++t)
            for (int s = 0; s < model->GetSeatsPerTeam(); ++s)
                if (IsBonusEligible(t, s) && !model->GetQuizzerName(t, s).empty())
                    ++eligible;
        if (eligible > 0 && view)
            view->AskBonus();
    }
    if (errorOutPending)
        ShowPopup(Tr("Error Out!"), errorOutMessage, errorOutColour);
    errorOutPending = false;
}

void GenericController::AdvanceQuestion()
{
    model->SetQuestionNumber(model->GetQuestionNumber() + 1);
    if (RoomView* view = View())
        view->ShowQuestionNumber();
    EnsureCaptains();
}

void GenericController::EnsureCaptains()
{
    for (int t = 0; t < model->GetNumberOfTeams();) {
        if (!EnsureCaptain(t)) {
            Rescore(0);
            t = 0;
        } else {
            ++t;
        }
    }
}

void GenericController::ScoreNoJump()
{
    const int i = model->AddEvent("No Jump", 0, 0, CodeText(EventCode::NoJump));
    // At the first overtime question a no-jump multiplies the tie-break keys
    // in the replay; apply it now so the live keys equal those of any later
    // full replay.
    if (model->GetQuestionNumber() == kFirstOvertimeQuestion && i >= 0)
        Rescore(i);
    model->SetQuestionNumber(model->GetQuestionNumber() + 1);
    if (RoomView* view = View())
        view->ShowQuestionNumber();
}

void GenericController::RecordIncorrectInformation(int team, int seat, int question)
{
    model->AddQuestionEvent(question, team, seat, CodeText(EventCode::IncorrectInformation));
    Rescore(0);
}

// ---- outs, captains, substitutions ------------------------------------------

bool GenericController::IsQuizzedOut(int team, int seat)
{
    return model->GetQuizzerCorrect(team, seat) >= model->GetQuizOut();
}

bool GenericController::IsErroredOut(int team, int seat)
{
    return model->GetQuizzerErrors(team, seat) >= model->GetErrorOut();
}

bool GenericController::IsFouledOut(int team, int seat)
{
    return model->GetQuizzerFouls(team, seat) >= model->GetFoulOut();
}

void GenericController::CheckFoulOut(int team, int seat)
{
    foulOutPending = false;
    if (model->GetQuizzerFouls(team, seat) >= model->GetFoulOut()) {
        foulOutPending = true;
        foulOutTeam = team;
        foulOutSeat = seat;
    }
}

bool GenericController::IsFoulOutPending()
{
    return foulOutPending;
}

int GenericController::GetFoulOutTeam()
{
    return foulOutTeam;
}

int GenericController::GetFoulOutSeat()
{
    return foulOutSeat;
}

void GenericController::ClearFoulOut()
{
    foulOutPending = false;
}

int GenericController::GetActingCaptain(int team)
{
    // Seat -1 is "none": it is never asked whether it is out.
    const int captain = model->GetCaptainSeat(team);
    const int coCaptain = model->GetCoCaptainSeat(team);
    if (captain >= 0 && !IsOut(team, captain))
        return captain;
    if (coCaptain >= 0 && !IsOut(team, coCaptain))
        return coCaptain;
    return -1;
}

bool GenericController::EnsureCaptain(int team)
{
    if (IsTournamentQuiz() && GetActingCaptain(team) == -1) {
        int eligible = 0;
        int last = -1;
        for (int s = 0; s < model->GetSeatsPerTeam(); ++s) {
            if (!model->GetQuizzerName(team, s).empty() && !IsOut(team, s)) {
                ++eligible;
                last = s;
            }
        }
        if (eligible >= 2 && model->GetQuestionNumber() < kLastRegulationQuestion) {
            int captain = -1;
            int coCaptain = -1;
            if (!Ask().NewCaptain(team, Tr("Select a new Captain"), captain, coCaptain))
                return false;
            // Recorded as events, not only set in the model: a later full
            // replay (a foul, a challenge, a reload) must still know the new
            // captain, or it would ask again and charge challenges to nobody.
            if (captain >= 0)
                SetCaptain(team, captain);
            if (coCaptain >= 0)
                SetCoCaptain(team, coCaptain);
        } else if (eligible == 1) {
            SetCaptain(team, last);
        }
    }
    return true;
}

int GenericController::GetCaptain(int team)
{
    return model->GetCaptainSeat(team);
}

int GenericController::GetCoCaptain(int team)
{
    return model->GetCoCaptainSeat(team);
}

void GenericController::SetCaptain(int team, int seat)
{
    if (model->GetCaptainSeat(team) == seat)
        return;
    model->SetCaptainSeat(team, seat);
    model->AddEvent(model->GetQuizzerName(team, seat), team, seat, CodeText(EventCode::SetCaptain));
}

void GenericController::SetCoCaptain(int team, int seat)
{
    if (model->GetCoCaptainSeat(team) == seat)
        return;
    model->SetCoCaptainSeat(team, seat);
    model->AddEvent(model->GetQuizzerName(team, seat), team, seat, CodeText(EventCode::SetCoCaptain));
}

void GenericController::Substitute(int team, int seat)
{
    const int last = model->GetSeatsPerTeam() - 1;
    const wxString sub = model->GetQuizzerName(team, last);
    const wxString out = model->GetQuizzerName(team, seat);
    if (sub.empty() || out.empty()) {
        logError(ZV_HERE, "Illegal substitution %d %d", team, seat);
        return;
    }
    model->SetQuizzerName(team, seat, sub);
    model->SetQuizzerName(team, last, out);
    const int i = model->AddQuizzerEvent(team, seat, CodeText(EventCode::Substitution));
    model->AddQuizzerEvent(team, seat, CodeText(EventCode::QuizzerName));
    model->AddQuizzerEvent(team, last, CodeText(EventCode::QuizzerName));
    if (IsTournamentQuiz()) {
        // The captaincy stays with the person, whichever way the person
        // moved: out to the last seat, or back in from it.
        const auto movedTo = [&](int holder) { return holder == seat ? last : holder == last ? seat : -1; };
        if (const int to = movedTo(model->GetCaptainSeat(team)); to >= 0)
            model->AddQuizzerEvent(team, to, CodeText(EventCode::SetCaptain));
        if (const int to = movedTo(model->GetCoCaptainSeat(team)); to >= 0)
            model->AddQuizzerEvent(team, to, CodeText(EventCode::SetCoCaptain));
    }
    // Whoever sits on a seat now decides whether it jumps: a quizzer out of
    // play who comes back onto a seat finds it dark.  The tallies are kept by
    // name, so the out tests already see the new seating, and the replay
    // below repaints the board with it.
    RefreshEnabledSeats();
    Rescore(i);
}

bool GenericController::CanCallTimeOut(int)
{
    return true;
}

bool GenericController::TimeOutAllowed(int team)
{
    const int used = model->GetTeamTimeouts(team);
    if (model->GetNumberOfTeams() > 2)
        return used < 1;
    return used < 2;
}

// ---- replays, places, corrections ---------------------------------------------

int GenericController::GetOvertimePlace(int)
{
    return 0;
}

void GenericController::RewindToQuestion(int)
{
}

void GenericController::ReplayEvents(int, bool)
{
}

void GenericController::Rescore(int fromIndex)
{
    ReplayEvents(fromIndex, true);
}

bool GenericController::IsErrorPenalized(int, int, int)
{
    return false;
}

void GenericController::UpholdChallenge(int, int)
{
}

void GenericController::OverruleChallenge(int, int)
{
}

bool GenericController::IsQuizDone()
{
    return true;
}

bool GenericController::AlwaysTrue()
{
    return true;
}

void GenericController::OnDriveArrived(const wxString&)
{
}

void GenericController::SetUpDefaultQuizIfEmpty()
{
    if (model->GetEventCount() > 0 && model->GetNumberOfTeams() > 0 && model->GetSeatsPerTeam() > 0)
        return;
    model->SetNumberOfTeams(3);
    model->SetQuestionNumber(1);
    const char* names[3] = {"Red", "Blue", "Green"};
    for (int t = 0; t < 3; ++t) {
        model->SetCaptainSeat(t, 0);
        model->SetCoCaptainSeat(t, 1);
        model->SetTeamName(t, Tr(names[t]));
        const wxString teamName = model->GetTeamName(t);
        for (int s = 0; s < 5; ++s)
            model->SetQuizzerName(t, s, wxString::Format("%s #%d", teamName, s + 1));
    }
}

int GenericController::PlaceByTieBreak(int team)
{
    if (model->GetQuestionNumber() < kFirstOvertimeQuestion)
        return 0;
    constexpr std::int64_t placed = std::numeric_limits<std::int64_t>::min();
    const int n = std::min(model->GetNumberOfTeams(), GenericModel::kTeams);
    std::int64_t keys[GenericModel::kTeams] = {};
    for (int t = 0; t < n; ++t)
        keys[t] = model->GetTeamTieBreak(t);
    for (int p = 0; p < n; ++p) {
        std::int64_t best = placed;
        int winner = 0;
        for (int i = 0; i < n; ++i) {
            if (keys[i] > best) {
                best = keys[i];
                winner = i;
            } else if (best != placed && keys[i] == best) {
                return 0;   // a tie for this place
            }
        }
        keys[winner] = placed;
        if (winner == team)
            return p + 1;
    }
    return 0;
}

void GenericController::RewindEvents(int question)
{
    // The quizzers a substitution at the first question taken back put on
    // the last seat.  When that was the follow-up of an out a reversal
    // brought at the question before, it is made again below.
    std::vector<OutQuizzer> benched;
    {
        const std::map<int, ScoreEvent*> rows = QuestionRows(*model, question);
        for (const auto& [n, e] : rows)
            if (const Benched b = BenchedBy(rows, n, model->GetSeatsPerTeam() - 1); !b.name.empty())
                benched.push_back({e->GetTeam(), b.name});
    }
    const int count = model->GetEventCount();
    for (int i = 0; i < count; ++i) {
        ScoreEvent* e = model->GetEvent(i);
        if (!e || e->GetQuestion() < question)
            continue;
        if (e->GetQuestion() == 1 && IsSetUpEvent(ParseEventCode(e->GetEventCode())))
            continue;
        e->SetEventCode(CodeText(EventCode::Deleted));
        model->UpdateEventRow(*e);
    }
    Rescore(0);
    bool reseated = false;
    for (const OutQuizzer& out : benched)
        if (OutStandsUnseated(out, question - 1)) {
            outAtBoard = out;
            SeatOutAtBoard();
            reseated = true;
        }
    if (reseated) {
        EnsureCaptains();
        Rescore(0);
    }
    RefreshEnabledSeats();
    // The replay drew the board on the seats as they were lit before the
    // rewind; a seat the rewind darkened or lit shows its button only when
    // the board is drawn again.
    if (RoomView* view = View())
        view->RefreshBoard();
}

void GenericController::ReverseLastRuling(int team, int p)
{
    const int captain = GetActingCaptain(team);
    model->AddQuestionEvent(p, team, captain, CodeText(EventCode::ChallengeAccepted));

    // The ruling found, and everything recorded after it at that question,
    // is re-coded; the line-up rows among the latter stay.  They are swaps
    // computed on the seats as they stood, and the line-up rows of later
    // questions were computed on the seats they left: re-coding them would
    // put later rows on other quizzers.  A quizzer whose quiz-out or
    // error-out is undone so keeps the seat the out gave him, no longer out.
    bool found = false;
    bool wasCorrect = false;
    int rulingTeam = -1;
    int rulingSeat = -1;
    wxString answeredBy;
    int limit = 1000000;
    const int count = model->GetEventCount();
    for (int i = 0; i < count; ++i) {
        ScoreEvent* e = model->GetEvent(i);
        if (!e || e->GetQuestion() != p)
            continue;
        const EventCode code = ParseEventCode(e->GetEventCode());
        if (code == EventCode::TossUpCorrect || code == EventCode::TossUpError) {
            found = true;
            wasCorrect = code == EventCode::TossUpCorrect;
            rulingTeam = e->GetTeam();
            rulingSeat = e->GetQuizzer();
            answeredBy = e->GetName();
            limit = e->GetEventNumber();
            e->SetEventCode(CodeText(EventCode::Deleted));
        } else if (e->GetEventNumber() > limit && !IsLineUpEvent(code)) {
            e->SetEventCode(CodeText(EventCode::Deleted));
        }
        model->UpdateEventRow(*e);
    }

    if (!found) {
        // Nothing to reverse (the question ended without a jump): the
        // challenge stands recorded in that question's column, nobody is
        // scored for it and the board stays on its question.
        Rescore(0);
        return;
    }

    // The reversed answer is scored on the room as it stood when question p
    // closed: the quizzer who answered is credited, named on the new row and
    // tested for a quiz-out or error-out, whoever has been substituted onto
    // his seat since.  The row goes last in question p, so it carries the
    // seat he holds there (his substitute has the one he answered from when
    // an out he no longer has moved him).  A bonus after the reversed error
    // goes, as after any error, to the other teams' quizzers on the seat he
    // answered from: the jump is taken from the stored row, not from the
    // board's marks, which a restart, a load or a later jump has changed.
    // Only then do the board's question and its events come back.
    outAtBoard.reset();
    {
        struct LimitLifted
        {
            int& through;
            ~LimitLifted() { through = kEveryQuestion; }
        } lifted{replayThrough};
        replayThrough = p;
        Rescore(0);
        model->SetQuestionNumber(p);

        int seat = rulingSeat;
        for (int s = 0; s < model->GetSeatsPerTeam(); ++s)
            if (!answeredBy.empty() && model->GetQuizzerName(rulingTeam, s) == answeredBy) {
                seat = s;
                break;
            }

        bool jumped[GenericModel::kTeams][GenericModel::kSeats];
        for (int t = 0; t < GenericModel::kTeams; ++t)
            for (int s = 0; s < GenericModel::kSeats; ++s)
                jumped[t][s] = model->IsSeatJumped(t, s);
        model->ClearJumpedSeats();
        // The random pick passes over the jumped seat: the erring quizzer's
        // own, wherever he sits.
        model->SetSeatJumped(rulingTeam,
                             IsRandomBonusMode() ? seat : SeatAnsweredFrom(p, rulingTeam, answeredBy, rulingSeat, limit),
                             true);
        ScoreAnswer(rulingTeam, seat, false, !wasCorrect);
        CloseQuestion();
        for (int t = 0; t < GenericModel::kTeams; ++t)
            for (int s = 0; s < GenericModel::kSeats; ++s)
                model->SetSeatJumped(t, s, jumped[t][s]);
    }

    Rescore(0);
    model->SetQuestionNumber(p + 1);
    SeatOutAtBoard();
    if (RoomView* view = View())
        view->ShowQuestionNumber();
    EnsureCaptains();
    Rescore(0);
    RefreshEnabledSeats();
}

int GenericController::SeatAnsweredFrom(int p, int team, const wxString& name, int storedSeat, int answerNumber)
{
    // The answer's row carries the seat he answered from, unless it is the
    // row of an earlier reversal: that one carries the seat he held at the
    // end of the question, the last seat when the out of his answer there
    // moved him.  That out's substitution stays stored, right after his
    // answer and its out row (both re-coded since), and names the seat he
    // left.
    const std::map<int, ScoreEvent*> rows = QuestionRows(*model, p);
    const int last = model->GetSeatsPerTeam() - 1;
    for (const auto& [n, e] : rows) {
        if (n - 2 > answerNumber || e->GetTeam() != team)
            continue;
        const Benched benched = BenchedBy(rows, n, last);
        if (benched.name.empty() || benched.name != name)
            continue;
        const auto answer = rows.find(n - 2);
        const auto outRow = rows.find(n - 1);
        if (answer == rows.end() || outRow == rows.end())
            continue;
        const auto isHis = [&](const ScoreEvent* r, std::initializer_list<EventCode> codes) {
            const EventCode code = ParseEventCode(r->GetEventCode());
            return r->GetTeam() == team && r->GetQuizzer() == benched.seat && r->GetName() == name
                && std::find(codes.begin(), codes.end(), code) != codes.end();
        };
        if (isHis(answer->second, {EventCode::TossUpCorrect, EventCode::TossUpError, EventCode::Deleted})
            && isHis(outRow->second, {EventCode::QuizOut, EventCode::ErrorOut, EventCode::Deleted}))
            return benched.seat;
    }
    return storedSeat;
}

void GenericController::SeatOutAtBoard()
{
    if (!outAtBoard)
        return;
    const OutQuizzer out = *outAtBoard;
    outAtBoard.reset();
    // As an operator's substitution at the board's question would: on the
    // seat he sits on now, unless that is already the substitute's seat.
    const int last = model->GetSeatsPerTeam() - 1;
    for (int s = 0; s < last; ++s)
        if (!out.name.empty() && model->GetQuizzerName(out.team, s) == out.name) {
            ReplaceOrDisableSeat(out.team, s);
            return;
        }
}

bool GenericController::OutStandsUnseated(const OutQuizzer& out, int question)
{
    // His quiz-out or error-out at that question stands, and no line-up row
    // after it placed him: the out of a reversal, whose substitution was
    // made at the question after.  An operator's seating of him since is
    // his own.
    int outAt = -1;
    int placedAt = -1;
    for (const auto& [n, e] : QuestionRows(*model, question)) {
        if (e->GetTeam() != out.team || e->GetName() != out.name)
            continue;
        const EventCode code = ParseEventCode(e->GetEventCode());
        if (code == EventCode::QuizOut || code == EventCode::ErrorOut)
            outAt = n;
        else if (code == EventCode::QuizzerName)
            placedAt = n;
    }
    if (outAt < 0 || placedAt > outAt)
        return false;
    for (int s = 0; s < model->GetSeatsPerTeam(); ++s)
        if (model->GetQuizzerName(out.team, s) == out.name)
            return IsOut(out.team, s);
    return false;
}

void GenericController::RecordOverruledChallenge(int team, int question)
{
    const int captain = GetActingCaptain(team);
    model->AddQuestionEvent(question, team, captain, CodeText(EventCode::ChallengeOverruled));
    Rescore(0);
}

bool GenericController::ErrorPenalizedByMarks(int question, int team, int seat, bool translatedMarks)
{
    const wxString markE = translatedMarks ? Tr("E") : wxString("E");
    const wxString markMinus10 = translatedMarks ? Tr("-10") : wxString("-10");
    auto isError = [&](const wxString& mark) { return mark == markE || mark == markMinus10; };
    if (!isError(model->GetQuizzerMark(team, seat, question)))
        return false;
    int teamErrors = 0;
    int quizzerErrors = 0;
    for (int q = 0; q < question; ++q) {
        for (int s = 0; s < model->GetSeatsPerTeam(); ++s) {
            if (!isError(model->GetQuizzerMark(team, s, q)))
                continue;
            ++teamErrors;
            if (s != seat)
                continue;
            ++quizzerErrors;
            if (q >= 16 || quizzerErrors >= model->GetQuizzerDeduct() || teamErrors >= 5)
                return true;
        }
    }
    return false;
}
