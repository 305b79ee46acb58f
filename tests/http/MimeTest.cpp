/*
 * Tests the MIME helpers on real files in a temporary directory: base64 file encoding and its line
 * layout, splitting a mail into one output file per named part, reducing part names to one file
 * name, and reading transfer-encoding headers. The fixture makes a fresh directory with an out
 * subdirectory before each test and deletes it afterwards, so files written under the same names
 * never carry over between tests. Each decoding test checks both the list of names deMimeFile
 * returns and the bytes of the files it wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Digest.h"
#include "HttpTestClient.h"
#include "LogFile.h"
#include "Mime.h"

namespace fs = std::filesystem;

namespace {

using httptest::ReadFile;

class MimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLogEcho(false);
        // The process id keeps parallel runs of the test binary apart, and remove_all first clears
        // anything left by an earlier run that stopped before TearDown.
        dir_ = fs::path(::testing::TempDir()) / ("zv_mime_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The unnamed ofstream is closed at the end of its statement, so the bytes are on disk before
    // the path is returned.
    fs::path write(const std::string& name, const std::string& bytes)
    {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

TEST_F(MimeTest, Base64FileLinesOf76)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lineLengths;
    };
    // Base64 turns every 3 bytes into 4 characters, so 57 bytes fill one 76-character line
    // exactly, 58 bytes put the last byte on a second line of 4 padded characters, and 0 bytes
    // still give one empty line, meaning the file is a lone newline.
    const Case cases[] = {{0, {0}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
    // A fixed seed makes the random input the same on every run.
    std::mt19937 rng(3);
    for (const auto& c : cases) {
        std::string bytes(c.size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng());
        const fs::path src = write("src.bin", bytes);
        const fs::path dst = dir_ / "dst.txt";
        ASSERT_EQ(base64EncodeFile(src.string(), dst.string()), 0);
        const std::string text = ReadFile(dst);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::size_t> lengths;
        std::string joined;
        std::istringstream lines(text);
        // getline drops each newline, so the joined lines must equal the in-memory encoding
        // exactly.
        for (std::string line; std::getline(lines, line);) {
            lengths.push_back(line.size());
            joined += line;
        }
        EXPECT_EQ(lengths, c.lineLengths) << c.size;
        EXPECT_EQ(joined, base64Encode(bytes)) << c.size;
    }
    // A source that cannot be opened makes base64EncodeFile return -1.
    EXPECT_EQ(base64EncodeFile((dir_ / "missing").string(), (dir_ / "x").string()), -1);
}

TEST_F(MimeTest, MultipartMessageGivesOneFilePerNamedPart)
{
    // Because 7 and 256 share no factor, the first 256 values of i * 7 cover every byte value, NUL
    // and high bytes included.
    std::string binary;
    for (int i = 0; i < 300; ++i)
        binary += static_cast<char>(i * 7);
    std::string encoded;
    const std::string b64 = base64Encode(binary);
    for (std::size_t i = 0; i < b64.size(); i += 76)
        encoded += b64.substr(i, 76) + "\r\n";
    // The message has a header folded with a tab that carries the boundary, a preamble and
    // epilogue to skip, name= and folded filename= parameters, an upper-case encoding name, and a
    // part name that climbs out with ../.
    const std::string msg =
        "From: Ann Quizmaster <ann@zorvane.test>\r\n"
        "Subject: results\r\n"
        "Content-Type: multipart/mixed;\r\n"
        "\tboundary=\"XYZ\"\r\n"
        "\r\n"
        "preamble\r\n"
        "--XYZ\r\n"
        "Content-Type: text/plain; name=\"notes.txt\"\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n"
        "plain line\r\n"
        "--XYZ\r\n"
        "Content-Type: text/plain;\r\n"
        "\tfilename=\"cafe.txt\"\r\n"
        "Content-Transfer-Encoding: QUOTED-PRINTABLE\r\n"
        "\r\n"
        "caf=E9 soft=\r\n"
        "break a=3Db =zz\r\n"
        "--XYZ\r\n"
        "Content-Type: application/octet-stream; name=\"../../evil.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n" +
        encoded +
        "--XYZ--\r\n"
        "epilogue\r\n";
    const fs::path path = write("message.eml", msg);
    std::string sender;
    const std::vector<std::string> files = deMimeFile(path.string(), sender, (dir_ / "out").string());
    // The sender is the rest of the From line after the colon, leading blank included.
    EXPECT_EQ(sender, " Ann Quizmaster <ann@zorvane.test>");
    const std::vector<std::string> expected = {"notes.txt", "cafe.txt", "evil.bin"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(ReadFile(dir_ / "out" / "notes.txt"), "plain line\r\n");
    // Tracing the part: =E9 becomes byte 0xE9, the = at the end of a line joins soft and break,
    // =3D becomes =, and =zz is not hex, so it stays as written.
    EXPECT_EQ(ReadFile(dir_ / "out" / "cafe.txt"), "caf\xE9 softbreak a=b =zz\r\n");
    EXPECT_EQ(ReadFile(dir_ / "out" / "evil.bin"), binary);
    EXPECT_FALSE(fs::exists(dir_ / "evil.bin"));
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "evil.bin"));
}

TEST_F(MimeTest, NestedMultipartAndMessagesWithoutBoundary)
{
    // Lines end in LF alone, and the inner multipart sits inside a part of the outer one; named
    // parts from both levels must come back in message order.
    const std::string nested =
        "Content-Type: multipart/mixed; boundary=\"outer\"\n"
        "\n"
        "--outer\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\n"
        "\n"
        "--inner\n"
        "Content-Type: text/plain; name=\"a.txt\"\n"
        "Content-Transfer-Encoding: 7bit\n"
        "\n"
        "A\n"
        "--inner--\n"
        "--outer\n"
        "Content-Type: text/plain; name=\"b.txt\"\n"
        "Content-Transfer-Encoding: 7bit\n"
        "\n"
        "B\n"
        "--outer--\n";
    std::string sender;
    const auto files = deMimeFile(write("nested.eml", nested).string(), sender, (dir_ / "out").string());
    EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(ReadFile(dir_ / "out" / "a.txt"), "A\n");
    EXPECT_EQ(ReadFile(dir_ / "out" / "b.txt"), "B\n");

    // A message with no multipart boundary gives no files even though it names one, and so does a
    // file that does not exist.
    const std::string plain = "From: x\nContent-Type: text/plain; name=\"p.txt\"\nContent-Transfer-Encoding: 7bit\n\nhello\n";
    EXPECT_TRUE(deMimeFile(write("plain.eml", plain).string(), sender, (dir_ / "out").string()).empty());
    EXPECT_TRUE(deMimeFile((dir_ / "missing.eml").string(), sender, (dir_ / "out").string()).empty());
}

TEST(MimeNames, PartNamesReducedToOneSafeComponent)
{
    // Folders are cut at both / and \, names that are only dots or end in a slash become empty, CR
    // and LF are dropped, and a 200-character name is cut to 127.
    const std::pair<std::string, std::string> cases[] = {
        {"report.csv", "report.csv"}, {"../../etc/passwd", "passwd"}, {"C:\\x\\y.txt", "y.txt"},
        {"..", ""},                   {".", ""},                      {"", ""},
        {"dir/", ""},                 {"a\r\nb.txt", "ab.txt"},       {std::string(200, 'n'), std::string(127, 'n')},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeMimeFileName(in), out) << in;
}

TEST(MimeEncodings, TransferEncodingNames)
{
    // Names match in any letter case and with a trailing CR LF; 8bit is not recognised, so enc
    // stays kMimeNone.
    const std::pair<const char*, int> cases[] = {
        {"Content-Transfer-Encoding: quoted-printable\r\n", kMimeQuotedPrintable},
        {"Content-Transfer-Encoding: QUOTED-PRINTABLE", kMimeQuotedPrintable},
        {"Content-Transfer-Encoding: 7bit", kMimeSevenBit},
        {"Content-Transfer-Encoding: Base64", kMimeBase64},
        {"Content-Transfer-Encoding: 8bit", kMimeNone},
    };
    for (const auto& [line, expected] : cases) {
        int enc = kMimeNone;
        parseTransferEncoding(line, enc);
        EXPECT_EQ(enc, expected) << line;
    }
    // Hex digits are read in either case, so E and 9 give 0xE9 and 3 and d give 0x3D.
    EXPECT_EQ(quotedPrintableHexValue('E', '9'), 0xE9);
    EXPECT_EQ(quotedPrintableHexValue('3', 'd'), 0x3D);
}

} // namespace
