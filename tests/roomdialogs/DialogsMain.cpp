// One wx application for the room-dialog tests.  The sound library reads
// its configuration once per process: a home folder whose configuration
// makes the default device a silent one lets a question recording start
// without a sound card.
#include "GuiTestSupport.h"

#include <wx/log.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The toolkit's own log messages (a failed image load, a lost display
// selection under load) go to standard error.  Its default target keeps
// them for a message box that it shows while the application shuts down,
// a modal box nobody closes: the binary then hangs until its time-out after
// every test has passed.
class ToolkitLogToStderr : public ::testing::Environment
{
public:
    void SetUp() override { delete wxLog::SetActiveTarget(new wxLogStderr); }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::AddGlobalTestEnvironment(new ToolkitLogToStderr);
    const char* appdata = std::getenv("APPDATA");
    if (appdata != nullptr) {
        const std::string home = std::string(appdata) + "/home";
        wxFileName::Mkdir(home, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::ofstream(home + "/.asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home.c_str(), 1);
    }
    return RunGuiTests(argc, argv);
}
