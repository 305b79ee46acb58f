// SMail against Debian's aiosmtpd on loopback, behind a relay that records
// the client's bytes on the wire.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "Digest.h"
#include "HttpTestClient.h"
#include "WaitUntil.h"
#include "LogFile.h"
#include "SMail.h"
#include "ZvSocket.h"

namespace fs = std::filesystem;

namespace {

using httptest::ReadFile;

// Counts occurrences, resuming one character past each hit so overlapping ones count too.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Each test starts a local mail peer script in a child process that reports its port on stdout.
// The tests then read the received messages from dir_ as msg-N.txt and the client's raw bytes from
// wire.bin.
class SmtpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // The directory name carries the process id, and the directory is emptied first so files
        // from an earlier run are not read as new.
        dir_ = fs::path(::testing::TempDir()) / ("zv_smtp_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        // The peer script is found under the source tree named by ZV_SOURCE_DIR, which must be
        // set.
        const std::string script = std::string(std::getenv("ZV_SOURCE_DIR")) + "/tests/http/smtp_peer.py";
        peer_ = fork();
        // In the child, stdout goes to the pipe so the parent can read the port line; if exec
        // fails, _exit(127) ends the child without the parent's cleanup.
        if (peer_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", script.c_str(), dir_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        // Reads one byte at a time up to a newline and gives up when no byte arrives within 10
        // seconds, so a peer that never starts fails the assert below instead of hanging the test.
        while (line.find('\n') == std::string::npos && zv::WaitReadable(out[0], 10000) == 1 && read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        ASSERT_EQ(line.rfind("PORT ", 0), 0u) << line;
        // The line is "PORT n", and n is parsed from offset 5.
        port_ = std::stoi(line.substr(5));
    }
    void TearDown() override
    {
        // The peer is stopped and reaped before its directory is removed.
        if (peer_ > 0) {
            kill(peer_, SIGTERM);
            waitpid(peer_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }
    // Builds a mail aimed at the local peer with a 10-second reply limit; to may hold several
    // addresses.
    SMail mail(const char* to, const char* body)
    {
        SMail m;
        m.setServerPort(port_);
        m.setReplyTimeoutSeconds(10);
        m.setFrom("server@zorvane.test");
        m.setTo(to);
        m.setSubject("Help Request");
        m.setBody(body);
        return m;
    }
    std::string message(int n) { return ReadFile(dir_ / ("msg-" + std::to_string(n) + ".txt")); }
    std::string wire() { return ReadFile(dir_ / "wire.bin"); }

    fs::path dir_;
    pid_t peer_ = -1;
    int port_ = 0;
};

TEST_F(SmtpTest, TwoRecipientsGiveTwoTransactionsAndOneQuit)
{
    SMail m = mail("a@zorvane.test;b@zorvane.test", "Room 3 needs help\n");
    // Each recipient gets its own MAIL, RCPT and DATA over one connection, and a single QUIT
    // closes it.
    EXPECT_EQ(m.send("127.0.0.1"), 0);
    EXPECT_EQ(m.getTo(), "a@zorvane.test;b@zorvane.test");
    const std::string w = wire();
    EXPECT_EQ(Count(w, "MAIL FROM:<server@zorvane.test>\r\n"), 2u);
    EXPECT_EQ(Count(w, "RCPT TO:<"), 2u);
    EXPECT_EQ(Count(w, "DATA\r\n"), 2u);
    EXPECT_EQ(Count(w, "QUIT\r\n"), 1u);
    // Equal counts mean no bare LF reached the wire, even though the body used LF.
    EXPECT_EQ(Count(w, "\n"), Count(w, "\r\n")) << "every line ends in CRLF";
    const std::string first = message(1);
    // The peer's file starts with the recipient line, followed by the message as received.
    EXPECT_EQ(first.rfind("a@zorvane.test\n", 0), 0u);
    EXPECT_NE(first.find("To: a@zorvane.test\r\nDate: "), std::string::npos);
    // The header block ends with an empty line before the body.
    EXPECT_NE(first.find("Subject: Help Request\r\n\r\nRoom 3 needs help\r\n"), std::string::npos);
    EXPECT_EQ(message(2).rfind("b@zorvane.test\n", 0), 0u);
    // Without attachments no MIME version header is sent.
    EXPECT_EQ(first.find("Mime-Version"), std::string::npos);
}

TEST_F(SmtpTest, BodyLinesWithDotsArriveIntactAndAreStuffedOnTheWire)
{
    SMail m = mail("a@zorvane.test", "line1\n.\nline3\n..two\n.end");
    EXPECT_EQ(m.send("127.0.0.1"), 0);
    const std::string w = wire();
    // On the wire, a line starting with '.' gets one more '.', so '.' becomes '..' and '..two'
    // becomes '...two', and the data ends with the lone '.' line; the stored message has them
    // removed again.
    EXPECT_NE(w.find("line1\r\n..\r\nline3\r\n...two\r\n..end\r\n.\r\n"), std::string::npos);
    EXPECT_NE(message(1).find("\r\n\r\nline1\r\n.\r\nline3\r\n..two\r\n.end\r\n"), std::string::npos);
}

TEST_F(SmtpTest, AttachmentsArriveBase64AndDecodeToTheOriginalBytes)
{
    // A fixed seed gives the same 3001 bytes each run; since 3001 is not a multiple of 3, the
    // base64 text ends in padding.
    std::mt19937 rng(7);
    std::string bytes(3001, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng());
    const fs::path csv = dir_ / "results.csv";
    const fs::path zip = dir_ / "results.ZIP";
    // The upper-case .ZIP still gets the zip type and an inline disposition, while .csv gets the
    // generic applesingle type.
    std::ofstream(csv, std::ios::binary) << bytes;
    std::ofstream(zip, std::ios::binary) << "PK-zip-bytes";

    SMail m = mail("a@zorvane.test", "See attached.\n");
    m.addAttachment(csv.c_str());
    m.addAttachment(zip.c_str());
    EXPECT_EQ(m.send("127.0.0.1"), 0);
    const std::string msg = message(1);
    // With attachments, a MIME version header precedes To.
    EXPECT_NE(msg.find("Mime-Version: 1.0\r\nTo: a@zorvane.test\r\n"), std::string::npos);
    const std::size_t b = msg.find("boundary=\"-----part0_");
    ASSERT_NE(b, std::string::npos);
    // The boundary value starts 10 characters past the match, just after 'boundary="'; the leading
    // "--" makes it the delimiter line between parts.
    const std::string boundary = "--" + msg.substr(b + 10, msg.find('"', b + 10) - b - 10);
    // The body is part 0 as plain text, and attachments are numbered from 1.
    EXPECT_NE(msg.find("\r\n" + boundary + "\r\nContent-ID: <0>\r\nContent-type: text/plain; charset=US-ASCII\r\n\r\n"
                       "See attached.\r\n"),
              std::string::npos);
    EXPECT_NE(msg.find("Content-ID: <1>\r\nContent-type: application/applesingle;\r\n\tname=\"results.csv\"\r\n"
                       "Content-transfer-encoding: base64\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(msg.find("Content-ID: <2>\r\nContent-type: application/x-zip-compressed;\r\n\tname=\"results.ZIP\"\r\n"
                       "Content-transfer-encoding: base64\r\nContent-Disposition: inline;\r\n\tfilename=\"results.ZIP\"\r\n"),
              std::string::npos);
    EXPECT_NE(msg.find("\r\n" + boundary + "--\r\n"), std::string::npos) << "closing boundary";

    // Decode the csv part's lines.
    std::size_t start = msg.find("\r\n\r\n", msg.find("name=\"results.csv\"")) + 4;
    std::size_t end = msg.find(boundary, start);
    std::string encoded;
    for (char c : msg.substr(start, end - start))
        if (c != '\r' && c != '\n')
            encoded += c;
    EXPECT_EQ(base64Decode(encoded), bytes);
    for (std::size_t p = start; p < end;) {
        std::size_t eol = msg.find("\r\n", p);
        // Each encoded line holds at most 76 characters, as MIME base64 requires.
        EXPECT_LE(eol - p, 76u);
        p = eol + 2;
    }
}

TEST_F(SmtpTest, RefusedRecipientDoesNotStopTheNextButSendFails)
{
    SMail m = mail("refuse@zorvane.test;ok@zorvane.test", "body\n");
    // The peer refuses the first address, yet the second is still delivered and stored as message
    // 1, and send returns -1.
    EXPECT_EQ(m.send("127.0.0.1"), -1);
    const std::string msg = message(1);
    EXPECT_EQ(msg.rfind("ok@zorvane.test\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "msg-2.txt"));
    const std::string w = wire();
    EXPECT_LT(w.find("RCPT TO:<refuse@"), w.find("RCPT TO:<ok@"));
    EXPECT_EQ(Count(w, "QUIT\r\n"), 1u);

    // The last recipient refused fails the call just the same.
    SMail last = mail("ok@zorvane.test,refuse@zorvane.test", "body\n");
    EXPECT_EQ(last.send("127.0.0.1"), -1);
}

TEST_F(SmtpTest, AttachmentThatCannotBeReadSendsNothingAndFails)
{
    SMail m = mail("a@zorvane.test;b@zorvane.test", "see the results\n");
    m.addAttachment((dir_ / "missing-results.csv").c_str());
    // The attachment is read before any transaction, so neither recipient gets DATA, and the
    // connection still ends with one QUIT.
    EXPECT_EQ(m.send("127.0.0.1"), -1);
    // Neither recipient gets a mail that lacks what it announced.
    EXPECT_FALSE(fs::exists(dir_ / "msg-1.txt"));
    const std::string w = wire();
    EXPECT_EQ(Count(w, "DATA\r\n"), 0u);
    EXPECT_EQ(Count(w, "QUIT\r\n"), 1u);

    // A readable attachment goes out as before, numbered after the body.
    std::ofstream(dir_ / "results.csv") << "team,score\n";
    SMail ok = mail("a@zorvane.test", "see the results\n");
    ok.addAttachment((dir_ / "results.csv").c_str());
    EXPECT_EQ(ok.send("127.0.0.1"), 0);
    // The readable attachment is numbered 1, right after body part 0.
    EXPECT_NE(message(1).find("Content-ID: <1>\r\nContent-type: application/applesingle;"), std::string::npos);
}

TEST_F(SmtpTest, LineBreakInAnAddressIsRefused)
{
    SMail m = mail("a@zorvane.test>\r\nRCPT TO:<evil@zorvane.test", "body\n");
    // An address containing CR LF is refused before anything of it reaches the wire.
    EXPECT_EQ(m.send("127.0.0.1"), -1);
    EXPECT_EQ(wire().find("evil"), std::string::npos);
    SMail s = mail("a@zorvane.test", "body\n");
    s.setSubject("Hi\r\nBcc: evil@zorvane.test");
    // A subject containing CR LF is still sent, but its text does not form a new header line.
    EXPECT_EQ(s.send("127.0.0.1"), 0);
    EXPECT_EQ(message(1).find("\r\nBcc:"), std::string::npos);
}

TEST(SmtpFailures, SilentServerTimesOutAndUnknownHostFails)
{
    setLogEcho(false);
    // This listener never answers, so the 1-second reply limit turns the wait into -1.
    int fd = zv::OpenTcpListener("127.0.0.1", 0, 4, nullptr);   // accepts into its backlog, never answers
    ASSERT_GE(fd, 0);
    SMail m;
    m.setServerPort(zv::LocalPort(fd));
    m.setReplyTimeoutSeconds(1);   // instead of five minutes
    m.setFrom("a@zorvane.test");
    m.setTo("b@zorvane.test");
    {
        zv_test::HangGuard guard("a send to a silent mail server");
        EXPECT_EQ(m.send("127.0.0.1"), -1);
    }
    close(fd);

    SMail n;
    n.setTo("b@zorvane.test");
    // A .invalid host name never resolves, so send fails with -1.
    EXPECT_EQ(n.send("no-such-host.invalid"), -1);
}

TEST(SmtpAddresses, NextAddressKeepsBlanksAndSkipsLeadingSeparators)
{
    std::string list = ";;a@x.org";
    // Leading separators are skipped, and the list is left empty once nothing follows the address.
    EXPECT_EQ(SMail::nextAddress(list), "a@x.org");
    EXPECT_EQ(list, "");
    list = "a@x.org, b@x.org;c@x.org";
    EXPECT_EQ(SMail::nextAddress(list), "a@x.org");
    // The returned address is removed but the separator after it stays, and the next call skips
    // it; a blank after a comma stays part of the next address.
    EXPECT_EQ(list, ", b@x.org;c@x.org");
    EXPECT_EQ(SMail::nextAddress(list), " b@x.org");
    EXPECT_EQ(SMail::nextAddress(list), "c@x.org");
    // An exhausted list yields the empty string.
    EXPECT_EQ(SMail::nextAddress(list), "");
}

TEST(SmtpSpool, OneFilePerRecipientWithSenderAndRecipientFirst)
{
    setLogEcho(false);
    const fs::path dir = fs::path(::testing::TempDir()) / ("zv_spool_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "outbound");
    const fs::path att = dir / "a.txt";
    std::ofstream(att) << "attached";
    SMail m;
    // Spooling writes one file per recipient into the existing outbound folder under the spool
    // folder.
    m.setSpoolFolder(dir.string());
    m.setFrom("server@zorvane.test");
    m.setTo("a@zorvane.test;b@zorvane.test");
    m.setSubject("Help Request");
    m.setBody("body line");
    // isNotSpooled stays true until a spool succeeds.
    EXPECT_TRUE(m.isNotSpooled());
    EXPECT_EQ(m.spool(), 0);
    EXPECT_FALSE(m.isNotSpooled());
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir / "outbound"))
        files.push_back(ReadFile(e.path()));
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    // Each file starts with the sender line and then the recipient line, and the message uses LF
    // line ends, not CRLF as on the wire.
    EXPECT_EQ(files[0].rfind("server@zorvane.test\na@zorvane.test\nDate: ", 0), 0u);
    EXPECT_NE(files[0].find("Subject: Help Request\n\nbody line\n"), std::string::npos);
    EXPECT_EQ(files[1].rfind("server@zorvane.test\nb@zorvane.test\n", 0), 0u);

    fs::remove_all(dir / "outbound");
    fs::create_directories(dir / "outbound");
    m.setTo("a@zorvane.test");
    m.addAttachment(att.c_str());
    EXPECT_EQ(m.spool(), 0);
    const std::string one = ReadFile(fs::directory_iterator(dir / "outbound")->path());
    // In a spool file the body is part 1 and attachments start at 2, unlike sending, where the
    // body is part 0.
    EXPECT_NE(one.find("Content-ID: <1>\nContent-type: text/plain"), std::string::npos);
    EXPECT_NE(one.find("Content-ID: <2>\nContent-type: application/applesingle;\n\tname=\"a.txt\""), std::string::npos);
    EXPECT_NE(one.find(base64Encode(std::string("attached"))), std::string::npos);

    // An attachment that cannot be read is left out of the spool file; the
    // file still goes out with the next one, numbered on from the body.
    fs::remove_all(dir / "outbound");
    fs::create_directories(dir / "outbound");
    SMail gap;
    gap.setSpoolFolder(dir.string());
    gap.setFrom("server@zorvane.test");
    gap.setTo("a@zorvane.test");
    gap.setBody("body line");
    gap.addAttachment((dir / "missing.csv").c_str());
    gap.addAttachment(att.c_str());
    // Unlike send, spool skips an unreadable attachment and still succeeds.
    EXPECT_EQ(gap.spool(), 0);
    const std::string kept = ReadFile(fs::directory_iterator(dir / "outbound")->path());
    EXPECT_EQ(kept.find("missing.csv"), std::string::npos);
    // The missing file uses up no number, so a.txt is still part 2 after body part 1.
    EXPECT_NE(kept.find("Content-ID: <2>\nContent-type: application/applesingle;\n\tname=\"a.txt\""), std::string::npos);
    EXPECT_NE(kept.find(base64Encode(std::string("attached"))), std::string::npos);

    SMail none;
    none.setSpoolFolder((dir / "missing").string());
    none.setFrom("server@zorvane.test");
    none.setTo("a@zorvane.test");
    // A spool folder that does not exist makes spool return -1.
    EXPECT_EQ(none.spool(), -1);
    fs::remove_all(dir);
}

} // namespace
