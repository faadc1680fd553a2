#pragma once
// What the SHA-256 tests share: the published vectors, hex text of a
// digest, and a fixture that runs a test with each block function.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Sha256.h"

namespace farrowdeck::test {

inline std::string hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

struct Sha256Vector {
    const char* name;
    std::string message;
    const char* digest;  // as published with the algorithm
};

// FIPS 180-2's examples and the long message of its test vectors.
inline std::vector<Sha256Vector> standardVectors()
{
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

// Runs each test with the portable block function (false) and with the
// SHA extensions (true; skipped on a processor without them).
class Sha256EngineFixture : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (sha256::useShaExtensions(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no SHA extensions: only the portable block function is tested";
    }
    void TearDown() override { sha256::useShaExtensions(true); }
};

}  // namespace farrowdeck::test
