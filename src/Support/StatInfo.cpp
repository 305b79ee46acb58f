// The statistics registry, as far as the load of table statitems needs it.
#include "StatInfo.h"

#include <algorithm>
#include <vector>

#include "RegistryText.h"
#include "ZvMutex.h"

namespace {

zv::RecursiveTimedMutex registryMutex;
std::vector<StatInfo*> stats;

} // namespace

StatInfo::StatInfo(const wxString& name) : name_(name) {}

wxString StatInfo::GetName() const
{
    std::lock_guard<std::mutex> g(fields_);
    return name_;
}

void StatInfo::AddQuiz(int tdrri)
{
    std::lock_guard<std::mutex> g(fields_);
    if (std::find(quizzes_.begin(), quizzes_.end(), tdrri) == quizzes_.end())
        quizzes_.push_back(tdrri);
    changed_ = true;
}

std::vector<int> StatInfo::GetQuizzes() const
{
    std::lock_guard<std::mutex> g(fields_);
    return quizzes_;
}

bool StatInfo::IsChanged() const
{
    std::lock_guard<std::mutex> g(fields_);
    return changed_;
}

void StatInfo::SetChanged(bool changed)
{
    std::lock_guard<std::mutex> g(fields_);
    changed_ = changed;
}

void StatInfo::CreateMutex()
{
    // The registry's mutex lives as long as the process; nothing to create.
}

StatInfo* StatInfo::Find(const wxString& name)
{
    REGISTRY_LOCK(registryMutex, "StatInfo", nullptr);
    for (StatInfo* s : stats)
        if (EqualsWideNoCase(s->GetName(), name))
            return s;
    return nullptr;
}

void StatInfo::Add(StatInfo* stat)
{
    KeepForProcess(stat);
    REGISTRY_LOCK(registryMutex, "StatInfo", );
    stats.push_back(stat);
}

StatInfo* StatInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "StatInfo", nullptr);
    size_t i = static_cast<unsigned>(index);
    return i < stats.size() ? stats[i] : nullptr;
}
