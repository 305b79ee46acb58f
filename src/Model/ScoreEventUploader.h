// Where the quiz model sends its score events.
//
// The model records events; sending them to a tournament server is the
// business of the station's messages (src/Station), which are built above
// the model.  So the model holds an uploader, given to its constructor, and
// hands it every event it records or rewrites while it is not in server
// mode.  Start-up passes the station's uploader (StationScoreEventUploader
// in StationMessages.h); tests pass a recording one.  A model made without
// one uploads nothing, so a test that expects uploads and forgets the
// uploader sees none.
#pragma once

#include <string>

class GenericModel;
class ScoreEvent;

class ScoreEventUploader
{
public:
    virtual ~ScoreEventUploader() = default;
    // Queue the signed upload of one event to the model's tournament server.
    virtual void UploadScoreEvent(GenericModel& model, const ScoreEvent& event) = 0;
    // The tournament server's host (narrow text), for the job runner that
    // carries the uploads.  Told when a model reads it from the settings and
    // when the controller changes it.
    virtual void SetJobServerHost(const std::string& host) = 0;
    // A model in server mode (the server's own room) sends nothing: its
    // rulings are rows of the server's own tournament already.  Told after
    // each row of the quiz in hand is stored, and after the games row of a
    // quiz it started (newGame), so that the server's standings take them
    // in as they take a station's events.  Nothing by default.
    virtual void StoredOnServer(GenericModel& model, bool newGame)
    {
        (void)model;
        (void)newGame;
    }
};

// The uploader that sends nothing and tells nobody the host.
ScoreEventUploader& NoScoreEventUpload();
