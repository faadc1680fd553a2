// The stub's compact SHA-256, both block functions, against OpenSSL and the
// sha256sum program; and the digest seam the command line links.

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/Digest.h"
#include "support/Sha256.h"
#include "support/Sha256Pair.h"
#include "core/Sha256Vectors.h"
#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck {
namespace {

using test::TempDir;
using test::hex;
using test::standardVectors;

// Hashes the same inputs by several routes and requires the same hex text from each: the sha256
// functions alone and in pairs, OpenSSL's EVP_Digest, the sha256sum program and the digest seam.
// The tests of this suite run once for each block function, which the fixture selects before a
// test and sets back to the extensions after it. That choice is state shared by the whole process,
// so the DigestSeam tests, which have no fixture, run with whatever was set last unless they set
// it themselves.
class Sha256Engines : public test::Sha256EngineFixture {};

// Our digest, fed in pieces of the given sizes (cycled), so the buffering of
// partial blocks is exercised as well as whole-block runs.
std::string compactDigest(const std::string& data, const std::vector<size_t>& pieces = {})
{
    sha256::State state;
    sha256::begin(&state);
    size_t at = 0;
    for (size_t i = 0; at < data.size(); ++i) {
        // Empty data never enters the loop and goes straight from begin to finish. The sizes given
        // must include one above zero, or the position would never advance.
        size_t piece = pieces.empty() ? data.size() : pieces[i % pieces.size()];
        piece = std::min(piece, data.size() - at);
        sha256::add(&state, data.data() + at, piece);
        at += piece;
    }
    uint8_t out[sha256::DigestLength];
    sha256::finish(&state, out);
    return hex(out, sizeof out);
}

std::string opensslDigest(const std::string& data)
{
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr), 1);
    // The buffer has room for OpenSSL's largest digest; only the bytes reported in length, 32 for
    // SHA-256, are turned into text.
    return hex(out, length);
}

std::string seamDigest(const std::string& data)
{
    digest::Hasher* hasher = digest::createHasher();
    // Splitting at a third makes the seam carry bytes over between calls: "abc" goes in as 1 and 2
    // bytes, the empty message as two empty pieces.
    digest::addBytes(hasher, data.data(), data.size() / 3);
    digest::addBytes(hasher, data.data() + data.size() / 3, data.size() - data.size() / 3);
    uint8_t out[digest::Length];
    digest::finishDigest(hasher, out);
    digest::destroyHasher(hasher);
    return hex(out, sizeof out);
}

// The digests that sha256sum prints for these inputs, from one run over
// files holding them.
std::vector<std::string> sha256sumDigests(const std::vector<std::string>& inputs)
{
    TempDir dir;
    std::vector<std::string> argv{"/usr/bin/sha256sum", "--"};
    // Files are named by index and passed in that order, so line i of the output belongs to input
    // i.
    for (size_t i = 0; i < inputs.size(); ++i) {
        argv.push_back(dir.file(std::to_string(i)));
        test::writeFile(argv.back(), inputs[i]);
    }
    const test::ProcessResult result = test::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> digests;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        digests.push_back(line.substr(0, 64));
    // A gtest ASSERT cannot be used in a function that returns a value, so callers check the count
    // themselves before they index the result.
    EXPECT_EQ(digests.size(), inputs.size());
    return digests;
}

// Lengths where padding changes shape (55/56 bytes into a block), whole
// blocks, every small length, and some large ones.
std::vector<std::string> randomInputs()
{
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // Padding adds at least 9 bytes, so 55 bytes into a block still fit and 56 need one more
    // block. For block = 2 the lengths are 119, 120, 127, 128, 129, 183 and 184; those up to 300
    // repeat earlier lengths but get other bytes, as the generator runs on.
    for (size_t block = 2; block <= 64; block *= 2)
        for (size_t n : {block * 64 - 9, block * 64 - 8, block * 64 - 1, block * 64, block * 64 + 1, block * 64 + 55,
                         block * 64 + 56})
            lengths.push_back(n);
    for (size_t n : {size_t{1} << 20, (size_t{1} << 20) + 17, size_t{3000001}})
        lengths.push_back(n);
    // The fixed seed gives every call the same inputs, so a failing length can be reproduced.
    std::mt19937 random(20261216);
    std::vector<std::string> inputs;
    for (size_t n : lengths) {
        std::string bytes(n, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        inputs.push_back(std::move(bytes));
    }
    return inputs;
}

TEST_P(Sha256Engines, StandardVectorsMatchThePublishedDigestsOpenSslAndSha256sum)
{
    const std::vector<test::Sha256Vector> vectors = standardVectors();
    std::vector<std::string> messages;
    for (const test::Sha256Vector& vector : vectors)
        messages.push_back(vector.message);
    const std::vector<std::string> fromTool = sha256sumDigests(messages);
    ASSERT_EQ(fromTool.size(), vectors.size());
    for (size_t i = 0; i < vectors.size(); ++i) {
        SCOPED_TRACE(vectors[i].name);
        EXPECT_EQ(compactDigest(vectors[i].message), vectors[i].digest);
        // The pieces first fill a block exactly (1 + 63), then give a whole one, then a block and
        // a byte. One cycle is 200 bytes, 8 past a block boundary, so the next cycle starts at
        // another offset.
        EXPECT_EQ(compactDigest(vectors[i].message, {1, 63, 64, 65, 7}), vectors[i].digest);
        EXPECT_EQ(opensslDigest(vectors[i].message), vectors[i].digest);
        EXPECT_EQ(fromTool[i], vectors[i].digest);
    }
}

TEST_P(Sha256Engines, RandomDataOfManyLengthsMatchesOpenSslAndSha256sum)
{
    const std::vector<std::string> inputs = randomInputs();
    const std::vector<std::string> fromTool = sha256sumDigests(inputs);
    ASSERT_EQ(fromTool.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("length " + std::to_string(inputs[i].size()));
        const std::string expected = opensslDigest(inputs[i]);
        EXPECT_EQ(fromTool[i], expected);
        EXPECT_EQ(compactDigest(inputs[i]), expected);
        // The first size runs from 1 to 97 and is never zero; it shifts where the later pieces
        // fall within a block.
        EXPECT_EQ(compactDigest(inputs[i], {i % 97 + 1, 64, 3 * 64 + 5}), expected);
    }
}

// Two streams hashed together, each a different input, as OpenSSL hashes
// each alone.
TEST_P(Sha256Engines, PairsOfRandomInputsMatchOpenSsl)
{
    const std::vector<std::string> inputs = randomInputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& first = inputs[i];
        // There are 346 inputs, and 7 shares no factor with 346, so each input is the second
        // stream exactly once; none is paired with itself.
        const std::string& second = inputs[(i * 7 + 3) % inputs.size()];
        SCOPED_TRACE("lengths " + std::to_string(first.size()) + " and " + std::to_string(second.size()));
        sha256::State state0, state1;
        sha256::begin(&state0);
        sha256::begin(&state1);
        // Puts 0 to 31 bytes into the first stream alone, so the pair often starts with one
        // partial block and one empty: of 119 bytes, 55 / 2 = 27 go in here and 92 with the pair.
        sha256::add(&state0, first.data(), first.size() % 64 / 2);
        sha256::addPair(&state0, first.data() + first.size() % 64 / 2, first.size() - first.size() % 64 / 2,
                        &state1, second.data(), second.size());
        uint8_t out0[sha256::DigestLength], out1[sha256::DigestLength];
        sha256::finish(&state0, out0);
        sha256::finish(&state1, out1);
        EXPECT_EQ(hex(out0, sizeof out0), opensslDigest(first));
        EXPECT_EQ(hex(out1, sizeof out1), opensslDigest(second));
    }
}

// The Linux programs' digest is OpenSSL's or the compact one, by the block
// function in use when a hasher is made; a pair of one of each still gives
// both digests.
TEST(DigestSeam, APairOfAnOpenSslAndACompactHasherGivesBothDigests)
{
    sha256::useShaExtensions(false);
    digest::Hasher* first = digest::createHasher();
    // On a processor without the extensions this changes nothing and both hashers are made under
    // the portable function; the digests expected stay the same. It also leaves the setting as the
    // fixture's TearDown does.
    sha256::useShaExtensions(true);
    digest::Hasher* second = digest::createHasher();
    ASSERT_TRUE(first && second);
    // Input 200 is 200 bytes long, since the list starts with lengths 0 to 300 in order. The other
    // stream goes on long after it has ended.
    const std::string one = randomInputs()[200], other(1000000, 'a');
    digest::addBytesPair(first, one.data(), one.size(), second, other.data(), other.size());
    uint8_t out0[digest::Length], out1[digest::Length];
    digest::finishDigest(first, out0);
    digest::finishDigest(second, out1);
    EXPECT_EQ(hex(out0, sizeof out0), opensslDigest(one));
    // Entry 4 is the million-a message, so this depends on the order of standardVectors, as entry
    // 1, "abc", does below.
    EXPECT_EQ(hex(out1, sizeof out1), standardVectors()[4].digest);
    digest::destroyHasher(first);
    digest::destroyHasher(second);
}

INSTANTIATE_TEST_SUITE_P(, Sha256Engines, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShaExtensions" : "Portable"; });

TEST(DigestSeam, TheLinkedSha256GivesTheStandardDigestsAndStartsAfreshAfterEachFinish)
{
    for (const test::Sha256Vector& vector : standardVectors()) {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(seamDigest(vector.message), vector.digest);
    }
    digest::Hasher* hasher = digest::createHasher();
    uint8_t out[digest::Length];
    // The digest of "xyz" is overwritten by the second finish. Had the first finish left its state
    // behind, the result would be that of "xyzabc" or worse, not of "abc".
    digest::addBytes(hasher, "xyz", 3);
    digest::finishDigest(hasher, out);
    digest::addBytes(hasher, "abc", 3);
    digest::finishDigest(hasher, out);
    digest::destroyHasher(hasher);
    EXPECT_EQ(hex(out, sizeof out), standardVectors()[1].digest);
}

}  // namespace
}  // namespace farrowdeck
