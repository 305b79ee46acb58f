// StatInfo: a named statistic (a set of quizzes with its own standings) and
// the statistics registry.  Only what the database layer's load of table
// statitems needs lives here so far: the name, the quizzes and the changed
// mark, and the registry's Find and Add under its lock (30000 ms).
#pragma once

#include <mutex>
#include <vector>

#include <wx/string.h>

class StatInfo
{
public:
    explicit StatInfo(const wxString& name);
    StatInfo(const StatInfo&) = delete;
    StatInfo& operator=(const StatInfo&) = delete;

    wxString GetName() const;
    // Adds the game to the statistic's quizzes and marks it changed.
    void AddQuiz(int tdrri);
    std::vector<int> GetQuizzes() const;
    bool IsChanged() const;
    void SetChanged(bool changed);

    // The registry.
    static void CreateMutex();
    // Names compared ignoring case; null when there is none.
    static StatInfo* Find(const wxString& name);
    static void Add(StatInfo* stat);
    static StatInfo* At(int index);

private:
    mutable std::mutex fields_;
    wxString name_;
    std::vector<int> quizzes_;
    bool changed_ = false;
};
