#pragma once
// Little-endian numbers in byte buffers: the set's headers, the sealed
// format, the executables' headers and the ciphers all store them so. Byte
// by byte, so any offset will do and the host's order plays no part; the
// compilers turn each into one load or store. C headers only: the stubs
// use them.

#include <stddef.h>
#include <stdint.h>

namespace farrowdeck::le {

// The unsigned number of `width` (0 to 8) bytes at `bytes`.
inline uint64_t load(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The low `width` (0 to 8) bytes of `value` at `out`.
inline void store(uint8_t* out, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t load32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

inline uint64_t load64(const uint8_t* bytes)
{
    return load(bytes, 8);
}

inline void store32(uint8_t* out, uint32_t value)
{
    store(out, value, 4);
}

inline void store64(uint8_t* out, uint64_t value)
{
    store(out, value, 8);
}

}  // namespace farrowdeck::le
