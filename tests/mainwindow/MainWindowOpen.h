// The main window as the window tests open and close it: over empty room,
// statistic and schedule registries, shown at 1024 x 768.
#pragma once

#include "GuiTestSupport.h"
#include "RoomInfo.h"
#include "ScheduleInfo.h"
#include "StatInfo.h"
#include "TournamentView.h"

namespace mainwindow_test {

inline TournamentView* OpenMainWindow()
{
    RoomInfo::CreateMutex();
    RoomInfo::Clear();
    StatInfo::Clear();
    ScheduleInfo::Clear();
    auto* view = new TournamentView(nullptr, -1, "Zorvane Server : (default)", 0, 0, 1024, 768, 300);
    view->Show();
    guitest::Pump(100);
    return view;
}

// Gone at once (the next test's screenshots must not show it), and the
// registries emptied after it.
inline void CloseMainWindow(TournamentView*& view)
{
    delete view;
    view = nullptr;
    guitest::Pump(50);
    RoomInfo::Clear();
    StatInfo::Clear();
    ScheduleInfo::Clear();
}

} // namespace mainwindow_test
