// Validation of a stored quiz: the twenty regular questions each carry
// exactly one toss-up ruling, a rules method was recorded, no event number
// is missing, and the digest chain still matches the table.  The first
// problem found is left as the reason.
#include <algorithm>
#include <array>

#include "EventCodes.h"
#include "GenericModel.h"
#include "ScoreTable.h"

namespace {
// Size of every per-question tally below. Only question numbers 0 through 249 are tallied, but an
// event outside that range still raises highest and seen, so it fails the event-number check
// later.
constexpr int kQuestions = 250;
}  // namespace

bool GenericModel::ValidateQuiz()
{
    // Cleared first so that a passing quiz leaves an empty reason.
    validationError.clear();
    // Per question: toss-ups correct, toss-up errors, no-jumps, bonuses correct, bonus errors, and
    // extent (one past the highest event number seen for that question).
    std::array<int, kQuestions> tc{}, te{}, nj{}, bc{}, be{}, extent{};
    int seen = 0;
    int highest = 0;
    bool rulesMethodSeen = false;
    int64_t latestTime = 0;
    wxString latestDigest;
    const wxString tableDigest = scoreTable->ComputeDigest();

    for (int slot = 0; slot < ScoreTable::Slots; ++slot) {
        const ScoreEvent* event = scoreTable->GetEvent(slot);
        if (!event)
            break;
        // The digest kept comes from the newest timestamp seen so far. An event whose digest
        // equals the table's digest (ignoring case) also takes over, whatever its time, though a
        // later event with a newer timestamp can still replace it.
        if (event->GetTimestamp() > latestTime || event->GetDigest().IsSameAs(tableDigest, false)) {
            latestTime = event->GetTimestamp();
            latestDigest = event->GetDigest();
        }
        const int q = event->GetQuestion();
        highest = std::max(highest, q);
        const bool counted = q >= 0 && q < kQuestions;
        switch (ParseEventCode(event->GetEventCode())) {
        case EventCode::TossUpCorrect: if (counted) ++tc[q]; break;
        case EventCode::TossUpError: if (counted) ++te[q]; break;
        case EventCode::NoJump: if (counted) ++nj[q]; break;
        case EventCode::BonusCorrect: if (counted) ++bc[q]; break;
        case EventCode::BonusError: if (counted) ++be[q]; break;
        case EventCode::RulesMethod: rulesMethodSeen = true; break;
        default: break;
        }
        // Events numbered 0, 1 and 2 on question 5 give extent[5] = 3.
        if (counted)
            extent[q] = std::max(extent[q], event->GetEventNumber() + 1);
        ++seen;
    }

    // Question 0 and any question past kLastRegulationQuestion get none of these checks.
    for (int q = 1; q <= kLastRegulationQuestion; ++q) {
        const int c = tc[q], e = te[q], n = nj[q];
        // Exactly one of correct, error or no-jump is required. With c = 1 and n = 1, none of the
        // first four branches applies and c + n = 2 gives "Toss up & a no jump?".
        if (c + e + n != 1) {
            if (c >= 2)
                validationError = wxString::Format("Question %d: %d toss ups correct", q, c);
            else if (e >= 2)
                validationError = wxString::Format("Question %d: %d toss up errors", q, e);
            else if (n >= 2)
                validationError = wxString::Format("Question %d: %d no jumps", q, n);
            else if (c + e >= 2)
                validationError = wxString::Format("Question %d: A correct and an error?", q);
            else if (c + n >= 2)
                validationError = wxString::Format("Question %d: Toss up & a no jump?", q);
            else if (e + n >= 2)
                validationError = wxString::Format("Question %d: An error & a no jump?", q);
            else
                validationError = wxString::Format("Question %d: No correct toss up/errors or nojump", q);
            return false;
        }
        // A question answered correctly on the toss-up must carry no bonus event of either kind.
        if (c > 0 && bc[q] > 0) {
            validationError = wxString::Format("Question %d: Bonus Correct & Toss up correct", q);
            return false;
        }
        if (c > 0 && be[q] > 0) {
            validationError = wxString::Format("Question %d: Bonus Error & Toss up Correct", q);
            return false;
        }
    }
    if (!rulesMethodSeen) {
        validationError = "Rule Mode not found";
        return false;
    }
    // The extents are summed over questions 0 to highest, capped at 249. Numbers running 0..k-1 on
    // each question add up to exactly the number of events seen. A gap (events numbered 0 and 2
    // give 3 against 2) or a duplicate (two events numbered 0 give 1 against 2) makes the totals
    // differ.
    int numbered = 0;
    for (int q = 0; q <= std::min(highest, kQuestions - 1); ++q)
        numbered += extent[q];
    if (numbered != seen) {
        validationError = "Missing an event";
        return false;
    }
    // The compare ignores case, matching how latestDigest was chosen.
    if (!tableDigest.IsSameAs(latestDigest, false)) {
        validationError = "Invalid md5";
        return false;
    }
    return true;
}
