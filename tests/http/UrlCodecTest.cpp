/*
 * Compares the two URL encoders, each with its own safe set and hex case, and the one decoder on
 * fixed tables. A final test round-trips every nonzero byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "UrlCodec.h"

namespace {

struct CodecCase {
    std::string input;
    std::string encoded;        // UrlEncode
    std::string encodedString;  // UrlEncodeString
};

TEST(UrlCodec, EncodersKeepTheirOwnSafeSetsAndHexCase)
{
    const CodecCase cases[] = {
        {"", "", ""},
        {"Team 1/2", "Team+1%2f2", "Team%201%2F2"},
        {"a b*~", "a+b*%7e", "a%20b%2A~"},
        {"\xE9", "%e9", "%E9"},
        {"-_.", "-_.", "-_."},
        {"O'Brien&Co=1+2", "O%27Brien%26Co%3d1%2b2", "O%27Brien%26Co%3D1%2B2"},
        {"%", "%25", "%25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.input), c.encoded) << c.input;
        EXPECT_EQ(UrlEncodeString(c.input), c.encodedString) << c.input;
    }
}

TEST(UrlCodec, UrlEncodeStopsAtZeroByte)
{
    // Only UrlEncode stops at a zero byte; UrlEncodeString encodes it as "%00".
    EXPECT_EQ(UrlEncode(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(UrlEncodeString(std::string("a\0b", 3)), "a%00b");
}

TEST(UrlCodec, DecodeTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a+b%2Fc", "a b/c"},
        {"100%", "100"},
        {"%4", "4"},
        {"%", ""},
        {"%41%62", "Ab"},
        {"%e9", "\xE9"},
        {"%zz1", "%zz1"},
        {"%%41", "%A"},
        {"%00x", std::string("\0x", 2)},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(UrlDecode(in), out) << in;
}

TEST(UrlCodec, EveryByteSurvivesARoundTrip)
{
    std::string all;
    // The loop starts at 1 because UrlEncode would stop at a zero byte.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
    EXPECT_EQ(UrlDecode(UrlEncodeString(all)), all);
}

} // namespace
