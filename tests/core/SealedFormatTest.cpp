// The encrypted set's header and stream arithmetic (format/Sealed.h): what
// a reader refuses in a header it did not write, and that the chunk count a
// reader infers from a stream's length is the one the writer used.

#include <gtest/gtest.h>

#include <cstring>

#include "format/Sealed.h"
#include "support/LittleEndian.h"

namespace farrowdeck::test {
namespace {

namespace sealed = format::sealed;

// Builds the one valid header that the header tests start from and then read back, damage field by
// field or cut short. It sets only the part count and the salt, so the other values those tests
// expect are the defaults of SealedHeader. The stream tests work on numbers alone: plaintext
// length to stream length and back to a chunk count, and chunk index to nonce. The record test
// writes a record into a buffer and parses it again, first whole and then from every shorter
// prefix.
std::array<std::uint8_t, sealed::HeaderLength> writtenHeader()
{
    sealed::SealedHeader header;
    header.partFileCount = 3;
    for (std::size_t i = 0; i < sealed::SaltLength; ++i)
        header.salt[i] = static_cast<std::uint8_t>(i * 7);
    std::array<std::uint8_t, sealed::HeaderLength> bytes{};
    sealed::writeHeader(header, bytes.data());
    return bytes;
}

TEST(SealedHeader, ReadsBackWhatWasWritten)
{
    const auto bytes = writtenHeader();
    ASSERT_TRUE(sealed::hasMagic(bytes.data(), bytes.size()));
    sealed::SealedHeader header;
    ASSERT_EQ(sealed::parseHeader(bytes.data(), bytes.size(), &header), sealed::HeaderStatus::Ok);
    EXPECT_EQ(header.logN, 17);
    EXPECT_EQ(header.r, 8u);
    EXPECT_EQ(header.p, 1u);
    EXPECT_EQ(header.partFileCount, 3);
    EXPECT_EQ(sealed::chunkSize(header), 65536u);
    // Salt byte i was written as i * 7, so byte 5 is 35; neighbouring bytes differ, which would
    // show up a copy that is off by one.
    EXPECT_EQ(header.salt[5], 35);
    // Read as a classic header, the magic is a part count below -1.
    const std::int32_t classicCount = static_cast<std::int32_t>(le::load32(bytes.data()));
    EXPECT_LT(classicCount, -1);
}

TEST(SealedHeader, RefusesWhatItDoesNotKnowOrCannotAfford)
{
    // Each row overwrites one field, low byte first, at its offset in the header. The Ok rows hold
    // the near side of a limit: key derivation takes 128 * r * N bytes, so with r = 8, N = 2^19
    // needs 512 MiB and passes, while 2^20 needs 1 GiB and is refused.
    const struct {
        const char* label;
        std::size_t offset;
        std::uint32_t value;
        int width;
        sealed::HeaderStatus expected;
    } rows[] = {
        {"version 2", 8, 2, 1, sealed::HeaderStatus::Unsupported},
        {"another key derivation", 9, 2, 1, sealed::HeaderStatus::Unsupported},
        {"a reserved byte set", 60, 1, 1, sealed::HeaderStatus::Unsupported},
        {"N = 2^0", 10, 0, 1, sealed::HeaderStatus::BadParameters},
        {"N = 2^23: 8 GiB", 10, 23, 1, sealed::HeaderStatus::BadParameters},
        {"N = 2^20: 1 GiB and a little more", 10, 20, 1, sealed::HeaderStatus::BadParameters},
        {"N = 2^19: half a GiB", 10, 19, 1, sealed::HeaderStatus::Ok},
        {"r = 0", 12, 0, 4, sealed::HeaderStatus::BadParameters},
        {"r huge", 12, 0x40000000, 4, sealed::HeaderStatus::BadParameters},
        {"p huge: hours of work in little memory", 16, 1u << 20, 4, sealed::HeaderStatus::BadParameters},
        {"chunks of 512 bytes", 11, 9, 1, sealed::HeaderStatus::BadParameters},
        {"chunks of 2 MiB", 11, 21, 1, sealed::HeaderStatus::BadParameters},
        {"part count -2", 20, 0xfffffffe, 4, sealed::HeaderStatus::BadPartFileCount},
        {"crypt only", 20, 0xffffffff, 4, sealed::HeaderStatus::Ok},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh copy for each row keeps one row's damage out of the next, so the status comes
        // from that field alone.
        auto bytes = writtenHeader();
        for (int i = 0; i < row.width; ++i)
            bytes[row.offset + i] = static_cast<std::uint8_t>(row.value >> (8 * i));
        sealed::SealedHeader header;
        EXPECT_EQ(sealed::parseHeader(bytes.data(), bytes.size(), &header), row.expected);
    }
    sealed::SealedHeader header;
    const auto bytes = writtenHeader();
    // The bytes are all valid and present; only the length passed is one short, and that alone
    // must give Truncated.
    EXPECT_EQ(sealed::parseHeader(bytes.data(), sealed::HeaderLength - 1, &header), sealed::HeaderStatus::Truncated);
}

TEST(SealedStream, ChunkCountFollowsFromTheLength)
{
    constexpr std::size_t Chunk = 65536;
    for (const std::int64_t plain : {1LL, 10LL, 65535LL, 65536LL, 65537LL, 131072LL, 131073LL, 1'000'000LL}) {
        SCOPED_TRACE(plain);
        const std::int64_t length = sealed::streamLength(plain, Chunk);
        // Rounds up, since a partly filled chunk still carries a whole 16-byte tag: 65537 bytes
        // make 2 chunks and a stream of 65537 + 32 = 65569 bytes.
        const std::int64_t chunks = (plain + Chunk - 1) / Chunk;
        EXPECT_EQ(length, plain + 16 * chunks);
        EXPECT_EQ(sealed::chunkCount(length, Chunk), chunks);
    }
    // Lengths no plaintext gives: a last chunk of a tag alone, or less.
    for (const std::int64_t length : {0LL, 16LL, 65552LL + 16, 65552LL + 3}) {
        SCOPED_TRACE(length);
        // A full chunk with its tag is 65552 bytes, so the last two lengths leave 16 and 3 bytes
        // over, too few for a tag and at least one byte of data.
        EXPECT_EQ(sealed::chunkCount(length, Chunk), -1);
    }
    // An empty plaintext has no stream, which agrees with chunkCount refusing a length of 0.
    EXPECT_EQ(sealed::streamLength(0, Chunk), -1);
}

TEST(SealedStream, NoncesDifferByChunkAndByTheLastFlag)
{
    std::uint8_t a[12], b[12], c[12];
    sealed::chunkNonce(1, false, a);
    sealed::chunkNonce(1, true, b);
    sealed::chunkNonce(256, false, c);
    EXPECT_NE(std::memcmp(a, b, 12), 0);
    EXPECT_NE(std::memcmp(a, c, 12), 0);
    // The index stands low byte first, so 256 puts its 1 in byte 1; the last-chunk flag has byte
    // 11 to itself.
    const std::uint8_t expected[12] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c, expected, 12), 0);
    EXPECT_EQ(b[11], 1);
}

TEST(SealedRecord, RoundTripsAndRefusesShortOnes)
{
    std::uint8_t bytes[sealed::MaxRecordLength];
    const std::size_t length = sealed::writeRecord(bytes, 123456789, reinterpret_cast<const std::uint8_t*>("report"),
                                                   6, reinterpret_cast<const std::uint8_t*>(".pdf"), 4);
    EXPECT_EQ(length, sealed::recordLength(6, 4));
    sealed::Record record;
    ASSERT_TRUE(sealed::parseRecord(bytes, length, &record));
    EXPECT_EQ(record.fileSize, 123456789u);
    EXPECT_EQ(record.length, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.baseName.bytes), record.baseName.length), "report");
    // Every proper prefix, the empty one included, must be refused, wherever in the fields the cut
    // falls.
    for (std::size_t cut = 0; cut < length; ++cut)
        EXPECT_FALSE(sealed::parseRecord(bytes, cut, &record)) << cut;
}

}  // namespace
}  // namespace farrowdeck::test
