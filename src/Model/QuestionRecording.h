// QuestionRecorder: the sound of each question, recorded through the
// microphone so that a challenge can be judged by listening again.
//
// The rule controller owns one and forwards StartRecording/StopRecording to
// it.  A recording of question n is kept in memory while it runs and saved
// as "rcds/Q<n>.wav" in the data folder when it is stopped; a new recording
// of the same question replaces the file.
//
// States: idle (GetRecordingDevice() == -1) -> recording (after a
// successful StartRecording) -> idle (after StopRecording, whatever its
// result).  The capture itself ends by itself at its maximum length and the
// recording keeps what it has until it is stopped and saved.
//
// GUI thread only: StopRecording blocks while the file is written.
#pragma once

#include <functional>
#include <memory>

#include <wx/string.h>

#include "ZvAudioCapture.h"

class QuestionRecorder
{
public:
    using SourceFactory = std::function<std::unique_ptr<zv::CaptureSource>()>;
    using QuestionNumber = std::function<int()>;
    using DataFolder = std::function<wxString()>;

    // Defaults: the system's default ALSA capture device, the question
    // number of theModel, and the data folder of the database layer.
    QuestionRecorder();
    QuestionRecorder(SourceFactory sources, QuestionNumber question, DataFolder folder = {});
    ~QuestionRecorder();   // stops a recording in progress without saving it

    QuestionRecorder(const QuestionRecorder&) = delete;
    QuestionRecorder& operator=(const QuestionRecorder&) = delete;

    // Starts recording the current question, for at most maxMilliseconds.
    // A recording still open is stopped and saved under its own path first.
    // Returns 0 or the device's error code (logged).
    int StartRecording(int maxMilliseconds);

    // Stops the recording and saves it.  Returns 0, -1 when nothing was
    // being recorded (nothing is logged then), or an error code (logged).
    int StopRecording();

    // The device number while a recording is open, -1 when idle.
    int GetRecordingDevice() const { return recordingDevice; }
    // The file of the recording in hand (kept after it was saved).
    const wxString& GetRecordingPath() const { return recordingPath; }

    // Waits at most timeoutMs until the open recording has reached its
    // maximum length (or its device failed).  False when none is open or
    // it is still running.
    bool WaitUntilFull(unsigned timeoutMs);

    // "rcds/Q<question>.wav" in the given data folder (which ends in "/").
    static wxString RecordingFile(const wxString& dataFolder, int question);

private:
    SourceFactory sources;
    QuestionNumber question;
    DataFolder folder;
    std::unique_ptr<zv::AudioRecorder> device;
    int recordingDevice = -1;
    int lastDevice = 0;
    wxString recordingPath;
};
