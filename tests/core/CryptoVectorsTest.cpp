/*
 * Runs authenticated encryption, scrypt, HKDF and a constant-time comparison on fixed inputs and
 * compares the bytes that come out. AeadVector holds one message in both forms, clear and sealed;
 * gtest builds a new fixture for each TEST_F, so the test that changes its members in place cannot
 * disturb the other two. The scrypt vectors become separate tests through a value-parameterized
 * suite, while the refused parameters share one loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/Crypto.h"
#include "core/CryptoBytes.h"

// The primitives of encrypted sets against the published vectors, through
// the interface the programs call: on Linux that is OpenSSL's, in the
// Windows build (run under Wine) our compact one.

namespace {

using farrowdeck::crypto::KdfResult;
using farrowdeck::test::Bytes;

using farrowdeck::test::hex;
using farrowdeck::test::text;

// Counts upwards from first, and the cast wraps past 255; range(0x80, 32) gives 0x80 to 0x9f.
Bytes range(int first, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(first + i));
    return bytes;
}

// The adjacent literals join into 114 characters, which is 64 + 50, so the cipher's second block
// is a partial one.
const char Sunscreen[] =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
    "be it.";

// RFC 8439, 2.8.2.
struct AeadVector : ::testing::Test {
    Bytes key = range(0x80, 32);
    Bytes nonce = hex("070000004041424344454647");
    Bytes aad = hex("50515253c0c1c2c3c4c5c6c7");
    Bytes plain = text(Sunscreen);
    Bytes cipher = hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e"
        "060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576"
        "d26586cec64b6116");
    Bytes tag = hex("1ae10b594f09e26a7e902ecbd0600691");
};

TEST_F(AeadVector, SealsAsPublished)
{
    Bytes out(plain.size());
    uint8_t got[16];
    farrowdeck::crypto::seal(key.data(), nonce.data(), aad.data(), aad.size(), plain.data(), plain.size(),
                             out.data(), got);
    EXPECT_EQ(out, cipher);
    EXPECT_EQ(Bytes(got, got + 16), tag);
}

TEST_F(AeadVector, OpensInPlace)
{
    Bytes data = cipher;
    ASSERT_TRUE(farrowdeck::crypto::open(key.data(), nonce.data(), aad.data(), aad.size(), data.data(), data.size(),
                                         data.data(), tag.data()));
    EXPECT_EQ(data, plain);
}

// Each byte of the tag, the associated data and the ciphertext, and the
// key and nonce, changed by one bit: refused, and no clear text comes out.
TEST_F(AeadVector, RefusesEveryFlippedBitAndShowsNoClearText)
{
    struct Part {
        const char* name;
        // Points at the fixture's member, because the calls below read the members; flipping a
        // copy would hand open() intact input.
        Bytes* bytes;
    };
    const Part parts[] = {{"tag", &tag}, {"aad", &aad}, {"cipher", &cipher}, {"key", &key}, {"nonce", &nonce}};
    // The second XOR with 0x10 at the end of a pass undoes the first, so a single bit is wrong at
    // a time. A byte left changed would make the later refusals prove nothing.
    for (const Part& part : parts) {
        // Every seventh byte is taken: 0, 7 and 14 of the 16-byte tag, 0 and 7 of the 12-byte
        // nonce.
        for (size_t at = 0; at < part.bytes->size(); at += 7) {
            SCOPED_TRACE(std::string(part.name) + " byte " + std::to_string(at));
            (*part.bytes)[at] ^= 0x10;
            // Copied after the flip: in the passes over the cipher, this buffer and the value
            // expected below both carry the changed byte.
            Bytes inPlace = cipher;
            EXPECT_FALSE(farrowdeck::crypto::open(key.data(), nonce.data(), aad.data(), aad.size(), inPlace.data(),
                                                  inPlace.size(), inPlace.data(), tag.data()));
            EXPECT_EQ(inPlace, cipher) << "the ciphertext in place is not restored";
            Bytes apart(cipher.size(), 0xAA);
            EXPECT_FALSE(farrowdeck::crypto::open(key.data(), nonce.data(), aad.data(), aad.size(), cipher.data(),
                                                  cipher.size(), apart.data(), tag.data()));
            EXPECT_NE(apart, plain);
            // Being unequal to plain could come from one wrong byte, so this also looks for its
            // first eight bytes, "Ladies a", anywhere in the output.
            EXPECT_EQ(std::search(apart.begin(), apart.end(), plain.begin(), plain.begin() + 8), apart.end());
            (*part.bytes)[at] ^= 0x10;
        }
    }
}

TEST(Aead, EmptyMessageAndEmptyAadStillCarryATag)
{
    const Bytes key = range(1, 32);
    const Bytes nonce = range(100, 12);
    uint8_t tag[16];
    // With null pointers and zero lengths the tag is the sole output, so the flipped bit below is
    // what open() has to notice.
    farrowdeck::crypto::seal(key.data(), nonce.data(), nullptr, 0, nullptr, 0, nullptr, tag);
    EXPECT_TRUE(farrowdeck::crypto::open(key.data(), nonce.data(), nullptr, 0, nullptr, 0, nullptr, tag));
    tag[15] ^= 1;
    EXPECT_FALSE(farrowdeck::crypto::open(key.data(), nonce.data(), nullptr, 0, nullptr, 0, nullptr, tag));
}

// RFC 7914, section 12 (the two vectors that run in well under a second).
struct ScryptCase {
    const char* name;
    const char* password;
    const char* salt;
    uint64_t n;
    uint32_t r, p;
    const char* derived;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ScryptCase;
// without it a failure prints the struct's raw bytes.
void PrintTo(const ScryptCase& c, std::ostream* out) { *out << c.name; }

const ScryptCase ScryptCases[] = {
    {"empty", "", "", 16, 1, 1,
     "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d36"
     "28cf35e20c38d18906"},
    {"password_NaCl", "password", "NaCl", 1024, 8, 16,
     "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee"
     "6d8360cbdfa2cc0640"},
};

class ScryptVector : public ::testing::TestWithParam<ScryptCase> {};

TEST_P(ScryptVector, DerivesAsPublished)
{
    const ScryptCase& c = GetParam();
    uint8_t out[64];
    ASSERT_EQ(farrowdeck::crypto::scrypt(reinterpret_cast<const uint8_t*>(c.password), std::strlen(c.password),
                                         reinterpret_cast<const uint8_t*>(c.salt), std::strlen(c.salt), c.n, c.r,
                                         c.p, out, sizeof out),
              KdfResult::Ok);
    EXPECT_EQ(Bytes(out, out + 64), hex(c.derived));
}

INSTANTIATE_TEST_SUITE_P(Rfc7914, ScryptVector, ::testing::ValuesIn(ScryptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Scrypt, RefusesParametersOutOfRange)
{
    struct Row {
        const char* name;
        uint64_t n;
        uint32_t r, p;
    };
    // r * p must stay below 2^30, and 2^15 * 2^15 just reaches it. With r = 1, n must be below
    // 2^(128 * 1 / 8) = 2^16. The last row would need 128 * 8 * 2^62 = 2^72 bytes, more than a
    // 64-bit size_t can count.
    const Row rows[] = {
        {"n_zero", 0, 8, 1},          {"n_one", 1, 8, 1},   {"n_not_power_of_two", 1000, 8, 1},
        {"r_zero", 1024, 0, 1},       {"p_zero", 1024, 8, 0}, {"r_times_p_too_large", 1024, 1 << 15, 1 << 15},
        {"n_too_large_for_r", 1 << 16, 1, 1}, {"memory_beyond_addressing", uint64_t{1} << 62, 8, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(farrowdeck::crypto::scryptMemory(row.n, row.r, row.p), 0u);
        uint8_t out[32];
        EXPECT_EQ(farrowdeck::crypto::scrypt(nullptr, 0, nullptr, 0, row.n, row.r, row.p, out, sizeof out),
                  KdfResult::BadParameters);
    }
    // The parameters encrypted sets use: 128 MiB and a little.
    const size_t memory = farrowdeck::crypto::scryptMemory(uint64_t{1} << 17, 8, 1);
    // 128 * r * n = 128 * 8 * 131072 is exactly 128 MiB; the upper bound leaves less than 8 KiB
    // for the smaller working blocks.
    EXPECT_GE(memory, size_t{128} << 20);
    EXPECT_LT(memory, (size_t{128} << 20) + 8192);
}

// RFC 5869, test cases 1 and 3.
TEST(Hkdf, DerivesAsPublished)
{
    const Bytes secret(22, 0x0b);
    const Bytes salt = range(0, 13);
    const Bytes info = range(0xf0, 10);
    // 42 bytes take two rounds of a 32-byte SHA-256 output, the second cut to 10.
    uint8_t out[42];
    farrowdeck::crypto::hkdf(secret.data(), secret.size(), salt.data(), salt.size(), info.data(), info.size(), out,
                             sizeof out);
    EXPECT_EQ(Bytes(out, out + 42),
              hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));
    farrowdeck::crypto::hkdf(secret.data(), secret.size(), nullptr, 0, nullptr, 0, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + 42),
              hex("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"));
}

TEST(ConstantTimeCompare, TellsEveryDifferingByte)
{
    const Bytes a = range(3, 40);
    for (size_t at = 0; at < a.size(); ++at) {
        Bytes b = a;
        // b is copied afresh in each pass, so exactly one byte differs, and just in its top bit.
        b[at] ^= 0x80;
        EXPECT_FALSE(farrowdeck::crypto::equalInConstantTime(a.data(), b.data(), a.size())) << at;
    }
    EXPECT_TRUE(farrowdeck::crypto::equalInConstantTime(a.data(), a.data() + 0, a.size()));
}

}  // namespace
