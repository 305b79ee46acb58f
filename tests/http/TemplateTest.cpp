/*
 * Checks how MLTemplate loads a page file and rewrites it by exact marker text. Each test writes
 * its own temporary file through the fixture, builds an MLTemplate from that path, edits the text,
 * and compares getText() against the expected page.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <thread>

#include "LogFile.h"
#include "MLTemplate.h"

namespace {

class TemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // The process id and the test name keep each file apart from other tests and from parallel
        // runs.
        path_ = ::testing::TempDir() + "tpl_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".html";
    }
    void TearDown() override { std::remove(path_.c_str()); }
    void write(const std::string& text)
    {
        // Truncating replaces the previous text, so a rewrite in the same test leaves no tail
        // behind.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }
    std::string path_;
};

TEST_F(TemplateTest, ValueHoldingTheMarkerIsNotReplacedAgain)
{
    write("A<!ROOM>B<!ROOM>C");
    MLTemplate t(path_);
    // Replacements are not scanned again, so a value that holds the marker cannot cause a loop.
    EXPECT_EQ(t.replace("<!ROOM>", "x<!ROOM>y"), 2);
    EXPECT_EQ(t.getText(), "Ax<!ROOM>yBx<!ROOM>yC");
}

TEST_F(TemplateTest, LimitsAndExactMatching)
{
    write("<!ROOM> <!ROOM> <!room>");
    MLTemplate t(path_);
    EXPECT_EQ(t.replaceLimited("<!ROOM>", "1", 1), 1);
    EXPECT_EQ(t.getText(), "1 <!ROOM> <!room>");
    // A limit of 0 replaced the one exact-case marker left; the lowercase "<!room>" never matches.
    EXPECT_EQ(t.replaceLimited("<!ROOM>", "2", 0), 1);
    EXPECT_EQ(t.replace("<!ROOM>", "3"), 0);
    EXPECT_EQ(t.getText(), "1 2 <!room>");
}

TEST_F(TemplateTest, ReplaceBetweenTakesStartThroughNextEnd)
{
    write("a<!E>b<!S>c<!E>d<!S>e<!E>f<!S>g");
    MLTemplate t(path_);
    // Each "<!S>" pairs with the next "<!E>" after it, so the leading "<!E>" stays.
    EXPECT_EQ(t.replaceBetween("<!S>", "<!E>", "X"), 2);
    EXPECT_EQ(t.getText(), "a<!E>bXdXf<!S>g");   // a start without an end stays
    // Without an edited file, reset restores the text as loaded.
    t.reset();
    EXPECT_EQ(t.replaceBetweenLimited("<!S>", "<!E>", "Y", 1), 1);
    EXPECT_EQ(t.getText(), "a<!E>bYd<!S>e<!E>f<!S>g");
}

TEST_F(TemplateTest, SetErrorFillsEveryErrorTag)
{
    write("<!ERRORTAG>|<!ERRORTAG>");
    MLTemplate t(path_);
    t.setError("Bad");
    EXPECT_EQ(t.getText(), "<H1>Bad</H1>|<H1>Bad</H1>");
}

TEST_F(TemplateTest, ResetRereadsAnEditedFileOnly)
{
    write("one <!X>");
    MLTemplate t(path_);
    t.replace("<!X>", "1");
    t.reset();
    EXPECT_EQ(t.getText(), "one <!X>");
    write("two <!X>");
    t.reset();
    EXPECT_EQ(t.getText(), "two <!X>");
}

TEST_F(TemplateTest, MissingFileGivesEmptyPageAndMinusOne)
{
    // A missing file leaves an empty page, so later replacements find nothing.
    MLTemplate t(path_ + ".missing");
    EXPECT_EQ(t.getText(), "");
    EXPECT_EQ(t.load(path_ + ".missing"), -1);
    EXPECT_EQ(t.replace("<!X>", "v"), 0);
}

} // namespace
