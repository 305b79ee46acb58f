// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) written from the standards, base64
// with the RFC 4648 alphabet, and random digits from the kernel's source.
#include "Digest.h"

#include "ZvRandom.h"

#include <cstdio>
#include <cstring>

// ---- MD5 -------------------------------------------------------------------

namespace {

// Rotates left by n bits; callers pass n from 1 to 30 only, since n of 0 would shift right by 32,
// which C++ leaves undefined for a 32-bit value.
inline std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Per-step additive constants of the standard, indexed by step 0 to 63 inside ZV_MD5_STEP.
const std::uint32_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Left-rotation counts per step: each round of sixteen steps repeats its own four counts.
const int kMd5S[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// Folds one 64-byte block into the four-word state. The block is read as sixteen little-endian
// words, so block bytes 0 to 3 become x[0] with byte 0 lowest; the rounds permute a, b, c and d,
// and adding them back into state chains one block to the next.
void md5Transform(std::uint32_t state[4], const unsigned char block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<std::uint32_t>(block[i * 4]) | (static_cast<std::uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<std::uint32_t>(block[i * 4 + 2]) << 16) |
               (static_cast<std::uint32_t>(block[i * 4 + 3]) << 24);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Four rounds of sixteen steps; each round in its own loop so the
    // compiler can unroll it without a branch per step.
#define ZV_MD5_STEP(F, G)                                        \
    {                                                            \
        const std::uint32_t f = (F);                             \
        const std::uint32_t t = d;                               \
        d = c;                                                   \
        c = b;                                                   \
        b = b + rotl(a + f + kMd5T[i] + x[(G)], kMd5S[i]);       \
        a = t;                                                   \
    }
    // G picks the message word per step: round one takes words in order, round two steps by 5 from
    // 1, round three by 3 from 5, round four by 7 from 0, all modulo 16; for step 16, (5*16+1)&15
    // is 1, and for step 17 it is 6.
    for (int i = 0; i < 16; ++i)
        ZV_MD5_STEP(d ^ (b & (c ^ d)), i)
    for (int i = 16; i < 32; ++i)
        ZV_MD5_STEP(c ^ (d & (b ^ c)), (5 * i + 1) & 15)
    for (int i = 32; i < 48; ++i)
        ZV_MD5_STEP(b ^ c ^ d, (3 * i + 5) & 15)
    for (int i = 48; i < 64; ++i)
        ZV_MD5_STEP(c ^ (b | ~d), (7 * i) & 15)
#undef ZV_MD5_STEP
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

const char kHex[] = "0123456789abcdef";

// Two lower-case hex characters per byte, high nibble first: byte 0xA5 gives a5.
std::string hexOf(const unsigned char* bytes, int n)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
    return out;
}

} // namespace

// Must run before the first md5Update and again after md5Final, which zeroes the whole context
// including these starting words.
void md5Init(Md5Context* context)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

void md5Update(Md5Context* context, const unsigned char* input, unsigned int length)
{
    // index is the number of bytes already waiting in buffer, from the byte count modulo 64.
    unsigned int index = (context->count[0] >> 3) & 0x3F;
    // The bit count is a 64-bit value split over two words: the low word gains length times 8, a
    // wrap below bitsLow carries one into the high word, and the high word also gains the three
    // top bits that the shift by 3 dropped.
    const std::uint32_t bitsLow = static_cast<std::uint32_t>(length) << 3;
    if ((context->count[0] += bitsLow) < bitsLow)
        context->count[1]++;
    context->count[1] += static_cast<std::uint32_t>(length) >> 29;

    const unsigned int partLen = 64 - index;
    unsigned int i = 0;
    // Example: with 10 bytes buffered and 100 arriving, partLen is 54; those 54 complete the
    // buffer, which is transformed, the loop finds no further whole block since 54+63 is not below
    // 100, and the last 46 bytes go to the start of buffer.
    if (length >= partLen) {
        std::memcpy(&context->buffer[index], input, partLen);
        md5Transform(context->state, context->buffer);
        for (i = partLen; i + 63 < length; i += 64)
            md5Transform(context->state, &input[i]);
        index = 0;
    }
    if (length > i)
        std::memcpy(&context->buffer[index], &input[i], length - i);
}

void md5Final(unsigned char digest[16], Md5Context* context)
{
    // The length is captured before padding, since the padding passes through md5Update and raises
    // the count.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(context->count[0] >> (8 * i));
        bits[i + 4] = static_cast<unsigned char>(context->count[1] >> (8 * i));
    }
    static const unsigned char padding[64] = {0x80};
    const unsigned int index = (context->count[0] >> 3) & 0x3f;
    // Padding brings the buffered count to 56 so the 8 length bytes end a block: with 10 bytes
    // buffered, 46 pad bytes are added; with 60 buffered, 60 are added, reaching 120, which is 56
    // past a full block. The first pad byte is 0x80, the rest zero.
    const unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
    md5Update(context, padding, padLen);
    md5Update(context, bits, 8);
    // Digest bytes come from each state word, low byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<unsigned char>(context->state[i] >> (8 * j));
    // Wipes state and buffer; the context cannot be used again without md5Init.
    std::memset(context, 0, sizeof *context);
}

std::string md5Hex(std::string text)
{
    Md5Context ctx;
    md5Init(&ctx);
    // Fed in pieces so that texts beyond 4 GB are digested whole too.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t left = text.size();
    while (left > 0) {
        // Each chunk is at most 2^30 bytes, which fits the unsigned int length; its bit count of
        // 2^33 wraps the low-word increment to zero, and the length>>29 term in md5Update adds the
        // 2 to the high word.
        const unsigned int chunk = left > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(left);
        md5Update(&ctx, p, chunk);
        p += chunk;
        left -= chunk;
    }
    unsigned char digest[16];
    md5Final(digest, &ctx);
    return hexOf(digest, 16);
}

// ---- SHA-1 -----------------------------------------------------------------

namespace {

// Folds one 64-byte block into the five-word state; unlike MD5, the block is read as big-endian
// words, byte 0 highest.
void sha1Transform(std::uint32_t state[5], const unsigned char block[64])
{
    // The message schedule lives in a ring of sixteen words, expanded as the
    // steps need it.
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = (static_cast<std::uint32_t>(block[i * 4]) << 24) | (static_cast<std::uint32_t>(block[i * 4 + 1]) << 16) |
               (static_cast<std::uint32_t>(block[i * 4 + 2]) << 8) | static_cast<std::uint32_t>(block[i * 4 + 3]);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
// From step 16 on, word i is the one-bit rotation of words i-3, i-8, i-14 and i-16, found in the
// ring at (i+13), (i+8), (i+2) and i modulo 16; the result overwrites slot i modulo 16, the word
// for i-16, which no later step needs.
#define ZV_SHA1_W(i) \
    (i < 16 ? w[i] : (w[(i) & 15] = rotl(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1)))
#define ZV_SHA1_STEP(F, K)                                                  \
    {                                                                       \
        const std::uint32_t t = rotl(a, 5) + (F) + e + (K) + ZV_SHA1_W(i);  \
        e = d;                                                              \
        d = c;                                                              \
        c = rotl(b, 30);                                                    \
        b = a;                                                              \
        a = t;                                                              \
    }
#pragma GCC unroll 20
    // Four rounds of twenty steps, each with its own mixing function and constant; the third
    // round's function takes the bitwise majority of b, c and d.
    for (int i = 0; i < 20; ++i)
        ZV_SHA1_STEP(d ^ (b & (c ^ d)), 0x5A827999u)
#pragma GCC unroll 20
    for (int i = 20; i < 40; ++i)
        ZV_SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u)
#pragma GCC unroll 20
    for (int i = 40; i < 60; ++i)
        ZV_SHA1_STEP((b & c) | (d & (b | c)), 0x8F1BBCDCu)
#pragma GCC unroll 20
    for (int i = 60; i < 80; ++i)
        ZV_SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u)
#undef ZV_SHA1_STEP
#undef ZV_SHA1_W
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

// Resets a context for a fresh message, also clearing finished and the cached digest, so a
// finalized context can be reused after this call.
void sha1Init(Sha1Context* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
    context->state[4] = 0xC3D2E1F0;
    context->count[0] = context->count[1] = 0;
    const std::uint16_t probe = 1;
    // littleEndian records the host byte order from the first byte of a stored 1.
    context->littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    context->finished = false;
    std::memset(context->digest, 0, sizeof context->digest);
}

// Heap context ready for sha1AddBytes.
Sha1Context* newSha1()
{
    auto* c = new Sha1Context;
    sha1Init(c);
    return c;
}

// A null text yields a context holding the empty message; otherwise the bytes up to the
// terminating zero are added, so a text is cut at its first zero byte.
Sha1Context* newSha1FromText(const char* text)
{
    Sha1Context* c = newSha1();
    if (text)
        sha1AddBytes(c, reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    return c;
}

void sha1AddBytes(Sha1Context* context, const unsigned char* data, int length)
{
    // Calls after sha1Final, and lengths of zero or less, are ignored, so a finished digest cannot
    // change.
    if (context->finished || length <= 0)
        return;
    unsigned int index = (context->count[0] >> 3) & 63;
    // Same 64-bit bit count with carry as in md5Update.
    const std::uint32_t bitsLow = static_cast<std::uint32_t>(length) << 3;
    if ((context->count[0] += bitsLow) < bitsLow)
        context->count[1]++;
    context->count[1] += static_cast<std::uint32_t>(length) >> 29;
    const unsigned int len = static_cast<unsigned int>(length);
    unsigned int i = 0;
    // Example: with 60 bytes buffered and 10 arriving, i becomes 4; those 4 complete and transform
    // the buffer, no whole block follows, and the other 6 bytes start the new buffer.
    if (index + len >= 64) {
        i = 64 - index;
        std::memcpy(&context->buffer[index], data, i);
        sha1Transform(context->state, context->buffer);
        for (; i + 63 < len; i += 64)
            sha1Transform(context->state, &data[i]);
        index = 0;
    }
    std::memcpy(&context->buffer[index], &data[i], len - i);
}

void sha1Update(Sha1Context* context, int length, const unsigned char* data)
{
    // Same as sha1AddBytes with the length passed first.
    sha1AddBytes(context, data, length);
}

// Only the first call pads and computes; the digest is cached in the context, so later calls, and
// the hex and base64 helpers, copy the same 20 bytes.
void sha1Final(unsigned char digest[20], Sha1Context* context)
{
    if (!context->finished) {
        unsigned char bits[8];
        for (int i = 0; i < 4; ++i) {
            // The bit count is written big-endian, high word first, the opposite of MD5's order.
            bits[i] = static_cast<unsigned char>(context->count[1] >> (24 - 8 * i));
            bits[i + 4] = static_cast<unsigned char>(context->count[0] >> (24 - 8 * i));
        }
        static const unsigned char pad80 = 0x80;
        static const unsigned char zero = 0;
        sha1AddBytes(context, &pad80, 1);
        // Zero bytes go in one at a time until 56 bytes are buffered, so the 8 length bytes end a
        // block; for the empty message the 0x80 sits at byte 0, 55 zeros follow, and exactly one
        // block is transformed.
        while (((context->count[0] >> 3) & 63) != 56)
            sha1AddBytes(context, &zero, 1);
        sha1AddBytes(context, bits, 8);
        // Each state word gives its bytes high byte first.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j)
                context->digest[i * 4 + j] = static_cast<unsigned char>(context->state[i] >> (24 - 8 * j));
        context->finished = true;
    }
    std::memcpy(digest, context->digest, 20);
}

std::string sha1Hex(Sha1Context* context)
{
    unsigned char d[20];
    // Finalizes the context if that has not happened yet.
    sha1Final(d, context);
    return hexOf(d, 20);
}

std::string sha1Base64(Sha1Context* context)
{
    unsigned char d[20];
    // 20 digest bytes are six groups of three plus two, so the text is 24 characters plus a final
    // group of four with one '='.
    sha1Final(d, context);
    return base64Encode(d, 20);
}

// Hashes three fixed messages and prints each computed digest in four-byte groups above the
// expected text for comparison by eye; it compares nothing itself and returns 0 in every case.
int sha1SelfTest()
{
    struct Case {
        const char* expected;
        int kind;
    } cases[] = {
        {"A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D", 0},
        {"84983E44 1C3BD26E BAAE4AA1 F95129E5 E54670F1", 1},
        {"34AA973C D4C4DAA4 F61EEB2B DBAD2731 6534016F", 2},
    };
    for (const auto& c : cases) {
        Sha1Context ctx;
        sha1Init(&ctx);
        if (c.kind == 0) {
            sha1AddBytes(&ctx, reinterpret_cast<const unsigned char*>("abc"), 3);
        } else if (c.kind == 1) {
            const char* t = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
            sha1AddBytes(&ctx, reinterpret_cast<const unsigned char*>(t), static_cast<int>(std::strlen(t)));
        } else {
            // Case 2 feeds a million 'a' bytes as 1000 calls of 1000 bytes; since 1000 is not a
            // multiple of 64, most calls start with a partly filled buffer.
            unsigned char a[1000];
            std::memset(a, 'a', sizeof a);
            for (int i = 0; i < 1000; ++i)
                sha1AddBytes(&ctx, a, 1000);
        }
        unsigned char d[20];
        sha1Final(d, &ctx);
        for (int i = 0; i < 20; ++i) {
            if (i % 4 == 0)
                std::printf(" ");
            std::printf("%02x", d[i]);
        }
        std::printf("\n");
        std::printf(" %s <= correct\n", c.expected);
    }
    return 0;
}

// ---- base64 ----------------------------------------------------------------

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps an alphabet byte to its 6-bit value in kB64 order; '=' and every other byte give -1.
int b64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

bool isBase64Char(unsigned char c)
{
    // Letters and digits of the C locale only: bytes above 127 are not.
    return b64Value(c) >= 0;
}

std::string base64Encode(const unsigned char* bytes, int count)
{
    std::string out;
    // Null bytes or a count of zero or less give an empty string.
    if (!bytes || count <= 0)
        return out;
    out.reserve(static_cast<std::size_t>((count + 2) / 3) * 4);
    int i = 0;
    // Each three bytes form a 24-bit value cut into four 6-bit indices, high first.
    for (; i + 2 < count; i += 3) {
        const std::uint32_t v = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back(kB64[v & 63]);
    }
    // A tail of one byte gives two characters and two '='; a tail of two gives three characters
    // and one '='. Example: Ma gives v 0x4D6100, indices 19, 22 and 4, so TWE=.
    if (count - i == 1) {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out += "==";
    } else if (count - i == 2) {
        const std::uint32_t v = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                                (static_cast<std::uint32_t>(bytes[i + 1]) << 8);
        out.push_back(kB64[(v >> 18) & 63]);
        out.push_back(kB64[(v >> 12) & 63]);
        out.push_back(kB64[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::string base64Encode(const std::string& bytes)
{
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    int group[4];
    int n = 0;
    // Decoding stops at the first '=' or any byte outside the alphabet, including spaces and line
    // breaks, so anything after it is ignored.
    for (unsigned char c : text) {
        if (c == '=' || !isBase64Char(c))
            break;
        group[n++] = b64Value(c);
        if (n == 4) {
            out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
            out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
            out.push_back(static_cast<char>(((group[2] & 3) << 6) | group[3]));
            n = 0;
        }
    }
    // A trailing group of 2 characters yields one byte and a group of 3 yields two; a lone
    // character yields nothing. Example: TWE= stops at '=' with n of 3, giving the bytes M and a.
    if (n >= 2)
        out.push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
    if (n >= 3)
        out.push_back(static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2)));
    return out;
}

// ---- random digits ---------------------------------------------------------

std::string randomDigits()
{
    std::string out;
    // buf holds any value below 32768, at most five digits plus the terminator.
    char buf[16];
    for (int i = 0; i < 16; ++i) {
        // Values are printed unpadded, so a draw of 7 adds one digit and 32767 adds five.
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(zv::RandomBelow(32768)));
        out += buf;
    }
    return out;
}
