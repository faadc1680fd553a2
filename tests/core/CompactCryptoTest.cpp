#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/CryptoBytes.h"
#include "support/ChaCha20.h"
#include "support/HmacSha256.h"
#include "support/Poly1305.h"
#include "support/Scrypt.h"
#include "support/Sha256.h"

// Our compact primitives (what the stubs and the Windows programs run)
// held against OpenSSL's on the same inputs: every length across the
// four-block and one-block paths and the 16-byte Poly1305 blocks, fed whole
// and in pieces.

namespace {

using farrowdeck::test::Bytes;
using farrowdeck::test::hex;
using farrowdeck::test::text;

Bytes randomBytes(std::mt19937& random, size_t count)
{
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

Bytes opensslChaCha(const Bytes& key, const Bytes& nonce, uint32_t counter, const Bytes& in)
{
    uint8_t iv[16];
    for (int i = 0; i < 4; ++i)
        iv[i] = static_cast<uint8_t>(counter >> (8 * i));
    std::copy(nonce.begin(), nonce.end(), iv + 4);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EXPECT_EQ(EVP_EncryptInit_ex(context, EVP_chacha20(), nullptr, key.data(), iv), 1);
    Bytes out(in.size() + 1);
    int written = 0;
    EXPECT_EQ(EVP_EncryptUpdate(context, out.data(), &written, in.data(), static_cast<int>(in.size())), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(in.size());
    return out;
}

Bytes opensslPoly1305(const Bytes& key, const Bytes& message)
{
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_POLY1305, nullptr, key.data(), key.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EXPECT_EQ(EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey), 1);
    EXPECT_EQ(EVP_DigestSignUpdate(context, message.data(), message.size()), 1);
    Bytes tag(16);
    size_t length = tag.size();
    EXPECT_EQ(EVP_DigestSignFinal(context, tag.data(), &length), 1);
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return tag;
}

// Every length through the eight-block form (where the processor has
// AVX2), the four-block form and the one-block tail.
class CompactChaCha20 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (farrowdeck::chacha20::useAvx2(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no AVX2";
    }
    void TearDown() override { farrowdeck::chacha20::useAvx2(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, CompactChaCha20, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "avx2" : "sse2"; });

TEST_P(CompactChaCha20, MatchesOpenSslAtEveryLengthAndCounter)
{
    std::mt19937 random(20261216);
    for (size_t length = 0; length <= 1200; ++length) {
        const Bytes key = randomBytes(random, 32), nonce = randomBytes(random, 12);
        const uint32_t counter = length % 3 == 0 ? 0 : static_cast<uint32_t>(random() % 1000);
        const Bytes plain = randomBytes(random, length);
        Bytes out(length);
        farrowdeck::chacha20::xorStream(key.data(), nonce.data(), counter, plain.data(), out.data(), length);
        ASSERT_EQ(out, opensslChaCha(key, nonce, counter, plain)) << "length " << length;
        // In place gives the same.
        Bytes inPlace = plain;
        farrowdeck::chacha20::xorStream(key.data(), nonce.data(), counter, inPlace.data(), inPlace.data(), length);
        ASSERT_EQ(inPlace, out) << "in place, length " << length;
    }
}

TEST_P(CompactChaCha20, CounterRunsOnAcrossTheBlockGroups)
{
    // Counters off a multiple of eight and far up: the lanes add 0..7 to
    // it, and the narrower forms continue where they stopped (never past
    // 2^32 blocks: the counter must not wrap).
    std::mt19937 random(7);
    const Bytes key = randomBytes(random, 32), nonce = randomBytes(random, 12);
    const Bytes plain = randomBytes(random, 64 * 23 + 5);
    for (const uint32_t counter : {3u, 0x7ffffff5u, 0xffffffe0u}) {
        Bytes out(plain.size());
        farrowdeck::chacha20::xorStream(key.data(), nonce.data(), counter, plain.data(), out.data(), plain.size());
        EXPECT_EQ(out, opensslChaCha(key, nonce, counter, plain)) << counter;
    }
}

// Poly1305 through the one-block loop and through the four-lane AVX2 form
// (where the processor has it), fed whole and in pieces: each must give
// OpenSSL's tag and the published ones.
class CompactPoly1305 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (farrowdeck::poly1305::useAvx2(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no AVX2";
    }
    void TearDown() override { farrowdeck::poly1305::useAvx2(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, CompactPoly1305, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "avx2" : "portable"; });

// Piece lengths that leave a partial block pending, straddle the 64-byte
// groups and the four-lane form's minimum, or carry many groups.
size_t pieceLength(std::mt19937& random)
{
    switch (random() % 4) {
    case 0:
        return 1 + random() % 23;
    case 1:
        return 63 + random() % 3;
    case 2:
        return 250 + random() % 20;
    default:
        return 300 + random() % 900;
    }
}

// The tag of `message`, given whole, or in pieces from `random`.
Bytes compactPoly1305(const Bytes& key, const Bytes& message, std::mt19937* random = nullptr)
{
    farrowdeck::poly1305::State state;
    farrowdeck::poly1305::begin(&state, key.data());
    for (size_t at = 0; at < message.size();) {
        const size_t take = random ? std::min(message.size() - at, pieceLength(*random)) : message.size();
        farrowdeck::poly1305::add(&state, message.data() + at, take);
        at += take;
    }
    uint8_t tag[16];
    farrowdeck::poly1305::finish(&state, tag);
    return Bytes(tag, tag + 16);
}

// Keys whose every limb is at its widest: r with every bit the clamp
// leaves, and s = 2^128 - 1 which carries through the whole tag.
Bytes edgeKey(std::mt19937& random, bool fullR, bool fullS)
{
    Bytes key = randomBytes(random, 32);
    if (fullR)
        std::fill(key.begin(), key.begin() + 16, 0xff);
    if (fullS)
        std::fill(key.begin() + 16, key.end(), 0xff);
    return key;
}

TEST_P(CompactPoly1305, MatchesOpenSslWholeAndInPiecesAtEveryLength)
{
    std::mt19937 random(1305);
    for (size_t length = 0; length <= 1100; ++length) {
        const Bytes key = edgeKey(random, length % 5 == 0, length % 7 == 0);
        const Bytes message = randomBytes(random, length);
        const Bytes expected = opensslPoly1305(key, message);
        ASSERT_EQ(compactPoly1305(key, message), expected) << "length " << length;
        ASSERT_EQ(compactPoly1305(key, message, &random), expected) << "in pieces, length " << length;
    }
}

TEST_P(CompactPoly1305, MatchesOpenSslOnLongMessagesAndEdgeKeys)
{
    std::mt19937 random(8439);
    for (const size_t length : {size_t{4096}, size_t{65536}, size_t{65536 + 15}, size_t{65536 + 64 + 17},
                                size_t{(1 << 20) + 7}}) {
        for (const bool allOnes : {false, true}) {
            const Bytes message = allOnes ? Bytes(length, 0xff) : randomBytes(random, length);
            for (const auto& [fullR, fullS] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
                SCOPED_TRACE("length " + std::to_string(length) + (allOnes ? " of 0xff" : "") +
                             (fullR ? ", r all ones" : "") + (fullS ? ", s all ones" : ""));
                const Bytes key = edgeKey(random, fullR, fullS);
                const Bytes expected = opensslPoly1305(key, message);
                EXPECT_EQ(compactPoly1305(key, message), expected);
                EXPECT_EQ(compactPoly1305(key, message, &random), expected) << "in pieces";
            }
        }
    }
}

// Accumulators near 2^130 - 5, where the final reduction chooses: all-ones
// messages and keys make the limbs carry at every step.
TEST_P(CompactPoly1305, ReducesNearTheModulusAsOpenSslDoes)
{
    for (const uint8_t fill : {0xffu, 0xfeu, 0xfbu}) {
        const Bytes key(32, 0xff);
        for (size_t length : {16u, 32u, 48u, 64u, 17u, 256u, 320u, 1040u, 4099u}) {
            const Bytes message(length, fill);
            EXPECT_EQ(compactPoly1305(key, message), opensslPoly1305(key, message)) << int(fill) << " x " << length;
        }
    }
}

TEST_P(CompactPoly1305, BeginForgetsThePreviousKey)
{
    // One state used for two keys: the second tag must owe nothing to the
    // first key's powers of r.
    std::mt19937 random(20);
    const Bytes first = randomBytes(random, 32), second = randomBytes(random, 32);
    const Bytes message = randomBytes(random, 1000);
    farrowdeck::poly1305::State state;
    farrowdeck::poly1305::begin(&state, first.data());
    farrowdeck::poly1305::add(&state, message.data(), message.size());
    farrowdeck::poly1305::begin(&state, second.data());
    farrowdeck::poly1305::add(&state, message.data(), message.size());
    uint8_t tag[16];
    farrowdeck::poly1305::finish(&state, tag);
    EXPECT_EQ(Bytes(tag, tag + 16), opensslPoly1305(second, message));
}

// RFC 8439's Poly1305 vectors: section 2.5.2 and appendix A.3. Vectors 5 to
// 11 land on the final reduction and on the limbs' carries, which random
// inputs almost never reach.
struct PolyVector {
    const char* name;
    Bytes key, message, tag;
};

std::vector<PolyVector> rfc8439PolyVectors()
{
    auto repeat = [](const std::string& byte, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += byte;
        return out;
    };
    const std::string zero16(32, '0'), ff16 = std::string(32, 'f');
    const std::string one = "01" + std::string(30, '0'), two = "02" + std::string(30, '0');
    const std::string ietfS = "36e5f6b5c5e06070f0efca96227a863e";
    const Bytes ietf = text(
        "Any submission to the IETF intended by the Contributor for publication as all or part of an IETF "
        "Internet-Draft or RFC and any statement made within the context of an IETF activity is considered an "
        "\"IETF Contribution\". Such statements include oral statements in IETF sessions, as well as written and "
        "electronic communications made at any time or place, which are addressed to");
    return {
        {"2.5.2", hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b"),
         text("Cryptographic Forum Research Group"), hex("a8061dc1305136c6c22b8baf0c0127a9")},
        {"1", Bytes(32), Bytes(64), Bytes(16)},
        {"2", hex(zero16 + ietfS), ietf, hex(ietfS)},
        {"3", hex(ietfS + zero16), ietf, hex("f3477e7cd95417af89a6b8794c310cf0")},
        {"4", hex("1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0"),
         text("'Twas brillig, and the slithy toves\nDid gyre and gimble in the wabe:\nAll mimsy were the "
              "borogoves,\nAnd the mome raths outgrabe."),
         hex("4541669a7eaaee61e708dc7cbcc5eb62")},
        {"5", hex(two + zero16), hex(ff16), hex("03" + std::string(30, '0'))},
        {"6", hex(two + ff16), hex(two), hex("03" + std::string(30, '0'))},
        {"7", hex(one + zero16), hex(ff16 + "f0" + std::string(30, 'f') + "11" + std::string(30, '0')),
         hex("05" + std::string(30, '0'))},
        {"8", hex(one + zero16), hex(ff16 + "fb" + repeat("fe", 15) + repeat("01", 16)), hex(std::string(32, '0'))},
        {"9", hex(two + zero16), hex("fd" + std::string(30, 'f')), hex("fa" + std::string(30, 'f'))},
        {"10", hex("01000000000000000400000000000000" + zero16),
         hex("e33594d7505e43b900000000000000003394d7505e4379cd0100000000000000000000000000000000000000000000"
             "0001000000000000000000000000000000"),
         hex("14000000000000005500000000000000")},
        {"11", hex("01000000000000000400000000000000" + zero16),
         hex("e33594d7505e43b900000000000000003394d7505e4379cd010000000000000000000000000000000000000000000000"),
         hex("13000000000000000000000000000000")},
    };
}

TEST_P(CompactPoly1305, GivesRfc8439sTags)
{
    for (const PolyVector& vector : rfc8439PolyVectors()) {
        SCOPED_TRACE(std::string("vector ") + vector.name);
        EXPECT_EQ(compactPoly1305(vector.key, vector.message), vector.tag);
    }
}

#ifdef FARROWDECK_XOR_AVX2
// The four-lane form called directly, below the length where `add` would
// choose it: each run of 64 bytes must leave the accumulator the one-block
// loop leaves, whatever the accumulator held before.
class CompactPoly1305FourLanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!farrowdeck::xorcore::haveAvx2())
            GTEST_SKIP() << "this processor has no AVX2";
    }

    // The tag after `message`, its leading 64-byte groups four lanes at a
    // time and the rest as `add` takes it, from the accumulator `h`.
    static Bytes tag(const Bytes& key, const uint64_t* h, const Bytes& message, bool fourLanes)
    {
        farrowdeck::poly1305::State state;
        farrowdeck::poly1305::begin(&state, key.data());
        std::copy(h, h + 3, state.h);
        const size_t run = fourLanes ? message.size() - message.size() % 64 : 0;
        if (run > 0)
            farrowdeck::poly1305::blocksAvx2(&state, message.data(), run);
        farrowdeck::poly1305::useAvx2(false);
        farrowdeck::poly1305::add(&state, message.data() + run, message.size() - run);
        farrowdeck::poly1305::useAvx2(true);
        uint8_t out[16];
        farrowdeck::poly1305::finish(&state, out);
        return Bytes(out, out + 16);
    }
};

TEST_F(CompactPoly1305FourLanes, GiveRfc8439sTagsFromTheFirstGroup)
{
    for (const PolyVector& vector : rfc8439PolyVectors()) {
        if (vector.message.size() < 64)
            continue;
        SCOPED_TRACE(std::string("vector ") + vector.name);
        const uint64_t zero[3] = {};
        EXPECT_EQ(tag(vector.key, zero, vector.message, true), vector.tag);
    }
}

TEST_F(CompactPoly1305FourLanes, MatchTheOneBlockLoopFromAnyAccumulator)
{
    using farrowdeck::poly1305::Mask42;
    using farrowdeck::poly1305::Mask44;
    // Accumulators as the one-block loop may leave them: zero, p - 1, p and
    // 2^130 - 1 for p = 2^130 - 5, the middle limb carried a little over its
    // 44 bits, and an arbitrary one.
    const uint64_t accumulators[][3] = {{0, 0, 0},
                                        {Mask44 - 5, Mask44, Mask42},
                                        {Mask44 - 4, Mask44, Mask42},
                                        {Mask44, Mask44, Mask42},
                                        {Mask44, Mask44 + 3, Mask42},
                                        {0x123456789ab, 0xfedcba98765, 0x2468ace0135}};
    std::mt19937 random(64);
    for (const auto& h : accumulators) {
        for (const size_t length : {64u, 128u, 192u, 256u, 1024u + 48u}) {
            for (const bool allOnes : {false, true}) {
                SCOPED_TRACE("accumulator " + std::to_string(h[0]) + " " + std::to_string(h[1]) + " " +
                             std::to_string(h[2]) + ", length " + std::to_string(length) + (allOnes ? " of 0xff" : ""));
                const Bytes key = edgeKey(random, allOnes, allOnes);
                const Bytes message = allOnes ? Bytes(length, 0xff) : randomBytes(random, length);
                EXPECT_EQ(tag(key, h, message, true), tag(key, h, message, false));
            }
        }
    }
}
#endif

TEST(CompactScrypt, MatchesOpenSsl)
{
    struct Row {
        uint64_t n;
        uint32_t r, p;
        size_t outLength;
    };
    const Row rows[] = {{2, 1, 1, 32}, {16, 1, 3, 64}, {256, 2, 2, 33}, {1024, 8, 1, 32}, {4096, 4, 1, 100}};
    std::mt19937 random(7914);
    for (const Row& row : rows) {
        SCOPED_TRACE("n " + std::to_string(row.n) + " r " + std::to_string(row.r) + " p " + std::to_string(row.p));
        const Bytes password = randomBytes(random, 1 + random() % 80);
        const Bytes salt = randomBytes(random, 16);
        Bytes work(farrowdeck::scrypt::workLength(row.n, row.r, row.p));
        ASSERT_FALSE(work.empty());
        Bytes ours(row.outLength), theirs(row.outLength);
        farrowdeck::scrypt::derive(password.data(), password.size(), salt.data(), salt.size(), row.n, row.r, row.p,
                                   work.data(), ours.data(), ours.size());
        ASSERT_EQ(EVP_PBE_scrypt(reinterpret_cast<const char*>(password.data()), password.size(), salt.data(),
                                 salt.size(), row.n, row.r, row.p, 0, theirs.data(), theirs.size()),
                  1);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(std::count(work.begin(), work.end(), 0), static_cast<long>(work.size())) << "work not cleared";
    }
}

TEST(CompactHmac, PasswordsLongerThanABlockAreHashedFirstAsOpenSslDoes)
{
    std::mt19937 random(2104);
    for (size_t keyLength : {0u, 1u, 63u, 64u, 65u, 200u}) {
        const Bytes key = randomBytes(random, keyLength);
        const Bytes salt = randomBytes(random, 9);
        Bytes ours(70), theirs(70);
        farrowdeck::hmac::pbkdf2Once(key.data(), key.size(), salt.data(), salt.size(), ours.data(), ours.size());
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size()),
                                    salt.data(), static_cast<int>(salt.size()), 1, EVP_sha256(),
                                    static_cast<int>(theirs.size()), theirs.data()),
                  1);
        EXPECT_EQ(ours, theirs) << "key length " << keyLength;
    }
}

}  // namespace
