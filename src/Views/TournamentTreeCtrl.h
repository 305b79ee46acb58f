// TournamentTreeCtrl: the main window's navigation tree.  Fixed nodes for
// the tournament's areas (indexed by the main window's view kinds), the
// buildings with their rooms and the statistics with one node per report.
#pragma once

#include <functional>
#include <vector>

#include <wx/menu.h>
#include <wx/treectrl.h>

class TournamentView;

class TournamentTreeCtrl : public wxTreeCtrl
{
public:
    static constexpr int FixedNodes = 20;

    TournamentTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

    void AddBuildingNodes();
    void AddStatisticNodes();
    void SetNodeColour(int index, const wxColour& colour);
    wxTreeItemId GetFixedNode(int index) const { return fixed_[index]; }
    // The fixed node's index, -1 when item is none of them.
    int FixedIndex(const wxTreeItemId& item) const;

    int OnCompareItems(const wxTreeItemId& a, const wxTreeItemId& b) override;
    void OnSelChanged(wxTreeEvent& event);
    void OnItemMenu(wxTreeEvent& event);

    // The menus a right click on item shows, in the order they are shown
    // (empty when none); the caller owns them.
    std::vector<wxMenu*> MenusFor(const wxTreeItemId& item);
    // Called with every menu before it pops up (tests look at it instead).
    void SetMenuHook(std::function<void(wxMenu&)> hook) { menuHook_ = std::move(hook); }

private:
    // A statistic's node (0 its own, 1.. its reports) chosen in the tree.
    static void ShowStatisticNode(TournamentView& view, const wxString& stat, int node);

    wxTreeItemId root_;
    wxTreeItemId fixed_[FixedNodes];
    std::function<void(wxMenu&)> menuHook_;
    wxDECLARE_EVENT_TABLE();
};
