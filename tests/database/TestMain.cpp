#include <gtest/gtest.h>

#include "LogFile.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setLogEcho(false);   // the tests read the log file instead
    return RUN_ALL_TESTS();
}
