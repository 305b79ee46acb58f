#include "QuestionRecording.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "Database.h"
#include "GenericModel.h"
#include "LogFile.h"

namespace {

std::string FileSystemPath(const wxString& path)
{
    return path.utf8_string();
}

} // namespace

QuestionRecorder::QuestionRecorder()
    : QuestionRecorder([] { return zv::MakeAlsaCaptureSource("default"); },
                       [] { return theModel ? theModel->GetQuestionNumber() : 0; })
{
}

QuestionRecorder::QuestionRecorder(SourceFactory sources_, QuestionNumber question_, DataFolder folder_)
    : sources(std::move(sources_)), question(std::move(question_)), folder(std::move(folder_))
{
    if (!folder)
        folder = [] { return GetDataFolder(); };
}

QuestionRecorder::~QuestionRecorder()
{
    if (device)
        device->Stop();
}

wxString QuestionRecorder::RecordingFile(const wxString& dataFolder, int number)
{
    wxString base = dataFolder;
    if (!base.empty() && !base.EndsWith("/"))
        base += "/";
    return wxString::Format("%srcds/Q%d.wav", base, number);
}

int QuestionRecorder::StartRecording(int maxMilliseconds)
{
    // Only one recording is open at a time; the one still open belongs to an
    // earlier question and is kept rather than dropped.
    if (recordingDevice != -1)
        StopRecording();

    recordingPath = RecordingFile(folder(), question ? question() : 0);

    std::unique_ptr<zv::CaptureSource> source = sources ? sources() : nullptr;
    auto recorder = std::make_unique<zv::AudioRecorder>(std::move(source));
    std::string why;
    int rc = recorder->Start(maxMilliseconds > 0 ? static_cast<unsigned>(maxMilliseconds) : 0u, why);
    if (rc != 0) {
        logInfo(ZV_HERE, "mciSendCommand Failed %d", rc);
        if (!why.empty())
            logInfo(ZV_HERE, "%s", why.c_str());
        recordingDevice = -1;
        return rc;
    }
    device = std::move(recorder);
    recordingDevice = ++lastDevice;
    if (lastDevice == 0x7fffffff)
        lastDevice = 0;
    return 0;
}

int QuestionRecorder::StopRecording()
{
    if (recordingDevice == -1 || !device)
        return -1;

    auto close = [this] {
        device.reset();
        recordingDevice = -1;
    };

    // A device that failed part-way still leaves the sound up to the
    // failure; it is saved like any other recording and the failure is
    // reported to the caller.
    int deviceError = device->Stop();
    if (deviceError != 0)
        logInfo(ZV_HERE, "mciSendCommand Failed %d", deviceError);

    if (recordingPath.empty()) {
        close();
        return deviceError;
    }

    // The recordings folder is made on demand: nothing else creates it
    // before the first recording, and a save into a missing folder would
    // lose the question's sound.
    wxString folderPath = recordingPath.BeforeLast('/');
    if (!folderPath.empty() && ::mkdir(FileSystemPath(folderPath).c_str(), 0755) != 0 && errno != EEXIST)
        logInfo(ZV_HERE, "Unable to create folder %s errno %d",
                FileSystemPath(folderPath).c_str(), errno);

    int rc = device->Save(FileSystemPath(recordingPath));
    if (rc != 0) {
        logInfo(ZV_HERE, "mciSendCommand Failed %d", rc);
        logInfo(ZV_HERE, "Unable to save %s", FileSystemPath(recordingPath).c_str());
        close();
        return rc;
    }
    close();
    return deviceError;
}

bool QuestionRecorder::WaitUntilFull(unsigned timeoutMs)
{
    return recordingDevice != -1 && device && device->WaitUntilFull(timeoutMs);
}
