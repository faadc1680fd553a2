#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <random>
#include <string>
#include <vector>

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

using Bytes = std::vector<uint8_t>;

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

TEST(CompactPoly1305, MatchesOpenSslWholeAndInPieces)
{
    std::mt19937 random(1305);
    for (size_t length = 0; length <= 300; ++length) {
        Bytes key = randomBytes(random, 32);
        if (length % 5 == 0)
            std::fill(key.begin(), key.begin() + 16, 0xff);  // r with every unclamped bit set
        const Bytes message = randomBytes(random, length);
        const Bytes expected = opensslPoly1305(key, message);

        uint8_t whole[16];
        farrowdeck::poly1305::State state;
        farrowdeck::poly1305::begin(&state, key.data());
        farrowdeck::poly1305::add(&state, message.data(), message.size());
        farrowdeck::poly1305::finish(&state, whole);
        ASSERT_EQ(Bytes(whole, whole + 16), expected) << "length " << length;

        uint8_t pieces[16];
        farrowdeck::poly1305::begin(&state, key.data());
        for (size_t at = 0; at < length;) {
            const size_t take = std::min<size_t>(length - at, 1 + random() % 23);
            farrowdeck::poly1305::add(&state, message.data() + at, take);
            at += take;
        }
        farrowdeck::poly1305::finish(&state, pieces);
        ASSERT_EQ(Bytes(pieces, pieces + 16), expected) << "in pieces, length " << length;
    }
}

// Accumulators near 2^130 - 5, where the final reduction chooses: all-ones
// messages and keys make the limbs carry at every step.
TEST(CompactPoly1305, ReducesNearTheModulusAsOpenSslDoes)
{
    for (const uint8_t fill : {0xffu, 0xfeu, 0xfbu}) {
        const Bytes key(32, 0xff);
        for (size_t length : {16u, 32u, 48u, 64u, 17u}) {
            const Bytes message(length, fill);
            uint8_t tag[16];
            farrowdeck::poly1305::State state;
            farrowdeck::poly1305::begin(&state, key.data());
            farrowdeck::poly1305::add(&state, message.data(), message.size());
            farrowdeck::poly1305::finish(&state, tag);
            EXPECT_EQ(Bytes(tag, tag + 16), opensslPoly1305(key, message)) << int(fill) << " x " << length;
        }
    }
}

// RFC 8439's Poly1305 vectors that land on the final reduction and on
// the limbs' carries (appendix A.3, vectors 5 to 11): random inputs almost
// never reach them.
TEST(CompactPoly1305, ReductionVectorsFromRfc8439)
{
    struct Row {
        const char* name;
        std::string key, message, tag;
    };
    auto repeat = [](const std::string& byte, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += byte;
        return out;
    };
    const std::string zero16(32, '0'), ff16 = std::string(32, 'f');
    const std::string one = "01" + std::string(30, '0'), two = "02" + std::string(30, '0');
    const Row rows[] = {
        {"5", two + zero16, ff16, "03" + std::string(30, '0')},
        {"6", two + ff16, two, "03" + std::string(30, '0')},
        {"7", one + zero16, ff16 + "f0" + std::string(30, 'f') + "11" + std::string(30, '0'),
         "05" + std::string(30, '0')},
        {"8", one + zero16, ff16 + "fb" + repeat("fe", 15) + repeat("01", 16), std::string(32, '0')},
        {"9", two + zero16, "fd" + std::string(30, 'f'), "fa" + std::string(30, 'f')},
        {"10", "01000000000000000400000000000000" + zero16,
         "e33594d7505e43b900000000000000003394d7505e4379cd010000000000000000000000000000000000000000000000"
         "01000000000000000000000000000000",
         "14000000000000005500000000000000"},
        {"11", "01000000000000000400000000000000" + zero16,
         "e33594d7505e43b900000000000000003394d7505e4379cd010000000000000000000000000000000000000000000000",
         "13000000000000000000000000000000"},
    };
    auto hex = [](const std::string& text) {
        Bytes bytes;
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        return bytes;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("vector ") + row.name);
        const Bytes key = hex(row.key), message = hex(row.message);
        uint8_t tag[16];
        farrowdeck::poly1305::State state;
        farrowdeck::poly1305::begin(&state, key.data());
        farrowdeck::poly1305::add(&state, message.data(), message.size());
        farrowdeck::poly1305::finish(&state, tag);
        EXPECT_EQ(Bytes(tag, tag + 16), hex(row.tag));
    }
}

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
