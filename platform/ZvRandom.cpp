#include "ZvRandom.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace zv {

void RandomBytes(void* buffer, std::size_t size)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    if (size == 0)
        return;
    // getrandom is missing only on very old kernels.
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (f && std::fread(p, 1, size, f) == size) {
        std::fclose(f);
        return;
    }
    std::abort();   // no random source at all: keys must not be guessable
}

std::uint32_t RandomUInt32()
{
    std::uint32_t v;
    RandomBytes(&v, sizeof v);
    return v;
}

std::uint32_t RandomBelow(std::uint32_t bound)
{
    // Rejection sampling keeps every value equally likely.
    const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    std::uint32_t v;
    do {
        v = RandomUInt32();
    } while (v >= limit);
    return v % bound;
}

} // namespace zv
