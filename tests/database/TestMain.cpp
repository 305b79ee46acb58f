#include <cstdio>

#include <gtest/gtest.h>
#include <unistd.h>

#include "LogFile.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setLogEcho(false);   // the tests read the log file instead
    int result = RUN_ALL_TESTS();
    // The log is flushed at every entry; leaving without the exit handlers
    // keeps the result independent of the order in which the process's
    // thread-local and static objects are torn down.
    std::fflush(nullptr);
    _exit(result);
}
