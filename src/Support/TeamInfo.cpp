/*
 * Keeps one team's head-to-head tallies in a map keyed by the opponent's name converted to narrow
 * bytes. Get, set, add and sum all index that map with operator[], so each leaves an entry for
 * every name it touches.
 */
#include "TeamInfo.h"

#include "Narrow.h"

TeamInfo::TeamInfo(const wxString& name) : name_(name) {}

int TeamInfo::GetHeadToHead(const wxString& opponent)
{
    return headToHead_[toNarrow(opponent)];
}

void TeamInfo::SetHeadToHead(const wxString& opponent, int value)
{
    headToHead_[toNarrow(opponent)] = value;
}

void TeamInfo::AddHeadToHead(const wxString& opponent, int delta)
{
    headToHead_[toNarrow(opponent)] += delta;
}

int TeamInfo::SumHeadToHead(const wxArrayString& names)
{
    int sum = 0;
    for (const wxString& n : names)
        sum += GetHeadToHead(n);
    return sum;
}

void TeamInfo::CreateMutex() {}
