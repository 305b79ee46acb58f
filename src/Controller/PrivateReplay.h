// A stored game replayed into a model of its own: what the audit, the
// statistics, the exports, renames, the web score sheets, the ticker tape
// and the score sheets shown from the main window each replay games in.
//
// The model is made empty (it reads only the games it is asked for), in
// server mode and private, with a rule controller that touches no room
// window, no seats and not theController.  A replay never asks the
// operator anything, on any thread: a failed read is logged once per game
// and cause and shown in the main window's status field (see
// model_loading::ReportReadError), and Load answers false, so that the
// caller leaves the game out instead of using what was read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

class GenericController;
class GenericModel;

class PrivateReplay
{
public:
    PrivateReplay();
    ~PrivateReplay();
    PrivateReplay(const PrivateReplay&) = delete;
    PrivateReplay& operator=(const PrivateReplay&) = delete;

    // Replays game tdrri from its stored rows alone: nothing of the game
    // replayed before it (score table, rule options, question, quiz time,
    // names) is carried over.  False when a read failed: the model then
    // holds whatever was read, which no caller may use.
    bool Load(int tdrri);

    GenericModel& Model() { return *model_; }
    GenericController& Controller() { return *controller_; }

private:
    std::unique_ptr<GenericModel> model_;
    std::unique_ptr<GenericController> controller_;
};

// The game numbers, "7, 12, 40".
std::string GameNumbers(const std::vector<int>& games);

// The operator's words for the games an action could not read: how many,
// which (the first few numbers), and what its result does without them,
// e.g. GamesNotReadText({7, 12}, "the standings leave them out").  Empty
// when every game was read.
wxString GamesNotReadText(const std::vector<int>& games, const wxString& result);
