// The packer's hashing on threads: digests of each file and of the source
// come out as one pass over the bytes would give them, whatever the order in
// which blocks are handed over.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <future>

#include "pack/PackError.h"
#include "pack/SetDigests.h"
#include "testkit/TempDir.h"

namespace farrowdeck {
namespace {

Digest sha256Of(const std::string& bytes)
{
    Digest out{};
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr), 1);
    return out;
}

std::string hexOf(const Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

TEST(PackHashing, GivesEachFilesDigestAndTheSourcesWhileBlocksAreReused)
{
    // Three "files": a prefix handed over separately, then blocks; the
    // written bytes differ from the read ones as a scrambled set's do.
    const std::string source = test::patternBytes(10 * 4096 + 123, 3);
    const std::string prefix = "stub and header";
    const size_t blockSize = 4096;
    PackHashing hashing(blockSize, true);
    std::vector<std::string> written(3);
    written[0] = prefix;
    hashing.addFileBytes(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size());
    size_t at = 0;
    int file = 0;
    while (at < source.size()) {
        const size_t count = std::min(blockSize, source.size() - at);
        const PackHashing::Block block = hashing.nextBlock();
        std::memcpy(block.read, source.data() + at, count);
        for (size_t i = 0; i < count; ++i)
            block.written[i] = static_cast<std::uint8_t>(block.read[i] ^ 0x5a);
        written[file].append(reinterpret_cast<const char*>(block.written), count);
        hashing.submit(block, count);
        at += count;
        // Files end after blocks 4 and 8.
        if (at == 4 * blockSize || at == 8 * blockSize) {
            hashing.endFile();
            ++file;
        }
    }
    hashing.endFile();

    const std::string text = hashing.checksumText({"d.exe", "d.1", "d.2"}, "d.bin");
    EXPECT_EQ(text, hexOf(sha256Of(written[0])) + "  d.exe\n" + hexOf(sha256Of(written[1])) + "  d.1\n" +
                        hexOf(sha256Of(written[2])) + "  d.2\n" + hexOf(sha256Of(source)) + "  d.bin\n");
}

TEST(PackHashing, UnscrambledBlocksAreHashedOnceEachWay)
{
    const std::string source = test::patternBytes(3 * 1000 + 1, 9);
    PackHashing hashing(1000, false);
    for (size_t at = 0; at < source.size(); at += 1000) {
        const PackHashing::Block block = hashing.nextBlock();
        EXPECT_EQ(block.read, block.written);
        const size_t count = std::min<size_t>(1000, source.size() - at);
        std::memcpy(block.read, source.data() + at, count);
        hashing.submit(block, count);
    }
    hashing.endFile();
    const std::string digest = hexOf(sha256Of(source));
    EXPECT_EQ(hashing.checksumText({"x.exe"}, "x"), digest + "  x.exe\n" + digest + "  x\n");
}

// The run and the worker both take pieces of the two streams; the end of
// the source's stream, queued last with nothing of the files' beside it,
// must not leave the run waiting for a hashing that is done already. Many
// short packs make the two race in every order; a watchdog turns a hang
// into a failure.
TEST(PackHashing, ManyShortPacksNeverWaitForever)
{
    constexpr size_t BlockSize = 64 * 1024;
    const std::string source = test::patternBytes(3 * BlockSize + 7, 5);
    const std::string digest = hexOf(sha256Of(source));
    auto packs = std::async(std::launch::async, [&] {
        for (int round = 0; round < 500; ++round) {
            PackHashing hashing(BlockSize, round % 2 == 0);
            for (size_t at = 0; at < source.size(); at += BlockSize) {
                const PackHashing::Block block = hashing.nextBlock();
                const size_t count = std::min(BlockSize, source.size() - at);
                std::memcpy(block.read, source.data() + at, count);
                std::memcpy(block.written, source.data() + at, count);
                hashing.submit(block, count);
            }
            hashing.endFile();
            if (hashing.checksumText({"r.exe"}, "r") != digest + "  r.exe\n" + digest + "  r\n")
                return round;
        }
        return -1;
    });
    if (packs.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the hashing of a pack never ended";
        std::abort();  // the stuck threads cannot be joined
    }
    EXPECT_EQ(packs.get(), -1) << "a round gave the wrong digests";
}

TEST(ChecksumFileText, RefusesNamesItCannotWriteAndMismatchedCounts)
{
    const Digest zero{};
    EXPECT_THROW(checksumFileText({"a.exe", "a.1"}, {zero}, "a", zero), PackError);
    EXPECT_THROW(checksumFileText({"a.exe"}, {zero}, std::string("a\0b", 3), zero), PackError);
    EXPECT_EQ(checksumFileText({"a\\b.exe"}, {zero}, "a\nb", zero),
              "\\" + std::string(64, '0') + "  a\\\\b.exe\n\\" + std::string(64, '0') + "  a\\nb\n");
}

}  // namespace
}  // namespace farrowdeck
