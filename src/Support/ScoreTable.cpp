// ScoreEvent and ScoreTable.  See ScoreTable.h for the text form, the
// digest chain and how the MD5 state is carried from add to add.
#include "ScoreTable.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "Config.h"
#include "Digest.h"
#include "LogFile.h"
#include "MutexLock.h"
#include "Secrets.h"
#include "ZvClock.h"
#include "ZvMutex.h"

// ---- ScoreEvent --------------------------------------------------------------

ScoreEvent::ScoreEvent(int question, int eventNumber, const wxString& name, int team, int quizzer,
                       const wxString& eventCode, const wxString& parm1, const wxString& parm2,
                       int64_t timestamp, const wxString& digest)
    : question_(question), eventNumber_(eventNumber), name_(name), team_(team), quizzer_(quizzer),
      eventCode_(eventCode), parm1_(parm1), parm2_(parm2), timestamp_(timestamp), digest_(digest)
{
}

// Delegates to the full constructor so both paths set every field the same way. staleFlag_ stays
// null until a table stores the event.
ScoreEvent::ScoreEvent(int question, int eventNumber, const wxString& name, int team, int quizzer,
                       const wxString& eventCode)
    : ScoreEvent(question, eventNumber, name, team, quizzer, eventCode, wxString(), wxString(),
                 zv::NowSeconds(), wxString())
{
}

// staleFlag_ is set to null rather than copied, so later changes to the copy never mark the source
// event's table stale.
ScoreEvent::ScoreEvent(const ScoreEvent& other)
    : staleFlag_(nullptr), question_(other.question_), eventNumber_(other.eventNumber_), name_(other.name_),
      team_(other.team_), quizzer_(other.quizzer_), eventCode_(other.eventCode_), parm1_(other.parm1_),
      parm2_(other.parm2_), timestamp_(other.timestamp_), digest_(other.digest_)
{
}

// The target keeps its own staleFlag_. Assigning into an event a table holds therefore marks that
// table's carried digest state stale through TextChanged.
ScoreEvent& ScoreEvent::operator=(const ScoreEvent& other)
{
    if (this != &other) {
        question_ = other.question_;
        eventNumber_ = other.eventNumber_;
        name_ = other.name_;
        team_ = other.team_;
        quizzer_ = other.quizzer_;
        eventCode_ = other.eventCode_;
        parm1_ = other.parm1_;
        parm2_ = other.parm2_;
        timestamp_ = other.timestamp_;
        digest_ = other.digest_;
        TextChanged();
    }
    return *this;
}

// Sets the flag only. The table does the work later: the next Refresh rebuilds the MD5 state from
// every slot.
void ScoreEvent::TextChanged()
{
    if (staleFlag_)
        staleFlag_->store(true);
}

void ScoreEvent::SetEventCode(const wxString& code)
{
    eventCode_ = code;
    TextChanged();
}

void ScoreEvent::SetName(const wxString& name)
{
    name_ = name;
    TextChanged();
}

// Only a real change of parm1 or parm2 reaches TextChanged. The error path returns first, so the
// table's state stays valid.
void ScoreEvent::SetParm(int index, const wxString& text)
{
    if (index == 1)
        parm1_ = text;
    else if (index == 2)
        parm2_ = text;
    else {
        logError(ZV_HERE, "Illegal parm in setParm %d %s", index, EscapeLogText(toNarrow(text)).c_str());
        return;
    }
    TextChanged();
}

// snprintf cuts the text at 4095 bytes. The double cast keeps the low 32 bits of the time stamp as
// a signed value: a stamp of 4294967301 (2^32 + 5) prints "Ts: 5", and 4294967295 prints "Ts: -1".
std::string ScoreEvent::ToNarrowString() const
{
    // The original built the text in a 4096-byte buffer; the stations'
    // digests were computed over that cut.
    char buffer[4096];
    snprintf(buffer, sizeof buffer, "Qn: %2d En: %3d Nm: %s Team: %d Quizzer: %d Evt: %s P1: %s P2: %s Ts: %d",
             question_, eventNumber_, toNarrow(name_).c_str(), team_, quizzer_, toNarrow(eventCode_).c_str(),
             toNarrow(parm1_).c_str(), toNarrow(parm2_).c_str(), static_cast<int32_t>(static_cast<uint32_t>(timestamp_)));
    return buffer;
}

wxString ScoreEvent::ToString() const
{
    return fromNarrow(ToNarrowString());
}

// ---- ScoreTable --------------------------------------------------------------

namespace {

// When the legend was last written, shared by every table; 0: never.
std::atomic<int64_t> legendWritten{0};

// Dump writes this text to the log at most once every 900 seconds, across all tables.
const char* const legend =
    "Event Key: (Qn - Question #, En - Event number, \n"
    "           (Evt - see below, ts - timestamp.\n"
    "Challenge Accepted  = C+\t\tChallenge Overruled = C-\n"
    "Appeal Accepted\t    = A+\t\tAppeal Overruled    = A-\n"
    "Quiz Out            = QO\t\tError Out           = E0\n"
    "Toss up Correct     = TC\t\tToss up Error       = TE\n"
    "Foul Out            = F0\t\tRules/Method        = RM\n"
    "Bonus Correct       = BC\t\tBonus Error         = BE\n"
    "Set Captain         = SC\t\tSet Co-Captian      = SS\n"
    "Arrived             = AR        Left                = LF\n"
    "Deleted Event       = DE        Time out            = TO\n";

// The exact bytes the digest reads for one slot. Slot 7 gives "Id:   7 ", then the event's narrow
// text, then a newline.
std::string SlotLine(int slot, const ScoreEvent& event)
{
    char id[32];
    snprintf(id, sizeof id, "Id: %3d ", slot);
    return id + event.ToNarrowString() + "\n";
}

// A slot's line as the log shows it: the stored texts escaped, so that no
// part of a row can start a line of the log.  The digest keeps SlotLine.
std::string DumpLine(int slot, const ScoreEvent& event)
{
    // The newline is removed before escaping and added back afterwards, so it stays a real line
    // break and is not escaped along with the row.
    std::string line = SlotLine(slot, event);
    line.pop_back();
    return EscapeLogText(line) + "\n";
}

// Lower-case hex, high nibble first, two characters per byte, 32 in all. A byte 0xA5 becomes "a5".
std::string HexDigest(const unsigned char digest[16])
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace

// count is the length of the filled run of slots starting at slot 0 that AddEvent appends to. The
// table owns every non-null pointer in slots.
struct ScoreTable::Impl {
    zv::RecursiveTimedMutex mutex;
    int count = 0;
    // For each question, one past the highest event number seen. AddNewEvent takes its number from
    // here.
    int next[Questions] = {};
    ScoreEvent* slots[Slots] = {};

    // MD5 state over the lines of every stored event, in slot order.  Stale
    // when an event's text changed after it was fed.
    Md5Context running;
    // Atomic because every stored event holds a pointer to it and may set it from whichever thread
    // calls its setters.
    std::atomic<bool> stale{false};

    // Nested stored loads under way; the game and memo of the outermost;
    // events refused during them, those reported for the first time and
    // those the full memo could not remember.
    int loads = 0;
    int loadGame = 0;
    OddRowMemo* memo = nullptr;
    int refusedInLoad = 0;
    int newInLoad = 0;
    int unrememberedInLoad = 0;

    // The state of an empty table, which matches Clear's reset.
    Impl() { md5Init(&running); }

    void Feed(const std::string& line)
    {
        md5Update(&running, reinterpret_cast<const unsigned char*>(line.data()), static_cast<unsigned>(line.size()));
    }

    // Makes the running state match the table's text again.
    void Refresh()
    {
        // exchange both reads and clears the flag. The rebuild then walks all Slots in slot order,
        // not just the first count, and skips empty slots.
        if (!stale.exchange(false))
            return;
        md5Init(&running);
        for (int i = 0; i < Slots; ++i)
            if (slots[i])
                Feed(SlotLine(i, *slots[i]));
    }

    std::string Digest()
    {
        Refresh();
        // The state is finished on a copy, so running stays open and later Store calls can keep
        // feeding it.
        Md5Context copy = running;
        unsigned char digest[16];
        md5Final(digest, &copy);
        return HexDigest(digest);
    }

    void Store(int slot, ScoreEvent* event)
    {
        // Refresh must run before the new line is fed. Otherwise the line would be appended to a
        // state that no longer matches the table's text.
        Refresh();
        slots[slot] = event;
        event->staleFlag_ = &stale;
        Feed(SlotLine(slot, *event));
    }
};

// Declares a lock for the rest of the enclosing function. On a time-out it logs and returns the
// given value; void functions pass nothing. The mutex is recursive, so AddNewEvent calling
// AddEvent, and AddEvent calling Dump or Compact, lock again on the same thread without blocking.
#define SCORE_TABLE_LOCK(failure)                                                   \
    MutexLock lock(&impl_->mutex, 0);                                               \
    if (lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {         \
        logError(ZV_HERE, "StatInfo deadlock");                 \
        return failure;                                                             \
    }

ScoreTable::ScoreTable() : impl_(std::make_unique<Impl>()) {}

// The table owns every stored event, so each one is deleted here.
ScoreTable::~ScoreTable()
{
    for (ScoreEvent*& e : impl_->slots) {
        delete e;
        e = nullptr;
    }
}

// The event number is taken, and next[question] advanced, before AddEvent checks the limits. A
// question outside 0..99 gets number 0, and AddEvent then refuses it.
int ScoreTable::AddNewEvent(int question, const wxString& name, int team, int quizzer, const wxString& eventCode)
{
    SCORE_TABLE_LOCK(LockFailed);
    int number = 0;
    if (question >= 0 && question < Questions)
        number = impl_->next[question]++;
    ScoreEvent* event = new ScoreEvent(question, number, name, team, quizzer, eventCode);
    // A negative result (Refused or LockFailed) means the table did not take the event, so this
    // function still owns it and deletes it.
    int slot = AddEvent(event);
    if (slot < 0)
        delete event;
    return slot;
}

int ScoreTable::AddEvent(ScoreEvent* event)
{
    SCORE_TABLE_LOCK(LockFailed);
    Impl& t = *impl_;
    int question = event->GetQuestion();
    int number = event->GetEventNumber();
    // Accepted: question 0..99, event number 0..1000 inclusive, and fewer than 991 slots counted.
    // An add with count already at 991 is refused.
    if (question < 0 || question >= Questions || number < 0 || number > MaxEventNumber || t.count >= AddLimit) {
        // During a stored load the memo decides whether to report the row. Outside a load, every
        // refusal is logged and the whole table is dumped.
        if (t.loads > 0) {
            ++t.refusedInLoad;
            const std::string row = event->ToNarrowString();
            switch (t.memo->Note(t.loadGame, row)) {
            case OddRowMemo::Seen::First:
                ++t.newInLoad;
                logError(ZV_HERE, "Ignoring stored event outside the table's limits, ScoreEvent: %s",
                         EscapeLogText(row).c_str());
                break;
            case OddRowMemo::Seen::Again:
                break;
            case OddRowMemo::Seen::Full:
                ++t.unrememberedInLoad;
                break;
            }
            return Refused;
        }
        logError(ZV_HERE, "Ignoring event to add Illegal\nScoreEvent:%s",
                 EscapeLogText(event->ToNarrowString()).c_str());
        Dump();
        return Refused;
    }
    // Raises the counter so later AddNewEvent calls continue after the highest number stored. A
    // stored event numbered 7 leaves next at 8 or more.
    if (t.next[question] < number + 1)
        t.next[question] = number + 1;

    // The first event of an empty table gets slot 0 and keeps whatever digest it arrived with;
    // none is computed for it.
    if (t.count == 0) {
        t.Store(0, event);
        t.count = 1;
        return 0;
    }
    // Order is (question, event number) compared to the last counted event. With the last at
    // (3,5), adding (3,2) or (2,9) is out of order, while (3,6) and (4,0) are in order.
    const ScoreEvent* last = t.slots[t.count - 1];
    int slot = t.count;
    if (last && (question < last->GetQuestion() ||
                 (question == last->GetQuestion() && number < last->GetEventNumber()))) {
        // Out of order: stored at the end, keeping the digest it came with.
        t.Store(slot, event);
        // Compact recounts the filled run from slot 0, which here takes in the slot just stored.
        Compact();
        return slot;
    }
    t.Store(slot, event);
    // The digest covers the table's text with this event in place. SetDigest does not call
    // TextChanged, and the digest is not part of the text form, so the carried state stays valid.
    event->SetDigest(wxString::FromAscii(t.Digest().c_str()));
    t.count = slot + 1;
    return slot;
}

// Scans only the counted slots and re-codes the first match. Later events with the same question
// and number are left unchanged.
void ScoreTable::DeleteEvent(int question, int eventNumber)
{
    SCORE_TABLE_LOCK();
    Impl& t = *impl_;
    for (int i = 0; i < t.count; ++i) {
        ScoreEvent* e = t.slots[i];
        if (!e) {
            logCritical(ZV_HERE, "Illegal event! Dumping the table.");
            Dump();
            continue;
        }
        if (e->GetQuestion() == question && e->GetEventNumber() == eventNumber) {
            logInfo(ZV_HERE, "Deleting score event %d %d %s %s %s", question, eventNumber,
                    EscapeLogText(toNarrow(e->GetEventCode())).c_str(), EscapeLogText(toNarrow(e->GetParm1())).c_str(),
                    EscapeLogText(toNarrow(e->GetParm2())).c_str());
            // SetEventCode marks the state stale, so the Digest call below rebuilds it from every
            // line. The deleted event then holds the digest of the table as changed.
            e->SetEventCode("DE");
            e->SetDigest(wxString::FromAscii(t.Digest().c_str()));
            break;
        }
    }
}

// Returns LockFailed (-1) on a lock time-out, which callers must tell apart from a real count.
int ScoreTable::GetCount()
{
    SCORE_TABLE_LOCK(LockFailed);
    return impl_->count;
}

// Any index below Slots is accepted, including ones at or past count. The pointer is used after
// the lock is released.
ScoreEvent* ScoreTable::GetEvent(int index)
{
    SCORE_TABLE_LOCK(nullptr);
    if (index < 0 || index >= Slots)
        return nullptr;
    return impl_->slots[index];
}

// No events remain, so the MD5 state is reset to empty and any stale mark is dropped. Event
// numbering restarts at 0 for every question.
void ScoreTable::Clear()
{
    SCORE_TABLE_LOCK();
    Impl& t = *impl_;
    t.count = 0;
    std::fill(std::begin(t.next), std::end(t.next), 0);
    for (ScoreEvent*& e : t.slots) {
        delete e;
        e = nullptr;
    }
    md5Init(&t.running);
    t.stale.store(false);
}

// An empty string means the lock timed out.
wxString ScoreTable::ComputeDigest()
{
    SCORE_TABLE_LOCK(wxString());
    return wxString::FromAscii(impl_->Digest().c_str());
}

void ScoreTable::Dump()
{
    SCORE_TABLE_LOCK();
    int64_t now = zv::NowSeconds();
    int64_t written = legendWritten.load();
    // The compare-exchange lets only one of several concurrent dumps write the legend for a given
    // interval.
    if (now - written > 900 && legendWritten.compare_exchange_strong(written, now))
        logInfo(ZV_HERE, "%s", legend);

    std::string text;
    for (int i = 0; i < Slots; ++i) {
        if (!impl_->slots[i])
            continue;
        text += DumpLine(i, *impl_->slots[i]);
        // Each log entry covers 30 slot indices (0..29, 30..59, and so on). Empty slots are
        // skipped, so an entry can hold fewer than 30 lines. The last call logs whatever remains,
        // even if nothing does.
        if (i % 30 == 29) {
            logInfo(ZV_HERE, "Scoring Event Table Dump:\n%s", text.c_str());
            text.clear();
        }
    }
    logInfo(ZV_HERE, "Scoring Event Table Dump:\n%s", text.c_str());
}

// The table's counters are changed under its lock, as every operation does.
ScoreTable::StoredLoad::StoredLoad(ScoreTable& table, int game, OddRowMemo& memo) : table_(table)
{
    // The lock is taken by hand because a constructor cannot use the macro's return. On a time-out
    // begun_ stays false, and the destructor then does nothing.
    MutexLock lock(&table_.impl_->mutex, 0);
    if (lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
        logError(ZV_HERE, "StatInfo deadlock");
        return;
    }
    Impl& t = *table_.impl_;
    // Only the outermost load sets the game and memo and zeroes the counters. Nested loads add to
    // the same counters.
    if (t.loads++ == 0) {
        t.loadGame = game;
        t.memo = &memo;
        t.refusedInLoad = 0;
        t.newInLoad = 0;
        t.unrememberedInLoad = 0;
    }
    begun_ = true;
}

ScoreTable::StoredLoad::~StoredLoad()
{
    if (!begun_)
        return;
    MutexLock lock(&table_.impl_->mutex, 0);
    if (lock.lock(lockTimeout(kLockStatistics), __FILE__, __LINE__) != 0) {
        logError(ZV_HERE, "StatInfo deadlock");
        return;
    }
    Impl& t = *table_.impl_;
    // Only the end of the outermost load reports.
    if (--t.loads > 0)
        return;
    if (t.unrememberedInLoad > 0)
        logError(ZV_HERE, "Ignored %d more stored events of game %d outside the score table's limits (too many odd "
                 "rows to report each)", t.unrememberedInLoad, t.loadGame);
    // Rows that had all been reported before end the load quietly. The dump runs only when at
    // least one row was new.
    if (t.newInLoad == 0)
        return;
    logError(ZV_HERE, "Ignored %d stored events outside the score table's limits; the table as loaded follows",
             t.newInLoad);
    table_.Dump();
}

// The counter is zeroed only when the outermost load begins, so a nested load's count includes
// refusals of its enclosing load.
int ScoreTable::StoredLoad::Refused() const
{
    return table_.impl_->refusedInLoad;
}

// count becomes the number of consecutive filled slots from slot 0, and the first gap ends it.
// With slots 0, 1 and 3 filled, count is 2.
void ScoreTable::Compact()
{
    SCORE_TABLE_LOCK();
    int i = 0;
    while (i < Slots && impl_->slots[i])
        ++i;
    impl_->count = i;
}
