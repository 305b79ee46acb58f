/*
 * Builds and drives the main window's navigation tree. The fixed top-level nodes live in fixed_ by
 * index, and the building, room and statistic nodes have their item ids stored in the BldgInfo and
 * StatInfo records, so a clicked item can be traced back to its record. A selection change picks a
 * view kind on theMainFrame and has it fill its grid. A right click builds fresh context menus,
 * which are popped up or handed to the hook and then deleted. AddBuildingNodes and
 * AddStatisticNodes rebuild their subtrees from the registries, so they must run again whenever
 * those registries are reloaded.
 */
#include "TournamentTreeCtrl.h"

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include "BldgInfo.h"
#include "MainWindowMenus.h"
#include "LogFile.h"
#include "StatInfo.h"
#include "TournamentCommandsLogic.h"
#include "TournamentView.h"

// Both the right click and the item's menu event go to OnItemMenu, which drops the first of the
// two.
wxBEGIN_EVENT_TABLE(TournamentTreeCtrl, wxTreeCtrl)
    EVT_TREE_SEL_CHANGED(TV_TREE, TournamentTreeCtrl::OnSelChanged)
    EVT_TREE_ITEM_RIGHT_CLICK(TV_TREE, TournamentTreeCtrl::OnItemMenu)
    EVT_TREE_ITEM_MENU(TV_TREE, TournamentTreeCtrl::OnItemMenu)
wxEND_EVENT_TABLE()

namespace {

using mainwindow::MakeMenu;

// Shared by the Schedule node and by every statistic's schedule node, so both show the same items.
wxMenu* ScheduleMenu()
{
    return MakeMenu("Schedule Menu", {{"Add", "Add a new Scheduled Quiz", 8055},
                                      {"", "", 0},
                                      {"Import Schedules", "Import Schedules", 8058},
                                      {"Export Schedules", "Export Schedules", 8059}});
}

} // namespace

TournamentTreeCtrl::TournamentTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style)
    : wxTreeCtrl(parent, id, pos, size, style, wxDefaultValidator, "treeCtrl")
{
    // The tree is created with its root hidden, so the nodes appended to it show as the top level.
    root_ = AddRoot("Root");
    const wxColour gray = wxTheColourDatabase->Find("GRAY");
    const wxColour red = wxTheColourDatabase->Find("RED");
    // fixed_ slots follow the view kinds, not the display order, which is the order of these
    // AppendItem calls. Slots 10 and 13 to 19 stay unset, and FixedIndex and SetNodeColour skip
    // them by IsOk.
    fixed_[11] = AppendItem(root_, "General");
    fixed_[0] = AppendItem(root_, "Network");
    SetNodeColour(0, red);
    fixed_[2] = AppendItem(root_, "Rooms");
    fixed_[4] = AppendItem(root_, "Schedule");
    fixed_[5] = AppendItem(root_, "Quizzes");
    fixed_[7] = AppendItem(root_, "Teams");
    fixed_[6] = AppendItem(root_, "Individuals");
    fixed_[3] = AppendItem(root_, "Buildings");
    fixed_[8] = AppendItem(root_, "Stats");
    // These fill under fixed_[8] and fixed_[3], so the Stats and Buildings nodes must exist before
    // they run.
    AddStatisticNodes();
    AddBuildingNodes();
    fixed_[1] = AppendItem(root_, "QuizMaster Stats");
    SetNodeColour(1, gray);
    fixed_[12] = AppendItem(root_, "Kiosks");
    SetNodeColour(12, gray);
    fixed_[9] = AppendItem(root_, "Help Requests");
    SetNodeColour(9, gray);
    SetItemTextColour(AppendItem(fixed_[9], "Varnel 3"), gray);
}

void TournamentTreeCtrl::SetNodeColour(int index, const wxColour& colour)
{
    // An index outside 0..FixedNodes-1, or one whose node was never made, is ignored rather than
    // used.
    if (index >= 0 && index < FixedNodes && fixed_[index].IsOk())
        SetItemTextColour(fixed_[index], colour);
}

int TournamentTreeCtrl::FixedIndex(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return -1;
    // A plain scan over all FixedNodes slots; the unset slots hold invalid ids and are passed
    // over.
    for (int i = 0; i < FixedNodes; ++i)
        if (fixed_[i].IsOk() && fixed_[i] == item)
            return i;
    return -1;
}

int TournamentTreeCtrl::OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b)
{
    // Called by SortChildren. Cmp compares character codes and is case-sensitive, so "Zeta" sorts
    // before "alpha" because 'Z' (90) is below 'a' (97).
    return GetItemText(a).Cmp(GetItemText(b));
}

void TournamentTreeCtrl::AddBuildingNodes()
{
    // Clearing first lets a rebuild after a reload replace the old nodes instead of adding
    // duplicates.
    DeleteChildren(fixed_[3]);
    for (int i = 0;; ++i) {
        // The registry is read in order until the first null, so a building placed after a gap is
        // never shown.
        BldgInfo* b = BldgInfo::At(i);
        if (!b)
            break;
        const wxTreeItemId node = AppendItem(fixed_[3], b->GetName());
        // Slot 0 records the building's own node; FindByTreeItem later matches clicked items
        // against these stored ids.
        b->SetTreeItem(0, node.GetID());
        for (int slot = 1; slot < BldgInfo::Slots; ++slot) {
            const wxString room = b->GetRoomName(slot);
            // A slot with an empty room name gets no node, and SetTreeItem is not called for it,
            // so that slot keeps the id it held before.
            if (!room.empty())
                b->SetTreeItem(slot, AppendItem(node, room).GetID());
        }
    }
    // Only the building nodes are sorted by name; each building's rooms stay in slot order.
    SortChildren(fixed_[3]);
}

void TournamentTreeCtrl::AddStatisticNodes()
{
    DeleteChildren(fixed_[8]);
    for (unsigned i = 0;; ++i) {
        // As with buildings, the first null from At ends the list.
        StatInfo* s = StatInfo::At(i);
        if (!s)
            break;
        const wxTreeItemId node = AppendItem(fixed_[8], s->GetName());
        // Index 0 is the statistic's own node. Report c gets index c + 1, and ShowStatisticNode
        // and MenusFor switch on these same indexes.
        s->SetTreeItem(0, node.GetID());
        for (size_t c = 0; c < commands::kStatisticNodes.size(); ++c)
            s->SetTreeItem(static_cast<int>(c) + 1, AppendItem(node, commands::kStatisticNodes[c]).GetID());
    }
    SortChildren(fixed_[8]);
}

void TournamentTreeCtrl::OnSelChanged(wxTreeEvent& event)
{
    TournamentView* view = theMainFrame;
    const wxTreeItemId item = event.GetItem();
    // A selection whose item is invalid changes nothing.
    if (!view || !item.IsOk())
        return;
    // The view's name is the statistic whose standings the exports write:
    // only a statistic's own report nodes choose it.  Every other node
    // clears it, so an export never writes a statistic chosen before.
    wxString stat;
    int node = -1;
    // Statistic nodes are checked first because they sit below Stats and would otherwise resolve
    // to fixed node 8.
    if (StatInfo::FindByTreeItem(item.GetID(), stat, node)) {
        ShowStatisticNode(*view, stat, node);
        return;
    }
    // A node below a fixed one (a building, a room, a help request) shows
    // what its fixed node shows.
    int fixed = FixedIndex(item);
    // The walk stops at the first fixed ancestor. For example, a room under a building resolves to
    // 3 through its building node.
    for (wxTreeItemId up = GetItemParent(item); fixed < 0 && up.IsOk() && up != root_; up = GetItemParent(up))
        fixed = FixedIndex(up);
    switch (fixed) {
    case 2:
        // The kind is set before filling because FillRoomStatus does nothing unless the kind is
        // already 2.
        view->SetViewKind(2, wxString());
        view->FillRoomStatus();
        break;
    case 4:
        view->SetViewKind(4, wxString());
        view->FillSchedule(wxString());
        break;
    case 5:
        view->SetViewKind(5, wxString());
        view->FillQuizzes(wxString());
        break;
    case 7:
        view->SetViewKind(7, wxString());
        view->FillTeams();
        break;
    default:
        // A fixed node without a report, such as Individuals (6), sets its own kind and empties
        // the grid. An item under no fixed node keeps the current kind.
        view->SetViewKind(fixed >= 0 ? fixed : view->GetViewKind(), wxString());
        view->ClearReport();
        break;
    }
}

void TournamentTreeCtrl::ShowStatisticNode(TournamentView& view, const wxString& stat, int node)
{
    // Each report node maps to the grid mode its fill uses. For example, node 3 fills team stats
    // and sets kind 10, and node 6 fills individual stats by round and sets kind 22.
    switch (node) {
    case 1:
        view.FillQuizzes(stat);
        view.SetViewKind(5, stat);
        break;
    case 2:
        view.FillSchedule(stat);
        view.SetViewKind(4, stat);
        break;
    case 3:
        view.FillTeamStats(stat);
        view.SetViewKind(10, stat);
        break;
    case 4:
        view.FillTeamStatsByRound(stat);
        view.SetViewKind(24, stat);
        break;
    case 5:
        view.FillIndividualStats(stat);
        view.SetViewKind(21, stat);
        break;
    case 6:
        view.FillIndividualStatsByRound(stat);
        view.SetViewKind(22, stat);
        break;
    case 7:
        view.FillProperties(stat);
        view.SetViewKind(23, stat);
        break;
    default:
        // The statistic's own node holds no report: it shows what "Stats"
        // shows, and its standings are exported from its "Team" node.
        view.SetViewKind(8, wxString());
        view.ClearReport();
        break;
    }
}

std::vector<wxMenu*> TournamentTreeCtrl::MenusFor(const wxTreeItemId& item)
{
    // A menu may come from three sources: the fixed node, a building record and a statistic
    // record. Each match adds one menu in that order, and an item matching none gives an empty
    // list.
    std::vector<wxMenu*> menus;
    const int index = FixedIndex(item);
    switch (index) {
    case 11: menus.push_back(MakeMenu("General Menu", {{"Properties", "Properties", 8045}})); break;
    case 0:
        menus.push_back(MakeMenu("Network Menu",
                                 {{"On", "Turn the network on", 8038}, {"Off", "Turn the network off", 8037}}));
        break;
    case 2:
        menus.push_back(MakeMenu("Room Menu", {{"Add", "Add a new room", 8048},
                                               {"Delete", "Delete a room", 8048},
                                               {"", "", 0},
                                               {"Properties", "View/Change a room", 8048},
                                               {"Request resend", "Request a resend of one or more quizzes", 8070}}));
        break;
    case 3:
        menus.push_back(MakeMenu("Bldg Menu", {{"Add", "Add a new Bldg", 8061}, {"Properties", "Modify Properties", 8063}}));
        break;
    case 5: menus.push_back(MakeMenu("Quizzes Menu", {{"Export Scoresheets", "Export Scoresheets", 8040}})); break;
    case 4: menus.push_back(ScheduleMenu()); break;
    case 7:
        menus.push_back(MakeMenu("Team Menu", {{"Add", "Add a new team", 8048},
                                               {"", "", 0},
                                               {"Import team(s)", "Import team(s)", 8048},
                                               {"Export teams", "Export team(s)", 8048}}));
        break;
    case 8:
        menus.push_back(MakeMenu("Stats Menu", {{"Add", "Add Statistics", 8042},
                                                {"Export Scoresheets", "Export Score Sheets", 8040}}));
        break;
    case 10: logError(ZV_HERE, "Illegal/unknown item selected %d", index); break;
    default: break;
    }

    wxString building, room;
    int slot = 0;
    if (BldgInfo::FindByTreeItem(item.GetID(), building, room, slot)) {
        // Slot 0 is the building's own node; any other slot is one of its rooms.
        if (slot == 0)
            menus.push_back(MakeMenu("Bldg/Room Menu", {{"Delete Bldg", "Delete Bldg", 8062},
                                                        {"", "", 0},
                                                        {"Add a Room", "Add a room", 8064},
                                                        {"", "", 0},
                                                        {"Properties", "Modify Properties", 8063}}));
        else
            menus.push_back(MakeMenu("Bldg/Room Menu", {{"Delete Room", "Delete Room", 8065}}));
    }

    wxString stat;
    int node = -1;
    if (StatInfo::FindByTreeItem(item.GetID(), stat, node)) {
        // The cases follow AddStatisticNodes' indexes. Node 7, the properties report, and any
        // higher index get no menu.
        switch (node) {
        case 0:
            menus.push_back(MakeMenu("Stats Menu", {{"Force Recalc", "Force Recalc", 8071},
                                                    {"", "", 0},
                                                    {"Delete", "Delete Statistics ", 8043},
                                                    {"", "", 0},
                                                    {"Properties", "Properties", 8052}}));
            break;
        case 1:
            menus.push_back(MakeMenu("Stats Menu", {{"Filter", "Filter Selections", 8010},
                                                    {"Print", "Print Scoresheets", 8048},
                                                    {"Unselect All", "Remove all selections", 8048}}));
            break;
        case 2: menus.push_back(ScheduleMenu()); break;
        case 3:
            menus.push_back(MakeMenu("Stats Menu", {{"Print", "Print Statistics", 5010},
                                                    {"Export Team Stats", "Export Team Data", 8007}}));
            break;
        case 4:
            menus.push_back(MakeMenu("Stats Menu", {{"Print", "Print Statistics ", 5010},
                                                    {"Export Team Stats by round", "Export Team by Round Data", 8012}}));
            break;
        case 5:
            menus.push_back(MakeMenu("Stats Menu", {{"Print", "Print Statistics ", 5010},
                                                    {"Export Individuals Stats", "Export Individual Data", 8008}}));
            break;
        case 6:
            menus.push_back(MakeMenu("Stats Menu", {{"Print", "Print Statistics ", 5010},
                                                    {"Export Individuals Stats by round", "Export Individual Data", 8011}}));
            break;
        default: break;
        }
    }
    return menus;
}

void TournamentTreeCtrl::OnItemMenu(wxTreeEvent& event)
{
    // A right click on an item delivers both events, the click first and
    // the item's context-menu event right after; the menu is shown for the
    // latter only, which the keyboard's menu key also sends, so one click
    // shows one menu.
    if (event.GetEventType() == wxEVT_TREE_ITEM_RIGHT_CLICK)
        return;
    // PopupMenu returns only after the menu is dismissed, so each menu can be deleted right after
    // it is shown. A hook must not keep its menu either, because the menu is deleted as soon as
    // the hook returns. With neither a hook nor a main frame, the menu is only deleted.
    for (wxMenu* menu : MenusFor(event.GetItem())) {
        if (menuHook_)
            menuHook_(*menu);
        else if (theMainFrame)
            // Commands go to the main window, whose handlers serve them.
            PopupMenu(menu);
        delete menu;
    }
}
