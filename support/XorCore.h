#pragma once
// Raw keyed XOR over byte buffers. Shared with the stub, which is linked
// without libstdc++: C headers only, nothing that throws or allocates.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FARROWDECK_XOR_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace farrowdeck::xorcore {

// Keys up to this length go through the word-at-a-time path.
inline constexpr size_t MaxPatternKey = 256;

#ifdef FARROWDECK_XOR_AVX2
// 32 bytes at a time, for processors that have AVX2: about twice the
// throughput of the word loop on a block that is in the cache.
__attribute__((target("avx2"))) inline void xorBytesAvx2(uint8_t* data, const uint8_t* stream, size_t n)
{
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stream + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + i), _mm256_xor_si256(a, b));
    }
    for (; i < n; ++i)
        data[i] ^= stream[i];
}

// Asks the processor itself (the compiler's own feature check pulls about
// 8 KB into the stub): AVX2 present, and its registers saved by the system.
inline bool detectAvx2()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6)
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

inline bool haveAvx2()
{
    static const bool have = detectAvx2();
    return have;
}
#endif

#ifdef FARROWDECK_TEST_SEAMS
// For the primitives' switches that tests use to force their portable
// path: whether an AVX2 path runs when `wanted`.
inline bool avx2Usable(bool wanted)
{
#ifdef FARROWDECK_XOR_AVX2
    return wanted && haveAvx2();
#else
    (void)wanted;
    return false;
#endif
}
#endif

// data[i] ^= stream[i] for n bytes, eight bytes at a time.
inline void xorBytesWords(uint8_t* data, const uint8_t* stream, size_t n)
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

// data[i] ^= stream[i] for n bytes, with the widest registers at hand.
inline void xorBytes(uint8_t* data, const uint8_t* stream, size_t n)
{
#ifdef FARROWDECK_XOR_AVX2
    if (n >= 64 && haveAvx2()) {
        xorBytesAvx2(data, stream, n);
        return;
    }
#endif
    xorBytesWords(data, stream, n);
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
