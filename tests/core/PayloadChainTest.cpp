/*
 * Checks how a source file becomes a set's payload and how that payload is cut into files. The
 * first half builds the real chain over a file on disk, pulls from its end in awkward lengths, and
 * compares the result with scrambling and opening worked out separately here. The second half
 * replaces the chain with a stage that hands out bytes in chosen pieces, and the output with an
 * in-memory target that logs each call. Readers ask more() before each pull(), since the end of
 * the data is learnt from more().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/Header.h"
#include "format/Sealed.h"
#include "pack/PackError.h"
#include "pack/PayloadChain.h"
#include "pack/PayloadSlicer.h"
#include "pack/SealedStream.h"
#include "support/Crypto.h"
#include "support/PathPieces.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {
namespace {

// The slicer's expected logs spell this size out as W1000000, so they have to change along with
// it.
constexpr std::int64_t Block = format::CopyBlockSize;
namespace sealed = format::sealed;

// Pull lengths that fall on no boundary of a block, a chunk or a file.
const std::vector<std::size_t> OddPulls = {1, 3, 999'983, 4'096, 65'537, 7, 1'000'000};

// Everything `source` gives, pulled in turn with each of `pulls`' lengths.
std::string pullAll(PayloadSource& source, const std::vector<std::size_t>& pulls)
{
    std::string out;
    // As large as the longest pull, so that no length in the list can overrun it.
    std::vector<std::uint8_t> buffer(*std::max_element(pulls.begin(), pulls.end()));
    for (std::size_t i = 0; source.more(); ++i) {
        const std::size_t got = source.pull(buffer.data(), pulls[i % pulls.size()]);
        EXPECT_GT(got, 0u) << "more() said yes, pull() gave nothing";
        // EXPECT_GT only records the failure; without leaving the loop, a source that keeps saying
        // more() and gives nothing would never end.
        if (got == 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    return out;
}

// The classic scrambling byte by byte: password[j mod L] ^ HeaderKey[j mod 8],
// j counted from the last multiple of CopyBlockSize within the byte's file.
std::string scrambledByHand(const std::string& plain, const std::string& password, const SliceGeometry& geometry)
{
    std::string out = plain;
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(plain.size()); ++p) {
        std::int64_t inFile = p;
        // A slice of 0 means a single file, and the test also keeps the modulo below from dividing
        // by zero. With 1'300'000 and 1'304'321, byte 1'300'000 is byte 0 of the second file and
        // byte 2'604'321 is byte 0 of the third.
        if (geometry.slice > 0 && p >= geometry.firstSlice)
            inFile = (p - geometry.firstSlice) % geometry.slice;
        // The count restarts at each block as well as at each file, so byte 1'000'000 of a file is
        // scrambled with the same key bytes as byte 0.
        const std::int64_t j = inFile % Block;
        out[p] = static_cast<char>(out[p] ^ password[j % password.size()] ^ format::HeaderKey[j % 8]);
    }
    return out;
}

// Opens a sealed stream with its header and password: the record, then the
// file's bytes.
std::string openedByHand(const std::vector<std::uint8_t>& header, const std::string& stream,
                         const std::string& password, sealed::Record* record)
{
    sealed::SealedHeader parsed;
    EXPECT_EQ(sealed::parseHeader(header.data(), header.size(), &parsed), sealed::HeaderStatus::Ok);
    std::uint8_t key[crypto::KeyLength];
    EXPECT_EQ(sealed::deriveKey(parsed, reinterpret_cast<const std::uint8_t*>(password.data()), password.size(), key),
              crypto::KdfResult::Ok);
    const std::size_t chunk = sealed::chunkSize(parsed);
    const std::int64_t chunks = sealed::chunkCount(static_cast<std::int64_t>(stream.size()), chunk);
    EXPECT_GT(chunks, 0);
    std::string plain;
    for (std::int64_t i = 0; i < chunks; ++i) {
        // Each chunk is stored with its tag directly behind it, so the stride is the chunk size
        // plus the tag length.
        const std::size_t at = static_cast<std::size_t>(i) * (chunk + sealed::TagLength);
        // The last chunk may be short: min() takes what is left of the stream, and the tag is
        // subtracted to give the plain length.
        const std::size_t length = std::min(chunk + sealed::TagLength, stream.size() - at) - sealed::TagLength;
        std::vector<std::uint8_t> bytes(stream.begin() + at, stream.begin() + at + length + sealed::TagLength);
        std::uint8_t nonce[crypto::NonceLength];
        // The nonce is made from the chunk's index and whether it is the last. A stream sealed
        // with the wrong chunk marked as last fails to open here.
        sealed::chunkNonce(static_cast<std::uint64_t>(i), i == chunks - 1, nonce);
        // Opens in place in a copy, so the caller's stream stays as it was. The header bytes go
        // into the call for each chunk, not just the first.
        EXPECT_TRUE(crypto::open(key, nonce, header.data(), header.size(), bytes.data(), length, bytes.data(),
                                 bytes.data() + length))
            << "chunk " << i;
        plain.append(reinterpret_cast<const char*>(bytes.data()), length);
    }
    EXPECT_TRUE(sealed::parseRecord(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), record));
    // The record sits in front of the file's bytes inside the sealed data, so the file starts at
    // the record's own length.
    return plain.substr(record->length);
}

class RecordingTap final : public SourceTap {
public:
    void took(const std::uint8_t* bytes, std::size_t count) override
    {
        seen.append(reinterpret_cast<const char*>(bytes), count);
    }
    std::string seen;
};

enum class Kind { Plain, Scrambled, Encrypted };

struct ChainCase {
    const char* label;
    Kind kind;
    bool cryptOnly;
    std::int64_t firstSlice;  // split mode
    // Payload bytes in each file after file 0. File 0 gives up the header's 4'321 bytes, so
    // 1'300'000 there goes with 1'304'321 here.
    std::int64_t slice;
    std::size_t size;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of a dump of
// the struct's bytes.
void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.label; }

class ChainBytes : public ::testing::TestWithParam<ChainCase> {
protected:
    TempDir m_dir;
};

TEST_P(ChainBytes, AreTheSetsPayload)
{
    const ChainCase& c = GetParam();
    const std::string source = patternBytes(c.size, 7);
    const std::string password = c.kind == Kind::Plain ? "" : "pw-of-5";
    SplitJob job;
    job.sourcePath = m_dir.file("report.pdf");
    job.baseName = "report";
    writeFile(job.sourcePath, source);
    job.fileSize = static_cast<std::int64_t>(source.size());
    job.cryptOnly = c.cryptOnly;
    job.encrypt = c.kind == Kind::Encrypted;
    job.kdfLogN = 10;
    job.headerSize = 4321;
    job.splitSize = c.firstSlice + job.headerSize;
    job.partCount = c.cryptOnly ? 0 : 3;
    // Catches a row whose two slice figures disagree, which would otherwise appear as a baffling
    // payload mismatch. Crypt-only rows have no slices and are let through.
    ASSERT_TRUE(c.cryptOnly || c.slice == job.splitSize) << "the table's slices follow from the split size";

    std::vector<std::string> announced;
    PayloadChain chain =
        buildPayloadChain(job, password, [&](const std::string& text) { announced.push_back(text); });
    RecordingTap tap;
    // Has to be in place before the first pull, or the tap would miss the bytes already read.
    chain.file->setTap(&tap);
    const std::string payload = pullAll(*chain.end, OddPulls);
    EXPECT_EQ(static_cast<std::int64_t>(payload.size()), chain.end->length());
    EXPECT_EQ(source, tap.seen) << "the tap sees the file's bytes, not what a stage made of them";

    // The expected digest source follows from what leaves the chain. Plain output is the file
    // itself, so the output can be hashed; scrambled output differs from the file, so the digest
    // needs the tap; an encrypted set expects no file digest at all.
    switch (c.kind) {
    case Kind::Plain:
        EXPECT_EQ(FileDigest::FromOutput, chain.fileDigest);
        EXPECT_TRUE(payload == source);
        EXPECT_TRUE(announced.empty());
        break;
    case Kind::Scrambled:
        EXPECT_EQ(FileDigest::FromTap, chain.fileDigest);
        EXPECT_TRUE(payload == scrambledByHand(source, password, sliceGeometry(job)));
        break;
    case Kind::Encrypted: {
        EXPECT_EQ(FileDigest::None, chain.fileDigest);
        EXPECT_EQ(std::vector<std::string>{"Deriving the key from the password"}, announced);
        // The length has to be computable from the file size and the two name parts alone, before
        // anything is sealed.
        EXPECT_EQ(sealedStreamLength(job.fileSize, job.baseName, ".pdf"), chain.end->length());
        sealed::Record record;
        EXPECT_TRUE(openedByHand(chain.header, payload, password, &record) == source);
        EXPECT_EQ(record.fileSize, source.size());
        EXPECT_EQ("report", std::string(reinterpret_cast<const char*>(record.baseName.bytes), record.baseName.length));
        break;
    }
    }
}

// The labels become part of the test names, so they may hold only letters, digits and underscores.
// In the last row recordLength(6, 4) stands for "report" and ".pdf": the file is shorter by
// exactly the record, so the two together fill 131'072 bytes.
INSTANTIATE_TEST_SUITE_P(
    PayloadChain, ChainBytes,
    ::testing::Values(
        ChainCase{"plain_split", Kind::Plain, false, 1'300'000, 1'304'321, 2'600'001},
        ChainCase{"scrambled_crypt_only", Kind::Scrambled, true, 0, 0, 2'600'001},
        // Files that end mid-block: the keystream starts again at each.
        ChainCase{"scrambled_split_mid_block", Kind::Scrambled, false, 1'300'000, 1'304'321, 3'000'000},
        ChainCase{"scrambled_file0_without_payload", Kind::Scrambled, false, 0, 4'321, 20'000},
        ChainCase{"encrypted_crypt_only", Kind::Encrypted, true, 0, 0, 200'000},
        // Exactly two of the 64 KiB chunks with the record: no empty last chunk.
        ChainCase{"encrypted_split", Kind::Encrypted, false, 70'000, 74'321,
                  2 * 65'536 - sealed::recordLength(6, 4)}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.label); });

TEST(PayloadChain, TheFileMustKeepTheSizeItWasMeasuredAt)
{
    TempDir dir;
    const std::string path = dir.file("data.bin");
    writeFile(path, patternBytes(5000));
    std::vector<std::uint8_t> buffer(6000);

    // The file has 5000 bytes but is declared as 4999. The pulls stop at the declared size without
    // complaint, and the extra byte is noticed only when more() is asked at the end.
    FileSource grown(path, 4999);
    EXPECT_EQ(4999u, grown.pull(buffer.data(), buffer.size()));
    EXPECT_EQ(0u, grown.pull(buffer.data(), buffer.size()));
    try {
        grown.more();
        ADD_FAILURE() << "a file that grew went unnoticed";
    } catch (const PackError& error) {
        EXPECT_NE(std::string(error.what()).find("longer than when it was measured"), std::string::npos)
            << error.what();
    }

    // Declared one byte too long, so the pull itself throws when the file runs out, before any
    // call to more().
    FileSource shrunk(path, 5001);
    try {
        shrunk.pull(buffer.data(), buffer.size());
        ADD_FAILURE() << "a file that shrank went unnoticed";
    } catch (const PackError& error) {
        EXPECT_NE(std::string(error.what()).find("shorter than when it was measured"), std::string::npos)
            << error.what();
    }

    FileSource same(path, 5000);
    EXPECT_EQ(5000u, same.pull(buffer.data(), buffer.size()));
    EXPECT_FALSE(same.more());
}

// A stage that gives its bytes in pieces of the lengths it is told, and may
// keep its length to itself as one that compresses would.
class PiecemealStage final : public PayloadSource {
public:
    PiecemealStage(std::string bytes, std::vector<std::size_t> pieces, bool lengthKnown)
        : m_bytes(std::move(bytes)), m_pieces(std::move(pieces)), m_lengthKnown(lengthKnown)
    {
    }
    std::size_t pull(std::uint8_t* out, std::size_t max) override
    {
        // The smallest of the caller's limit, the next piece length and what is left. The piece
        // list is reused in a cycle, so it must not be empty, and a zero in it would give an empty
        // pull while more() is still true.
        const std::size_t piece = std::min({max, m_pieces[m_next++ % m_pieces.size()], m_bytes.size() - m_at});
        std::memcpy(out, m_bytes.data() + m_at, piece);
        m_at += piece;
        return piece;
    }
    bool more() override { return m_at < m_bytes.size(); }
    std::int64_t length() const override
    {
        // Lets each slicer case run both with and without a known total, so the slicer cannot lean
        // on length() to find the end.
        return m_lengthKnown ? static_cast<std::int64_t>(m_bytes.size()) : UnknownLength;
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_pieces;
    bool m_lengthKnown;
    std::size_t m_at = 0;
    std::size_t m_next = 0;
};

// The set's files in memory, and what the slicer did in order: N a new
// file, C a look at the cancel flag, W a block and its length, P a report.
class MemoryTarget final : public SliceTarget {
public:
    // Looks are counted from 1, so the default of 0 never matches and the run is not cancelled.
    explicit MemoryTarget(int cancelAtLook = 0) : m_cancelAtLook(cancelAtLook) {}

    std::uint8_t* blockBuffer() override { return m_buffer.data(); }
    void writeBlock(std::uint8_t* bytes, std::size_t count) override
    {
        // The slicer has to fill the target's own buffer and hand the same pointer back, not a
        // buffer of its own.
        EXPECT_EQ(bytes, m_buffer.data());
        files.back().append(reinterpret_cast<const char*>(bytes), count);
        log += " W" + std::to_string(count);
    }
    void nextFile() override
    {
        files.emplace_back();
        log += " N";
    }
    bool cancelRequested() override
    {
        log += " C";
        return ++m_looks == m_cancelAtLook;
    }
    void progress(std::int64_t done) override { log += " P" + std::to_string(done); }

    // Starts with file 0 already open, so nextFile() is expected only for later files and
    // writeBlock() always has a back() to append to.
    std::vector<std::string> files{std::string()};
    std::string log;

private:
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(Block);
    int m_cancelAtLook;
    int m_looks = 0;
};

struct SliceCase {
    const char* label;
    std::size_t payload;
    SliceGeometry geometry;
    std::vector<std::size_t> fileSizes;
    std::string log;  // whatever the pieces the stage gives
};

void PrintTo(const SliceCase& c, std::ostream* out) { *out << c.label; }

class Slicing : public ::testing::TestWithParam<SliceCase> {};

TEST_P(Slicing, CutsWholeBlocksAtTheFilesBoundaries)
{
    const SliceCase& c = GetParam();
    const std::string payload = patternBytes(c.payload, 3);
    for (const bool lengthKnown : {true, false}) {
        for (const auto& pieces : {std::vector<std::size_t>{Block}, OddPulls, std::vector<std::size_t>{1, 2}}) {
            if (pieces.front() == 1 && c.payload > 3'000'000)
                continue;  // a byte or two at a time: enough on the smaller cases
            SCOPED_TRACE(std::string(lengthKnown ? "length known, " : "length unknown, ") + "pieces from " +
                         std::to_string(pieces.front()));
            PiecemealStage stage(payload, pieces, lengthKnown);
            MemoryTarget target;
            EXPECT_EQ(RunOutcome::Completed, slicePayload(stage, c.geometry, target));
            // One log for every choice of pieces: the slicer must gather short pulls into a full
            // block before it writes, looks at the cancel flag or reports.
            EXPECT_EQ(c.log, target.log);
            // An assertion, because the loop below indexes target.files by the expected count.
            ASSERT_EQ(c.fileSizes.size(), target.files.size());
            std::size_t at = 0;
            for (std::size_t i = 0; i < c.fileSizes.size(); ++i) {
                EXPECT_TRUE(target.files[i] == payload.substr(at, c.fileSizes[i])) << "file " << i;
                at += c.fileSizes[i];
            }
        }
    }
}

// In split_mid_block the first file takes 1'000'000 + 300'000, the second 700'001 in one block,
// and the third the remaining 499'999. The cancel flag is looked at before each block, after any
// new file is opened. With an empty file 0 the log therefore starts with N, and an empty payload
// logs nothing.
INSTANTIATE_TEST_SUITE_P(
    PayloadSlicer, Slicing,
    ::testing::Values(
        // One file: every block is reported, the last too.
        SliceCase{"one_file", 2'500'000, {}, {2'500'000},
                  " C W1000000 P1000000 C W1000000 P2000000 C W500000 P2500000"},
        // A split set's last block ends it without a report; a file that
        // ends mid-block cuts the block there.
        SliceCase{"split_mid_block", 2'500'000, {1'300'000, 700'001}, {1'300'000, 700'001, 499'999},
                  " C W1000000 P1000000 C W300000 P1300000 N C W700001 P2000001 N C W499999"},
        // Ending with a file's slice: no further file.
        SliceCase{"ends_at_a_file_end", 2'000'001, {1'300'000, 700'001}, {1'300'000, 700'001},
                  " C W1000000 P1000000 C W300000 P1300000 N C W700001"},
        SliceCase{"file0_without_payload", 10, {0, 5000}, {0, 10}, " N C W10"},
        SliceCase{"empty", 0, {1'000, 5'000}, {0}, ""}),
    [](const ::testing::TestParamInfo<SliceCase>& info) { return std::string(info.param.label); });

TEST(PayloadSlicer, ACancelAfterAFilesLastBlockLeavesTheNextFileEmpty)
{
    PiecemealStage stage(patternBytes(2'500'000), OddPulls, true);
    // Looks 1 and 2 come before the two blocks of the first file. The third comes after the second
    // file was opened and before its first block, so that file exists but is empty.
    MemoryTarget target(3);
    EXPECT_EQ(RunOutcome::Cancelled, slicePayload(stage, {1'300'000, 700'001}, target));
    EXPECT_EQ(" C W1000000 P1000000 C W300000 P1300000 N C", target.log);
    ASSERT_EQ(2u, target.files.size());
    EXPECT_TRUE(target.files[1].empty());
}

}  // namespace
}  // namespace farrowdeck::test
