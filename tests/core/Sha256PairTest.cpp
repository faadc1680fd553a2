// Two SHA-256 streams hashed together (support/Sha256Pair.h and the digest
// seam's addBytesPair), under both block functions: the published digests
// on both streams, and every way two streams can stand against block
// boundaries compared with hashing each alone. Built for Windows too, where
// the compact SHA-256 is the programs' only one.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/Digest.h"
#include "support/Sha256.h"
#include "support/Sha256Pair.h"
#include "core/Sha256Vectors.h"

namespace farrowdeck {
namespace {

using test::hex;

class Sha256PairEngines : public test::Sha256EngineFixture {};

std::string finished(sha256::State* state)
{
    uint8_t out[sha256::DigestLength];
    sha256::finish(state, out);
    return hex(out, sizeof out);
}

// One stream alone, with add(): what the pair must match.
std::string alone(const std::string& bytes)
{
    sha256::State state;
    sha256::begin(&state);
    sha256::add(&state, bytes.data(), bytes.size());
    return finished(&state);
}

std::string randomBytes(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST_P(Sha256PairEngines, EveryPairOfPublishedMessagesGivesBothPublishedDigests)
{
    const std::vector<test::Sha256Vector> vectors = test::standardVectors();
    for (const test::Sha256Vector& first : vectors) {
        for (const test::Sha256Vector& second : vectors) {
            SCOPED_TRACE(std::string(first.name) + " with " + second.name);
            sha256::State state0, state1;
            sha256::begin(&state0);
            sha256::begin(&state1);
            sha256::addPair(&state0, first.message.data(), first.message.size(), &state1, second.message.data(),
                            second.message.size());
            EXPECT_EQ(finished(&state0), first.digest);
            EXPECT_EQ(finished(&state1), second.digest);
        }
    }
}

// Every length of both streams up to two blocks and more, each stream
// already holding a partial block of several sizes (as a set file's stream
// does behind the stub and header): the pair gives what each alone gives.
TEST_P(Sha256PairEngines, EveryTailAndStartingPartialBlockMatchesEachStreamAlone)
{
    const std::string bytes0 = randomBytes(64 + 140, 1);
    const std::string bytes1 = randomBytes(64 + 140, 2);
    const size_t partials[] = {0, 1, 8, 55, 56, 63};
    std::vector<std::string> alone0, alone1;  // of each prefix
    for (size_t n = 0; n <= bytes0.size(); ++n) {
        alone0.push_back(alone(bytes0.substr(0, n)));
        alone1.push_back(alone(bytes1.substr(0, n)));
    }
    for (size_t before0 : partials) {
        for (size_t before1 : partials) {
            for (size_t count0 = 0; count0 <= 140; ++count0) {
                for (size_t count1 = 0; count1 <= 140; ++count1) {
                    sha256::State state0, state1;
                    sha256::begin(&state0);
                    sha256::begin(&state1);
                    sha256::add(&state0, bytes0.data(), before0);
                    sha256::add(&state1, bytes1.data(), before1);
                    sha256::addPair(&state0, bytes0.data() + before0, count0, &state1, bytes1.data() + before1,
                                    count1);
                    const std::string got0 = finished(&state0);
                    const std::string got1 = finished(&state1);
                    if (got0 != alone0[before0 + count0] || got1 != alone1[before1 + count1]) {
                        ADD_FAILURE() << "streams of " << before0 << "+" << count0 << " and " << before1 << "+"
                                      << count1 << " bytes";
                        return;
                    }
                }
            }
        }
    }
}

// Long streams fed in pieces of unequal sizes on each side, so that calls
// end anywhere within a block on either and whole runs of paired blocks
// follow a block made whole from the partial one.
TEST_P(Sha256PairEngines, LongStreamsInUnequalPiecesMatchEachStreamAlone)
{
    const std::string bytes0 = randomBytes(3'000'001, 3);
    const std::string bytes1 = randomBytes(2'999'937, 4);
    const std::vector<std::vector<size_t>> pieceTables = {
        {1'000'000}, {65'472, 65'536}, {1, 63, 64, 65, 4093}, {65'536 + 13}};
    for (const std::vector<size_t>& pieces : pieceTables) {
        SCOPED_TRACE("pieces from " + std::to_string(pieces.front()));
        sha256::State state0, state1;
        sha256::begin(&state0);
        sha256::begin(&state1);
        sha256::add(&state0, bytes0.data(), 37);  // a stub and header's worth
        size_t at0 = 37, at1 = 0;
        for (size_t i = 0; at0 < bytes0.size() || at1 < bytes1.size(); ++i) {
            const size_t piece = pieces[i % pieces.size()];
            const size_t count0 = std::min(piece, bytes0.size() - at0);
            const size_t count1 = std::min(piece + i % 3, bytes1.size() - at1);
            sha256::addPair(&state0, bytes0.data() + at0, count0, &state1, bytes1.data() + at1, count1);
            at0 += count0;
            at1 += count1;
        }
        EXPECT_EQ(finished(&state0), alone(bytes0));
        EXPECT_EQ(finished(&state1), alone(bytes1));
    }
}

// The seam the readers and the packer call: the linked digest, whichever it
// is, gives the published digests through addBytesPair, also with the pair
// fed a piece at a time and the hashers used again after a finish.
TEST_P(Sha256PairEngines, TheLinkedDigestsPairGivesThePublishedDigests)
{
    digest::Hasher* first = digest::createHasher();
    digest::Hasher* second = digest::createHasher();
    ASSERT_TRUE(first && second);
    const std::vector<test::Sha256Vector> vectors = test::standardVectors();
    for (size_t i = 0; i < vectors.size(); ++i) {
        const test::Sha256Vector& one = vectors[i];
        const test::Sha256Vector& other = vectors[(i + 2) % vectors.size()];
        SCOPED_TRACE(std::string(one.name) + " with " + other.name);
        const size_t half0 = one.message.size() / 2, half1 = other.message.size() / 3;
        digest::addBytesPair(first, one.message.data(), half0, second, other.message.data(), half1);
        digest::addBytesPair(first, one.message.data() + half0, one.message.size() - half0, second,
                             other.message.data() + half1, other.message.size() - half1);
        uint8_t out0[digest::Length], out1[digest::Length];
        digest::finishDigest(first, out0);
        digest::finishDigest(second, out1);
        EXPECT_EQ(hex(out0, sizeof out0), one.digest);
        EXPECT_EQ(hex(out1, sizeof out1), other.digest);
    }
    digest::destroyHasher(first);
    digest::destroyHasher(second);
}

INSTANTIATE_TEST_SUITE_P(, Sha256PairEngines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShaExtensions" : "Portable"; });

}  // namespace
}  // namespace farrowdeck
