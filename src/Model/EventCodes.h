// The vocabulary of score events, shared by the quiz model and the rule
// controllers.
//
// Every ruling is stored as a two-letter code in table `quiz` and sent to
// the tournament server as the same two letters, so the texts below are a
// stored format: they never change.  Stored quizzes may carry the codes in
// any case; reading folds case, writing always uses the texts below.
//
// A set-up event fixes who plays and by which rules (names, captains, rules
// method and options).  Rewinding a quiz to its first question keeps the
// set-up events recorded there and discards everything else.
#pragma once

#include <array>
#include <cstddef>

#include <wx/string.h>

enum class EventCode {
    TossUpCorrect,
    TossUpError,
    NoJump,
    BonusCorrect,
    BonusError,
    QuizOut,
    ErrorOut,
    SetCaptain,
    SetCoCaptain,
    TimeOut,
    ChallengeAccepted,
    ChallengeOverruled,
    IncorrectInformation,
    AppealAccepted,
    AppealOverruled,
    Foul,
    CoachFoul,
    FoulOut,
    RuleOption,
    RulesMethod,
    Arrived,
    Left,
    TeamName,
    QuizzerName,
    Substitution,
    SignOff,
    Deleted,
    QuizType,
    Unknown     // a text that is none of the above; never written
};

struct EventCodeInfo
{
    EventCode code;
    const char* text;       // the stored two letters
    const char* meaning;
    bool setUp;
};

// In the order of EventCode, so that a code is its own index.
inline constexpr std::array<EventCodeInfo, static_cast<std::size_t>(EventCode::Unknown)> kEventCodes = {{
    {EventCode::TossUpCorrect, "TC", "toss-up correct", false},
    {EventCode::TossUpError, "TE", "toss-up error", false},
    {EventCode::NoJump, "NJ", "no jump", false},
    {EventCode::BonusCorrect, "BC", "bonus correct", false},
    {EventCode::BonusError, "BE", "bonus error", false},
    {EventCode::QuizOut, "QO", "quiz out", false},
    {EventCode::ErrorOut, "EO", "error out", false},
    {EventCode::SetCaptain, "SC", "set captain", true},
    {EventCode::SetCoCaptain, "SS", "set co-captain", true},
    {EventCode::TimeOut, "TO", "time-out", false},
    {EventCode::ChallengeAccepted, "C+", "challenge accepted", false},
    {EventCode::ChallengeOverruled, "C-", "challenge overruled", false},
    {EventCode::IncorrectInformation, "II", "incorrect information given on a challenge", false},
    {EventCode::AppealAccepted, "A+", "appeal accepted", false},
    {EventCode::AppealOverruled, "A-", "appeal overruled", false},
    {EventCode::Foul, "F-", "a quizzer's foul", false},
    {EventCode::CoachFoul, "FC", "a coach's foul", false},
    {EventCode::FoulOut, "FO", "foul out", false},
    {EventCode::RuleOption, "OP", "rule option", true},
    {EventCode::RulesMethod, "RM", "rules method", true},
    {EventCode::Arrived, "AR", "arrived", false},
    {EventCode::Left, "LF", "left", false},
    {EventCode::TeamName, "TN", "team name", true},
    {EventCode::QuizzerName, "QN", "quizzer name", true},
    {EventCode::Substitution, "SB", "substitution", false},
    {EventCode::SignOff, "SO", "sign-off initials", false},
    {EventCode::Deleted, "DE", "deleted event", false},
    {EventCode::QuizType, "QT", "quiz type marker", false},
}};

constexpr bool EventCodesInOrder()
{
    for (std::size_t i = 0; i < kEventCodes.size(); ++i)
        if (static_cast<std::size_t>(kEventCodes[i].code) != i)
            return false;
    return true;
}
static_assert(EventCodesInOrder(), "kEventCodes must follow the order of EventCode");

// The stored text of a code; empty for Unknown.
constexpr const char* CodeText(EventCode code)
{
    const auto i = static_cast<std::size_t>(code);
    return i < kEventCodes.size() ? kEventCodes[i].text : "";
}

constexpr bool IsSetUpEvent(EventCode code)
{
    const auto i = static_cast<std::size_t>(code);
    return i < kEventCodes.size() && kEventCodes[i].setUp;
}

// The rows that say who sits where: a substitution, a quizzer's name on a
// seat, the captain and the co-captain.
constexpr bool IsLineUpEvent(EventCode code)
{
    return code == EventCode::Substitution || code == EventCode::QuizzerName || code == EventCode::SetCaptain
        || code == EventCode::SetCoCaptain;
}

// The code a stored text stands for, ignoring case; Unknown for any other
// text.
EventCode ParseEventCode(const wxString& text);

// True when text is code's stored text, ignoring case.
inline bool IsEventCode(const wxString& text, EventCode code)
{
    return code != EventCode::Unknown && ParseEventCode(text) == code;
}

// Questions 1 to 20 are the regulation quiz; a tie after them is broken by
// overtime questions from 21 on.  Overtime rulings share one score-sheet
// column, the first overtime question's.
constexpr int kLastRegulationQuestion = 20;
constexpr int kFirstOvertimeQuestion = kLastRegulationQuestion + 1;

// A sign-off ("SO") event names its signer in the team field: a team index
// for a team's coach, or one of these rows for the officials.
constexpr int kQuizMasterRow = 97;
constexpr int kContentJudgeRow = 98;
constexpr int kScoreKeeperRow = 99;
