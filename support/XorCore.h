#pragma once
// Raw keyed XOR over byte buffers. Shared with the stub, which is linked
// without libstdc++: C headers only, nothing that throws or allocates.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace farrowdeck::xorcore {

// Keys up to this length go through the word-at-a-time path.
inline constexpr size_t MaxPatternKey = 256;

// data[i] ^= stream[i] for n bytes, eight bytes at a time.
inline void xorBytes(uint8_t* data, const uint8_t* stream, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a;
        uint64_t b;
        memcpy(&a, data + i, 8);
        memcpy(&b, stream + i, 8);
        a ^= b;
        memcpy(data + i, &a, 8);
    }
    for (; i < n; ++i)
        data[i] ^= stream[i];
}

// data[i] ^= key[i mod keyLength], the keystream starting at key[0].
// Works through a pattern of whole key periods kept on the stack, so the
// XOR itself runs a word at a time; allocates nothing.
inline void xorWithKey(uint8_t* data, size_t n, const uint8_t* key, size_t keyLength)
{
    if (n == 0 || keyLength == 0)
        return;
    if (n <= keyLength) {
        xorBytes(data, key, n);
        return;
    }
    enum { PatternTarget = 4096 };
    uint8_t pattern[PatternTarget + MaxPatternKey];
    size_t period = keyLength;
    if (keyLength <= PatternTarget)
        period = keyLength * (PatternTarget / keyLength);
    if (period > sizeof(pattern)) {  // keys longer than the pattern: plain loop
        for (size_t i = 0; i < n; ++i)
            data[i] ^= key[i % keyLength];
        return;
    }
    for (size_t i = 0; i < period; i += keyLength)
        memcpy(pattern + i, key, keyLength);
    size_t done = 0;
    while (done < n) {
        const size_t chunk = n - done < period ? n - done : period;
        xorBytes(data + done, pattern, chunk);
        done += chunk;
    }
}

}  // namespace farrowdeck::xorcore
