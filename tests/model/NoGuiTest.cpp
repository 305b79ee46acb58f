// The engine runs without a display and loads no GUI library.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "GenericModel.h"
#include "RoomView.h"

namespace {

TEST(EngineWithoutGui, NoGuiLibraryIsMapped)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool sawWxBase = false;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libwx_gtk"), std::string::npos) << line;
        EXPECT_EQ(line.find("libgtk"), std::string::npos) << line;
        EXPECT_EQ(line.find("libX11"), std::string::npos) << line;
        if (line.find("libwx_base") != std::string::npos)
            sawWxBase = true;
    }
    EXPECT_TRUE(sawWxBase);
}

TEST(EngineWithoutGui, ServerHasNoRoomView)
{
    EXPECT_EQ(theRoomView, nullptr);
    // Calling through the null view is harmless.
    RoomViewOrNull().RefreshBoard();
    RoomViewOrNull().ReloadNames();
    EXPECT_EQ(RoomViewOrNull().GetTeamColour(0), 0xF0F0F0u);
}

}  // namespace
