// Build step: writes the default station settings file that the build
// stages into the runtime folder, through the same WriteDefaultSettings the
// program uses, so the staged file and the program's defaults never drift.
//
// Usage: WriteDefaultIni <output path>
#include "Config.h"
#include "LogFile.h"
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
    if (configLineCount() != 24) {
        std::fprintf(stderr, "%s: unexpected default settings\n", out);
        return 1;
    }
    return 0;
}
