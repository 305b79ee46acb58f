// The rule engine: derives a quiz's state from its score events.
//
// Scoring is event-sourced.  The score table of the quiz model holds every
// ruling as a two-letter event, and nothing else is stored: counts, scores,
// running scores, score-sheet marks, tie-break keys, names, captains, rule
// options and the current question are all rebuilt by replaying the events.
//
// Two kinds of replay, with these guarantees:
//  - Full (fromIndex <= 0): the model is cleared (tallies, names, seat sets,
//    captains, rules method), the five rule options go back to their
//    defaults and the team count to 0, and every event is applied in the
//    order a stored quiz loads in: by question, then by event number.  The
//    result depends on the event list alone, whatever slots the events
//    occupy, so the live room, an audit and a fresh load of the stored quiz
//    agree.  Afterwards the current question is the question of the last
//    applied event, plus one when that question has received its toss-up
//    ruling.
//  - Partial (fromIndex > 0): only the events from fromIndex on are applied,
//    in slot order, on top of the state the earlier events left.  The
//    controllers use it for the event they have just added at the board's
//    question, which comes last in the stored order too; it never advances
//    the question (the controller does, when the question ends).
//
// An overruled challenge ("C-"), an overruled appeal ("A-"), incorrect
// information ("II") and an upheld challenge ("C+") are recorded at the
// question before the one on the board.  The live table keeps them in its
// last slot, after any event of the board's question (a time-out, a foul, a
// substitution); a full replay puts them back in their question's column,
// before the board's events, as a stored quiz has them.  A partial replay
// of an overruled challenge, an overruled appeal or incorrect information
// scores in its own column and never takes the current question back; an
// upheld challenge is always followed by a full replay.
//
// Corrections never remove events: they re-code them "DE", which every
// replay skips, and record new events.
//
// The two rule sets share this engine and differ by RuleSet below.
#pragma once

#include <cstdint>

#include "OddRows.h"

class GenericModel;
class RoomView;

struct RuleSet
{
    bool skipsQT;               // "QT" silently skipped (else logged as illegal)
    bool keepsTieBreakKeys;     // overtime keys and places
    bool bonusInOvertime;       // "BC"/"BE" above question 20 still score
    bool foulsOnEvenCounts;     // a team's 2nd, 4th ... foul costs (else 2nd and later)
    bool quizzerDeductIsErrorOut;   // a quizzer's costly errors counted against ErrorOut
    bool recountsTeamSlots;     // "TN": count the named slots (else team + 1 rule)
    bool translatesTexts;       // marks and option names through the catalogue

    static const RuleSet& Nazarene();
    static const RuleSet& Wesleyan();
};

constexpr int kEveryQuestion = 1 << 30;

// Replays model's events from fromIndex.  view may be null; it is refreshed
// (RefreshBoard, ShowQuestionNumber) only when updateView is set.  An event
// whose code the rules cannot apply is logged ("Illegal scoring event") the
// first time memo meets it for the model's game (see OddRows.h).  Events of
// questions after throughQuestion are left out: the room as it stood when
// that question closed.
void ReplayQuizEvents(GenericModel& model, const RuleSet& rules, RoomView* view,
                      int fromIndex, bool updateView, OddRowMemo& memo = OddRowMemo::Process(),
                      int throughQuestion = kEveryQuestion);

// Tie-break arithmetic that saturates instead of overflowing.  The lowest
// value is kept free: the overtime places use it to mark a placed team.
std::int64_t TieBreakTimes1000(std::int64_t key);
std::int64_t TieBreakAdd(std::int64_t key, std::int64_t delta);
