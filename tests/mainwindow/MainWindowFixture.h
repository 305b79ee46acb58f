// The main window over the controller tests' tournament file and manual
// clock: a tournament controller, a prompt that answers as scripted, and the
// window shown at 1024 x 768 with its tree and report grid.
#pragma once

#include <vector>

#include <wx/grid.h>

#include "GuiTestSupport.h"
#include "controller/ControllerFixture.h"
#include "mainwindow/MainWindowOpen.h"
#include "Prompt.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TournamentGrid.h"
#include "TournamentTreeCtrl.h"
#include "TournamentView.h"

namespace mainwindow_test {

// Answers every question with a fixed answer and remembers it.
class ScriptedPrompt : public Prompt
{
public:
    int Message(const wxString& message, const wxString& caption, long style) override
    {
        messages.push_back(caption + ": " + message);
        return (style & wxYES_NO) ? answer : wxOK;
    }
    std::vector<wxString> messages;
    int answer = wxYES;
};

class MainWindowFixture : public controller_test::ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        controller = new TournamentController();
        theTournamentController = controller;
        SetPrompt(&prompt);
        view = OpenMainWindow();
    }

    void TearDown() override
    {
        CloseMainWindow(view);
        SetPrompt(nullptr);
        theTournamentController = nullptr;
        delete controller;
        ControllerFixture::TearDown();
    }

    wxGrid* Grid() { return view->GetGrid(); }

    void Select(int fixedIndex) { view->GetTree()->SelectItem(view->GetTree()->GetFixedNode(fixedIndex)); }
    void SelectStat(const wxString& name, int node)
    {
        view->GetTree()->SelectItem(wxTreeItemId(StatInfo::Find(name)->GetTreeItem(node)));
    }

    // A room of building "Main" in "Spring"/"Div A", last heard from
    // `silent` seconds before the manual clock's now, at `question`.
    RoomInfo* AddRoom(const char* key, const char* label, int64_t silent, int question)
    {
        auto* room = new RoomInfo(key, label, "Spring", "Div A", label, "R1", "10.0.0.9");
        room->SetLastContact(clock.Now().time_since_epoch().count() / 1000000000 - silent);
        room->SetClientTime(zv::NowSeconds());
        room->SetQuestion(question);
        RoomInfo::Add(room);
        return room;
    }

    StatInfo* AddStat(const wxString& name)
    {
        auto* stat = new StatInfo(name);
        StatInfo::Add(stat);
        return stat;
    }

    TournamentController* controller = nullptr;
    TournamentView* view = nullptr;
    ScriptedPrompt prompt;
};

} // namespace mainwindow_test
