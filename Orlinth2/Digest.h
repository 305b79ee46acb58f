// MD5 (RFC 1321), SHA-1 (FIPS 180-1), base64 (RFC 4648) and random digits.
// Texts are byte strings: the digests see exactly their bytes.  No shared
// state: safe on any thread.
#pragma once

#include <cstdint>
#include <string>

struct Md5Context {
    std::uint32_t state[4];
    std::uint32_t count[2];     // bit count, low word first
    unsigned char buffer[64];
};

void md5Init(Md5Context* context);
void md5Update(Md5Context* context, const unsigned char* input, unsigned int length);
void md5Final(unsigned char digest[16], Md5Context* context);
std::string md5Hex(std::string text);   // 32 lower-case hex characters

struct Sha1Context {
    std::uint32_t state[5];
    std::uint32_t count[2];     // bit count, low word first
    unsigned char buffer[64];
    bool littleEndian;
    bool finished;
    unsigned char digest[20];
};

void sha1Init(Sha1Context* context);
Sha1Context* newSha1();                       // release with delete
Sha1Context* newSha1FromText(const char* text);
void sha1Update(Sha1Context* context, int length, const unsigned char* data);
void sha1AddBytes(Sha1Context* context, const unsigned char* data, int length);
void sha1Final(unsigned char digest[20], Sha1Context* context);
std::string sha1Hex(Sha1Context* context);    // 40 lower-case hex characters
std::string sha1Base64(Sha1Context* context); // 28 characters ending in "="
int sha1SelfTest();

std::string base64Encode(const unsigned char* bytes, int count);
std::string base64Encode(const std::string& bytes);
std::string base64Decode(const std::string& text);
bool isBase64Char(unsigned char c);

// Sixteen random numbers in 0..32767 from the system's random source, each
// printed with "%d", joined: 16 to 80 digits.
std::string randomDigits();
