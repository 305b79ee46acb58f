// Random bytes and numbers from the kernel's random source (getrandom).
// Used for nonces, session keys, challenges and random digits; the C
// library's rand() is process-wide and predictable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// Fills the buffer; never fails (falls back to /dev/urandom, then aborts).
void RandomBytes(void* buffer, std::size_t size);
std::uint32_t RandomUInt32();
// Uniform in [0, bound); bound must be > 0.
std::uint32_t RandomBelow(std::uint32_t bound);

} // namespace zv
