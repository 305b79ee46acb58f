// One wx application for the room-dialog tests.  The sound library reads
// its configuration once per process: a home folder whose configuration
// makes the default device a silent one lets a question recording start
// without a sound card.
#include "GuiTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* appdata = std::getenv("APPDATA");
    if (appdata != nullptr) {
        const std::string home = std::string(appdata) + "/home";
        wxFileName::Mkdir(home, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        std::ofstream(home + "/.asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home.c_str(), 1);
    }
    return RunGuiTests(argc, argv);
}
