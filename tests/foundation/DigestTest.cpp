/*
 * Checks the MD5, SHA-1 and Base64 routines against standard test vectors, against OpenSSL when
 * ZV_HAVE_OPENSSL is defined, and against themselves when the input is fed in pieces. SHA-1 work
 * goes through a Sha1Context from newSha1 or newSha1FromText, owned here by unique_ptr. It is fed
 * with sha1AddBytes or sha1Update and then read with sha1Hex, sha1Base64 or sha1Final. The last
 * test checks that randomDigits joins sixteen numbers into a digit text that does not repeat.
 */
#include "Digest.h"
#include "FoundationHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#ifdef ZV_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

#ifdef ZV_HAVE_OPENSSL
// OpenSSL's one-shot digest through the EVP interface.
void opensslDigest(const EVP_MD* md, const unsigned char* data, std::size_t n, unsigned char* out)
{
    // EVP_Digest also reports the digest length in len, which callers ignore since they size out
    // for the algorithm they pass.
    unsigned int len = 0;
    EVP_Digest(data, n, out, &len, md, nullptr);
}
#endif

std::string sha1HexOf(const std::string& bytes)
{
    std::unique_ptr<Sha1Context> ctx(newSha1());
    // sha1AddBytes takes the data before its length, whereas sha1Update takes the length first.
    sha1AddBytes(ctx.get(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return sha1Hex(ctx.get());
}

TEST(DigestTest, Md5MatchesTheRfc1321Suite)
{
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(c.text), c.hex) << '"' << c.text << '"';
}

// The string is built with an explicit length, so the zero byte and "cd" are hashed; equality with
// "ab" would mean hashing stopped at the zero.
TEST(DigestTest, Md5DigestsEveryByteIncludingEmbeddedZeros)
{
    const std::string withZero("ab\0cd", 5);
    EXPECT_NE(md5Hex(withZero), md5Hex("ab"));
#ifdef ZV_HAVE_OPENSSL
    unsigned char d[16];
    opensslDigest(EVP_md5(), reinterpret_cast<const unsigned char*>(withZero.data()), withZero.size(), d);
    char hex[33];
    // Each snprintf writes two hex digits and a closing zero, so 16 bytes need 33 characters.
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    EXPECT_EQ(md5Hex(withZero), hex);
#endif
}

TEST(DigestTest, Sha1MatchesTheFips180Vectors)
{
    EXPECT_EQ(sha1HexOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    std::unique_ptr<Sha1Context> ctx(newSha1());
    const std::string thousand(1000, 'a');
    // A thousand updates of 1000 letters make the million-letter vector.
    for (int i = 0; i < 1000; ++i)
        sha1Update(ctx.get(), 1000, reinterpret_cast<const unsigned char*>(thousand.data()));
    EXPECT_EQ(sha1Hex(ctx.get()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(sha1HexOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Once a digest has been read, the context keeps it: reading again gives the same text, and a
// later update leaves it unchanged.
TEST(DigestTest, Sha1Base64OfAbcAndRepeatedFinish)
{
    std::unique_ptr<Sha1Context> ctx(newSha1FromText("abc"));
    EXPECT_EQ(sha1Base64(ctx.get()), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(sha1Base64(ctx.get()), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    // An update after the finish changes nothing the digest functions return.
    sha1Update(ctx.get(), 3, reinterpret_cast<const unsigned char*>("xyz"));
    EXPECT_EQ(sha1Base64(ctx.get()), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(sha1Hex(ctx.get()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The self test prints each of the three SHA-1 digests as lower-case hex in groups of eight
// digits, then the expected value in upper case, and here returns 0.
TEST(DigestTest, SelfTestPrintsTheThreeDigestsAndTheirReferences)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(sha1SelfTest(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              " a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d\n"
              " A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D <= correct\n"
              " 84983e44 1c3bd26e baae4aa1 f95129e5 e54670f1\n"
              " 84983E44 1C3BD26E BAAE4AA1 F95129E5 E54670F1 <= correct\n"
              " 34aa973c d4c4daa4 f61eeb2b dbad2731 6534016f\n"
              " 34AA973C D4C4DAA4 F61EEB2B DBAD2731 6534016F <= correct\n");
}

TEST(DigestTest, Base64MatchesTheRfc4648Vectors)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"Man", "TWFu"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(std::string(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(base64Decode(c.encoded), c.plain) << c.encoded;
    }
}

// Decoding ends at the first character outside the alphabet, "=" and blanks included, so only the
// text before it counts.
TEST(DigestTest, Base64DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    struct Case {
        const char* encoded;
        const char* plain;
    } cases[] = {
        {"TWFu\nTWFu", "Man"},      // wrapped text decodes only its first line
        {"TWFu TWFu", "Man"},
        {"Zm9v=Zm9v", "foo"},
        {"Zm9vYg", "foob"},         // a last group of two characters gives one byte
        {"Zm9vYmE", "fooba"},       // of three, two bytes
        {"Zm9vY", "foo"},           // a lone character gives nothing
        {"\xc3\xa9QUJD", ""},       // bytes above 127 are no letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64Decode(c.encoded), c.plain) << c.encoded;
    EXPECT_TRUE(isBase64Char('+'));
    EXPECT_TRUE(isBase64Char('/'));
    EXPECT_FALSE(isBase64Char('='));
    EXPECT_FALSE(isBase64Char('-'));
    EXPECT_FALSE(isBase64Char(0xE9));
}

TEST(DigestTest, PiecewiseUpdatesGiveTheSameDigestAsOneUpdate)
{
    // A fixed seed keeps the data and the piece sizes the same on every run.
    std::mt19937 rng(7);
    std::string data(5000, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    const std::string whole = md5Hex(data);
    const std::string wholeSha = sha1HexOf(data);
    for (int round = 0; round < 50; ++round) {
        Md5Context md5;
        md5Init(&md5);
        std::unique_ptr<Sha1Context> sha(newSha1());
        std::size_t at = 0;
        while (at < data.size()) {
            // Pieces of 0 to 129 bytes, empty updates included, split the 64-byte blocks at many
            // offsets. The generator carries on between rounds, so each round splits the data
            // differently.
            const std::size_t n = std::min<std::size_t>(rng() % 130, data.size() - at);
            md5Update(&md5, reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<unsigned>(n));
            sha1AddBytes(sha.get(), reinterpret_cast<const unsigned char*>(data.data() + at), static_cast<int>(n));
            at += n;
        }
        unsigned char d[16];
        md5Final(d, &md5);
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        EXPECT_EQ(hex, whole);
        EXPECT_EQ(sha1Hex(sha.get()), wholeSha);
    }
}

#ifdef ZV_HAVE_OPENSSL
TEST(DigestTest, AgreesWithOpenSslOnRandomInputsOfManyLengths)
{
    std::mt19937 rng(12345);
    std::vector<std::size_t> lengths;
    // Every length up to 300 covers each remainder modulo 3 for Base64 and each offset within the
    // first blocks. The larger lengths sit on either side of block and power-of-two boundaries.
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 513u, 1000u, 4095u, 4096u, 65537u, 1000003u})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        std::string data(n, '\0');
        for (char& c : data)
            c = static_cast<char>(rng());
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

        unsigned char md[16];
        opensslDigest(EVP_md5(), bytes, n, md);
        char mdHex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(mdHex + 2 * i, 3, "%02x", md[i]);
        ASSERT_EQ(md5Hex(data), mdHex) << "length " << n;

        unsigned char sd[20];
        opensslDigest(EVP_sha1(), bytes, n, sd);
        std::unique_ptr<Sha1Context> ctx(newSha1());
        sha1AddBytes(ctx.get(), bytes, static_cast<int>(n));
        unsigned char ours[20];
        sha1Final(ours, ctx.get());
        ASSERT_EQ(0, std::memcmp(ours, sd, 20)) << "length " << n;

        // EVP_EncodeBlock writes four characters per three bytes, rounded up, plus a closing zero,
        // and returns the length without that zero, which the resize keeps.
        std::string b64((n + 2) / 3 * 4 + 1, '\0');
        const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), bytes, static_cast<int>(n));
        b64.resize(static_cast<std::size_t>(len));
        ASSERT_EQ(base64Encode(bytes, static_cast<int>(n)), b64) << "length " << n;
        ASSERT_EQ(base64Decode(b64), data) << "length " << n;
    }
}
#endif

TEST(DigestTest, RandomDigitsAreSixteenNumbersFromTheSystemSource)
{
    std::set<std::string> seen;
    std::size_t shortest = 1000, longest = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string d = randomDigits();
        // A text of sixteen numbers, each at most five digits, lies between 16 and 80 digits.
        ASSERT_EQ(d.find_first_not_of("0123456789"), std::string::npos) << d;
        ASSERT_GE(d.size(), 16u);
        ASSERT_LE(d.size(), 80u);
        shortest = std::min(shortest, d.size());
        longest = std::max(longest, d.size());
        seen.insert(d);
    }
    // 2000 calls must give 2000 different texts.
    EXPECT_EQ(seen.size(), 2000u);
    // Numbers of 0..32767 have at most five digits, and about 70% of them
    // have five: texts average about 75 digits.  Numbers from a wider range
    // would break the 80 limit above; a narrower range would keep texts short.
    EXPECT_GE(longest, 77u);
    EXPECT_LE(shortest, 74u);
    // Seeding the C library's generator does not make them repeat.
    std::srand(1);
    const std::string a = randomDigits();
    std::srand(1);
    EXPECT_NE(randomDigits(), a);
}

} // namespace
