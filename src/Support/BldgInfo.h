// BldgInfo: one building with up to 99 rooms, and the building registry.
//
// Slot 0 stands for the building itself; slots 1..99 hold room names (""
// marks a free slot).  Each slot also remembers the main window's tree node.
// The registry's recursive mutex (30000 ms) guards the list and the room
// slots of every record; records are never deleted.
#pragma once

#include <mutex>

#include <wx/string.h>

#include "TreeNodeId.h"

class BldgInfo
{
public:
    static constexpr int Slots = 100;

    explicit BldgInfo(const wxString& name);
    BldgInfo(const BldgInfo&) = delete;
    BldgInfo& operator=(const BldgInfo&) = delete;

    wxString GetName() const;
    // "" for slot 0, free slots and slots outside 0..99.
    wxString GetRoomName(int slot) const;
    // Null for a slot outside 0..99.
    TreeNodeId GetTreeItem(int slot) const;
    void SetTreeItem(int slot, TreeNodeId item);
    // Into the lowest free slot 1..99 unless the name is there (ignoring case).
    void AddRoom(const wxString& room);
    void RemoveRoom(const wxString& room);

    // The registry.
    static void CreateMutex();
    static void Add(BldgInfo* record);
    // Names compared in their narrow form, ignoring the case of A-Z.
    static void Remove(const wxString& name);
    // Empties the registry (another tournament file opens); records stay valid.
    static void Clear();
    // Names compared lower-cased.
    static BldgInfo* Find(const wxString& name);
    static BldgInfo* At(int index);
    // The building and slot whose tree node is item; false when none.
    static bool FindByTreeItem(TreeNodeId item, wxString& building, wxString& room, int& slot);

private:
    mutable std::mutex fields_;   // the name and the tree items
    wxString name_;
    wxString rooms_[Slots];       // guarded by the registry mutex
    TreeNodeId items_[Slots] = {};
};
