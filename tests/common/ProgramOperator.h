// What the tests that work the built program's main window as an operator
// share: the standings it exports, a station's score events for a stored
// game, and the operator at the main window (the tree by keys, the menus by
// F10 and the menu key, files chosen in the file dialog by their path,
// boxes read and closed by their default button, screenshots).
//
// Include it after every other header: Desktop.h and ShownMenus.h bring
// Xlib's macros (None, Status, Bool).
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "ProgramTestSupport.h"
#include "RunProgram.h"
#include "ServerProcess.h"
#include "Desktop.h"
#include "Selection.h"
#include "ShownMenus.h"

namespace zvtest {

using namespace std::chrono_literals;

// The last part of a program's output, for a failure message.
inline std::string OutputTail(const std::string& out)
{
    return out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
}

// What the operator exports: the team and the individual standings.
struct Standings {
    std::string team, individual;
    bool operator==(const Standings&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Standings& s)
{
    return out << "team:\n" << s.team << "individuals:\n" << s.individual;
}

// One score event as a station sends it.
struct Event {
    int question, number;
    std::string name;
    int team, quizzer;
    std::string code;
};

// A station's ruling of no jump on each question from first to last.
inline std::vector<Event> NoJumps(int first, int last)
{
    std::vector<Event> events;
    for (int question = first; question <= last; ++question)
        events.push_back({question, 0, "", 0, 0, "NJ"});
    return events;
}

// The operator at the main window of one running program: the tree reached
// by keys, the menus by F10 and the menu key, files chosen in the file
// dialog by typing their path.
class Operator
{
public:
    // Screenshots go to shots (none when empty) as prefix_<name>_<size>.png.
    Operator(const Desktop& desktop, const ServerProcess& program, std::string shots,
             std::string prefix = "standings_program")
        : desktop_(desktop), program_(program), shots_(std::move(shots)), prefix_(std::move(prefix))
    {
    }

    std::string Main() const { return desktop_.WaitWindow("^Zorvane Server"); }

    // The tree's node at this many steps below its first one ("General"),
    // selected by keys; the tree gets the focus by a click on that first
    // node.  Every node passed on the way is selected in turn.
    void Select(int steps) const
    {
        const std::string main = Main();
        desktop_.X({"xdotool", "windowactivate", "--sync", main});
        desktop_.X({"xdotool", "mousemove", "--window", main, "58", "44", "click", "1"});
        std::vector<std::string> keys(static_cast<size_t>(steps), "Down");
        keys.insert(keys.begin(), "Home");
        Keys(keys);
    }
    // "Stats" and its one statistic opened: the statistic is at step 9,
    // its team standings at 12.
    void OpenStatistic() const
    {
        Select(8);
        Keys({"Right", "Right", "Right"});
    }
    // The statistic's own Quizzes node, which shows no standings, is at 10.
    static constexpr int kNetwork = 1, kQuizzes = 4, kStatistic = 9, kStatisticQuizzes = 10, kTeamStandings = 12;

    // A menu waited for (0: none came).
    unsigned long WaitMenu(const std::vector<unsigned long>& seen = {}) const
    {
        return zvtest::WaitForMenu(desktop_.name(), 10s, seen);
    }
    bool NoMenu() const { return zvtest::WaitNoMenu(desktop_.name(), 30s); }
    // Keys sent as they are.
    void Keys(std::vector<std::string> keys) const
    {
        keys.insert(keys.begin(), {"xdotool", "key", "--clearmodifiers"});
        desktop_.X(keys);
    }

    // The selected tree node's popup menu by the keyboard's menu key, then
    // keys in it.  Keys that come while the windows are still settling
    // open no menu; the operator presses again.
    void NodeMenu(int steps, const std::vector<std::string>& keys, const std::string& shot = std::string()) const
    {
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            Select(steps);
            Keys({"Menu"});
            shown = WaitMenu() != 0;
        }
        ASSERT_TRUE(shown) << "no menu at tree node " << steps;
        if (!shot.empty())
            Screen(shot);
        Keys(keys);
        ASSERT_TRUE(NoMenu()) << "the menu stayed up";
    }

    // The item that many steps down the menu bar's "Export/Import" menu:
    // F10 opens "File", Right the next one.
    void ExportImportMenu(int item) const
    {
        unsigned long file = 0;
        for (int attempt = 0; attempt < 5 && file == 0; ++attempt) {
            desktop_.X({"xdotool", "windowactivate", "--sync", Main()});
            Keys({"F10"});
            file = WaitMenu();
        }
        ASSERT_NE(file, 0u) << "no File menu";
        Keys({"Right"});
        ASSERT_NE(WaitMenu({file}), 0u) << "no Export/Import menu";
        // Nothing is selected yet: the first Down reaches the first item.
        std::vector<std::string> keys(static_cast<size_t>(item), "Down");
        keys.push_back("Return");
        Keys(keys);
        ASSERT_TRUE(NoMenu()) << "the menu stayed up";
    }

    // The path typed into the file dialog: into the location field of an
    // open dialog, over the proposed name of a save dialog.  The dialog's
    // completion may take the first Return: again until it has gone.
    void ChooseFile(const std::string& path, bool save, const std::string& shot = std::string()) const
    {
        const std::string chooser = desktop_.WaitWindow("^Select a file$", 30s);
        ASSERT_FALSE(chooser.empty()) << "no file dialog";
        desktop_.X({"xdotool", "windowactivate", "--sync", chooser});
        Keys({save ? "ctrl+a" : "ctrl+l"});
        desktop_.X({"xdotool", "type", "--delay", "5", path});
        if (!shot.empty())
            Screen(shot);
        ASSERT_TRUE(desktop_.AcceptFileDialog(chooser)) << "the file dialog stayed up";
    }

    // The box with this title closed by its default button (OK).
    void CloseBox(const std::string& title, const std::string& shot = std::string()) const
    {
        const std::string box = desktop_.WaitWindow("^" + title + "$", 60s);
        ASSERT_FALSE(box.empty()) << "no box " << title << "\n" << OutputTail(program_.output());
        if (!shot.empty())
            Screen(shot);
        desktop_.X({"xdotool", "windowactivate", "--sync", box});
        Keys({"Return"});
        ASSERT_TRUE(Eventually([&] { return desktop_.Windows("^" + title + "$").empty(); }, 30s));
    }

    // The text of the box with this title, copied as an operator copies
    // it: Tab takes the focus to the text, which selects it, and Ctrl+C
    // copies it; "" when no box or no text came.  The box stays up.
    std::string BoxText(const std::string& title) const
    {
        const std::string box = desktop_.WaitWindow("^" + title + "$", 60s);
        if (box.empty())
            return std::string();
        DropSelection(desktop_.name(), "CLIPBOARD");
        std::string text;
        for (int attempt = 0; attempt < 5 && text.empty(); ++attempt) {
            desktop_.X({"xdotool", "windowactivate", "--sync", box});
            Keys({"Tab", "ctrl+c"});
            Eventually([&] { return !(text = SelectionText(desktop_.name(), "CLIPBOARD")).empty(); }, 10s);
        }
        return text;
    }

    // The quiz file imported by Export/Import -> Import Quizzes.
    void ImportQuizzes(const std::string& file) const
    {
        ASSERT_NO_FATAL_FAILURE(ExportImportMenu(1));
        ASSERT_NO_FATAL_FAILURE(ChooseFile(file, false));
        ASSERT_NO_FATAL_FAILURE(CloseBox("Import Quizzes from CSV", "import_box"));
    }

    // A node of the statistic chosen (its team standings unless told;
    // showing them recalculates the statistic when it is marked for that),
    // then both exports of that statistic.
    Standings Export(const std::string& folder, const std::string& shot = std::string(),
                     int node = kTeamStandings) const
    {
        Select(node);
        Standings s;
        const struct {
            int item;
            const char* name;
            const char* box;
            std::string* text;
        } exports[] = {{5, "team.csv", "Export Team Stats", &s.team},
                       {6, "individual.csv", "Export Individual Stats", &s.individual}};
        for (const auto& e : exports) {
            const std::string path = folder + "/" + e.name;
            std::filesystem::create_directories(folder);
            std::filesystem::remove(path);
            // The export takes its statistic from the node chosen.  A loaded
            // machine may not have taken the keys that choose the node yet:
            // then the export's box asks for a statistic's node instead of a
            // file dialog, and the node is chosen again.
            for (int attempt = 0; attempt < 3; ++attempt) {
                ExportImportMenu(e.item);
                bool chooser = false, box = false;
                zvtest::Eventually([&] {
                    chooser = !desktop_.Windows("^Select a file$").empty();
                    box = !desktop_.Windows(std::string("^") + e.box + "$").empty();
                    return chooser || box;
                }, 30s);
                if (!box || chooser)
                    break;
                CloseBox(e.box);
                OpenStatistic();
                Select(node);
            }
            const std::string shotName = shot.empty() ? shot : shot + "_" + std::to_string(e.item);
            ChooseFile(path, true, shotName.empty() ? shotName : shotName + "_dialog");
            CloseBox(e.box, shotName);
            *e.text = zvtest::FileBytes(path);
            if (::testing::Test::HasFatalFailure())
                break;
        }
        return s;
    }

    // The whole screen for a person to look at.
    void Screen(const std::string& name) const
    {
        if (shots_.empty())
            return;
        std::filesystem::create_directories(shots_);
        zvtest::GrabScreen(desktop_.name())
            .SaveFile(shots_ + "/" + prefix_ + "_" + name + "_" + desktop_.size() + ".png", wxBITMAP_TYPE_PNG);
    }

private:
    const Desktop& desktop_;
    const ServerProcess& program_;
    std::string shots_, prefix_;
};


// A station's signed score events for the game of round, sent by the
// station script in source's tests/servlets (order written to orderFile).
// expect: "proof" (each must be answered with the proof of its storing) or
// "any"; *status receives the script's exit status.  Answers one line per
// event: "<status> <content-length> <proof-ok 0|1>".
inline std::string StationSends(int port, const std::string& secret, const std::string& source,
                                const std::string& orderFile, const std::string& round,
                                const std::vector<Event>& events, const std::string& expect, int* status)
{
    std::ostringstream order;
    order << "{\"port\": " << port << ", \"secret\": \"" << secret << "\", \"requests\": [";
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        order << (i ? "," : "") << "{\"expect\": \"" << expect << "\", \"fields\": {\"bldgroom\": \"Hall 1\", "
              << "\"key\": \"ROOM-1\", \"tn\": \"Spring Meet\", \"dn\": \"Open\", \"rm\": \"Room 1\", "
              << "\"rd\": \"" << round << "\", \"qn\": \"" << e.question << "\", \"e\": \"" << e.number
              << "\", \"n\": \"" << e.name << "\", \"t\": \"" << e.team << "\", \"q\": \"" << e.quizzer
              << "\", \"ec\": \"" << e.code << "\"}}";
    }
    order << "]}";
    std::ofstream(orderFile, std::ios::trunc) << order.str();
    return RunProgram({"sh", "-c", "exec python3 \"$0\" < \"$1\"", source + "/tests/servlets/wire_station.py",
                       orderFile},
                      status, true);
}

} // namespace zvtest
