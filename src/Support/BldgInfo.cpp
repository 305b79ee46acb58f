// The building registry.  Its mutex guards the list and the room slots of
// every building; the name and tree items have a small lock of their own.
#include "BldgInfo.h"

#include <algorithm>
#include <vector>

#include "RegistryText.h"
#include "ZvMutex.h"

namespace {

// Recursive: FindByTreeItem holds it and then calls At, which takes it again on the same thread.
zv::RecursiveTimedMutex registryMutex;
std::vector<BldgInfo*> buildings;

} // namespace

BldgInfo::BldgInfo(const wxString& name) : name_(name) {}

wxString BldgInfo::GetName() const
{
    std::lock_guard<std::mutex> g(fields_);
    return name_;
}

wxString BldgInfo::GetRoomName(int slot) const
{
    // Slot 0 is the building itself and never holds a room name, so it answers "" like an
    // out-of-range slot. GetTreeItem, by contrast, accepts slot 0.
    if (slot <= 0 || slot >= Slots)
        return wxString();
    REGISTRY_LOCK(registryMutex, "BldgInfo", wxString());
    return rooms_[slot];
}

TreeNodeId BldgInfo::GetTreeItem(int slot) const
{
    if (slot < 0 || slot >= Slots)
        return nullptr;
    std::lock_guard<std::mutex> g(fields_);
    return items_[slot];
}

void BldgInfo::SetTreeItem(int slot, TreeNodeId item)
{
    if (slot < 0 || slot >= Slots)
        return;
    std::lock_guard<std::mutex> g(fields_);
    items_[slot] = item;
}

void BldgInfo::AddRoom(const wxString& room)
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", );
    // 0 means "none found", since room slots start at 1. The loop goes on past the first free slot
    // so that a duplicate in a later slot still stops the add. Example: with slot 1 "A", slot 2
    // free and slot 3 "B", adding "b" finds free slot 2 but returns at slot 3.
    int freeSlot = 0;
    for (int i = 1; i < Slots; ++i) {
        if (rooms_[i].empty()) {
            if (!freeSlot)
                freeSlot = i;
        } else if (EqualsWideNoCase(rooms_[i], room)) {
            return;
        }
    }
    if (freeSlot)
        rooms_[freeSlot] = room;   // a 100th room is dropped
}

void BldgInfo::RemoveRoom(const wxString& room)
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", );
    for (int i = 1; i < Slots; ++i) {
        if (!rooms_[i].empty() && EqualsWideNoCase(rooms_[i], room)) {
            rooms_[i].clear();
            // Takes fields_ while the registry mutex is held. Keep this order (registry first,
            // then fields_) in every method.
            SetTreeItem(i, nullptr);
            return;
        }
    }
}

void BldgInfo::CreateMutex()
{
    // The registry's mutex lives as long as the process; nothing to create.
}

void BldgInfo::Add(BldgInfo* record)
{
    KeepForProcess(record);
    REGISTRY_LOCK(registryMutex, "BldgInfo", );
    buildings.push_back(record);
}

void BldgInfo::Remove(const wxString& name)
{
    // Folded before the lock is taken, so the fold does not extend the time the lock is held. Only
    // the first match is erased, and the record itself stays allocated.
    std::string wanted = FoldNarrow(name);
    REGISTRY_LOCK(registryMutex, "BldgInfo", );
    auto it = std::find_if(buildings.begin(), buildings.end(),
                           [&](BldgInfo* b) { return FoldNarrow(b->GetName()) == wanted; });
    if (it != buildings.end())
        buildings.erase(it);
}

void BldgInfo::Clear()
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", );
    buildings.clear();
}

BldgInfo* BldgInfo::Find(const wxString& name)
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", nullptr);
    for (BldgInfo* b : buildings)
        if (EqualsWideNoCase(b->GetName(), name))
            return b;
    return nullptr;
}

BldgInfo* BldgInfo::At(int index)
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", nullptr);
    // Through unsigned, a negative index wraps to a huge value and fails the size test. For
    // example, -1 becomes 4294967295, so At returns null.
    size_t i = static_cast<unsigned>(index);
    return i < buildings.size() ? buildings[i] : nullptr;
}

bool BldgInfo::FindByTreeItem(TreeNodeId item, wxString& building, wxString& room, int& slot)
{
    REGISTRY_LOCK(registryMutex, "BldgInfo", false);
    // Ends only when At returns null past the last building.
    for (int b = 0;; ++b) {
        BldgInfo* info = At(b);
        if (!info)
            return false;
        for (int i = 0; i < Slots; ++i) {
            if (i > 0 && info->rooms_[i].empty())
                continue;
            if (info->GetTreeItem(i) == item) {
                building = info->GetName();
                // Slot 0 reports the building's name as the room.
                room = i == 0 ? building : info->rooms_[i];
                slot = i;
                return true;
            }
        }
    }
}
