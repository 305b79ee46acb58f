// Build step: writes the default station settings file that the build
// stages into the runtime folder, through the same WriteDefaultSettings the
// program uses, so the staged file and the program's defaults never drift.
// The shipped file adds one line the program's own defaults lack: the seat
// type, which the seat interface reads at every start and, when absent, logs
// as illegal; a fresh station should start without that error.
//
// Usage: WriteDefaultIni <output path>
#include "Config.h"
#include "LogFile.h"
#include "SettingKeys.h"
#include "StationSettings.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output path>\n", argv[0]);
        return 2;
    }
    setLogEcho(false);
    const char* out = argv[1];
    std::FILE* f = std::fopen(out, "wb");   // start from an empty file
    if (!f) {
        std::perror(out);
        return 1;
    }
    std::fclose(f);
    theConfig = new Config(fromNarrow(out));
    WriteDefaultSettings();
    theConfig->setConfig(StationKey::SeatType, "1");
    if (!theConfig->saveConfig() || configLineCount() != 25) {
        std::fprintf(stderr, "%s: unexpected default settings\n", out);
        return 1;
    }
    return 0;
}
