/*
 * Checks that startup on a data folder that cannot be written fails with an error naming the
 * cause, and never claims that another instance holds the folder. StartIn runs
 * EnsureSingleInstance in a forked child whose standard output goes into a pipe. The test then
 * checks that output and the child's exit status for a read-only folder and for a missing one.
 */
#include "FoundationHelpers.h"
#include "LogFile.h"
#include "Startup.h"
#include "ZvInstanceLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs EnsureSingleInstance on folder in a child (as uid 65534 when the test
// runs as root, for whom every folder is writable); returns what it printed
// and its exit status.
std::string StartIn(const std::string& folder, int* status)
{
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        // Exit status 3 marks a failed switch of user, kept apart from the 255 the cases expect
        // from a refused start.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            std::_Exit(3);
        EnsureSingleInstance(folder);
        std::_Exit(0);
    }
    ::close(out[1]);
    // The parent closed its write end, so read sees end of file once the child exits and the loop
    // stops.
    std::string printed;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(child, status, 0);
    return printed;
}

TEST(DataFolderLock, AFolderThatCannotBeWrittenIsNotMistakenForAnotherInstance)
{
    setLogEcho(false);
    struct Case {
        const char* what;
        const char* folder;   // below a fresh temporary folder
        mode_t mode;          // of that folder
        const char* printed;
    };
    const Case cases[] = {
        {"read-only data folder", "ro", 0555, "/ro/ZVServer.lock: Permission denied.  The data folder cannot be written"},
        {"missing data folder", "gone/deeper", 0755, "No such file or directory.  The data folder cannot be written"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file(c.folder);
        // A name containing "/" is left uncreated, which gives the missing-folder case; only a
        // plain name is made and given the case's mode.
        if (std::string(c.folder).find('/') == std::string::npos) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        }
        // StartIn runs before write permission is restored, so the child sees the read-only mode;
        // restoring it afterwards lets the temporary folder be removed.
        int status = 0;
        const std::string printed = StartIn(folder, &status);
        ::chmod(folder.c_str(), 0755);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), 255) << c.what;
        EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << ": " << printed;
        EXPECT_EQ(printed.find("another instance"), std::string::npos) << c.what;
    }
}

} // namespace
