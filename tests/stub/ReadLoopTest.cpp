// The one reading loop, over every kind of set it rebuilds: the bytes that
// come out, the file a damaged byte is blamed on, and what a sink that
// fails part-way leaves behind.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "read/SetReader.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using reader::Status;

enum class Mode { Plain, Scrambled, Encrypted };

struct ModeCase {
    const char* label;
    Mode mode;
    bool checksums;  // the checksum file stays beside the set
};

const ModeCase Modes[] = {
    {"plain", Mode::Plain, false},
    {"plain_checked", Mode::Plain, true},
    {"scrambled", Mode::Scrambled, false},
    {"scrambled_checked", Mode::Scrambled, true},
    {"encrypted", Mode::Encrypted, false},
    {"encrypted_checked", Mode::Encrypted, true},
};

// Long enough for several parts, keystream blocks, loop buffers and
// batches of chunks, none of them ending where another does.
constexpr std::size_t SourceLength = 9'400'013;
constexpr std::int64_t SplitSize = 1'700'000;

class ReadLoopTest : public StubFixture, public ::testing::WithParamInterface<ModeCase> {
protected:
    void TearDown() override { reader::closeSet(&m_reader); }

    PackedSet packMode(const std::string& name, const std::string& bytes)
    {
        const ModeCase& row = GetParam();
        m_encrypt = row.mode == Mode::Encrypted;
        m_password = row.mode == Mode::Plain ? "" : "pass word";
        PackedSet set = pack(name, bytes, m_password, SplitSize);
        if (!row.checksums)
            fs::remove(fs::path(set.file0).replace_extension(".sha256"));
        return set;
    }

    Status open(const PackedSet& set)
    {
        Status status = reader::openSet(&m_reader, set.file0.c_str(), &m_error);
        if (status == Status::Ok)
            status = reader::checkSet(&m_reader, nullptr, nullptr, &m_error);
        EXPECT_EQ(status, Status::Ok) << m_error.message;
        EXPECT_EQ(m_reader.info.hasChecksums, GetParam().checksums);
        return status;
    }

    reader::ExtractOptions options()
    {
        reader::ExtractOptions options;
        m_output = outFolder();
        options.outputDir = m_output.c_str();
        options.password = reinterpret_cast<const std::uint8_t*>(m_password.data());
        options.passwordLength = m_password.size();
        return options;
    }

    Status extract(const reader::ExtractOptions& options)
    {
        return reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error);
    }

    // Flips one byte of `path` at `offset`.
    static void damage(const std::string& path, std::int64_t offset)
    {
        std::string bytes = readFile(path);
        ASSERT_LT(static_cast<std::size_t>(offset), bytes.size());
        bytes[static_cast<std::size_t>(offset)] ^= 0x40;
        writeFile(path, bytes);
    }

    std::string m_password;
    std::string m_output;
    reader::SetReader m_reader;
    reader::ReadError m_error;
};

std::string rowName(const ::testing::TestParamInfo<ModeCase>& info)
{
    return info.param.label;
}

TEST_P(ReadLoopTest, EverySinkTakesTheRebuiltFile)
{
    const std::string source = patternBytes(SourceLength, 41);
    const PackedSet set = packMode("loop.bin", source);
    ASSERT_GE(set.parts.size(), 4u);
    ASSERT_EQ(open(set), Status::Ok);

    // The temporary file renamed into place.
    ASSERT_EQ(extract(options()), Status::Ok) << m_error.message;
    EXPECT_EQ(readFile(outFolder() + "/loop.bin"), source);
    EXPECT_EQ(folderEntries(outFolder()).size(), 1u);

    // An open file that is not ours: the bytes follow whatever was there.
    const std::string pipeFile = m_dir.path() + "/stdout";
    writeFile(pipeFile, "ahead|");
    const int fd = ::open(pipeFile.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    reader::ExtractOptions toFile = options();
    toFile.output = fd;
    bool started = false;
    toFile.outputStarted = &started;
    EXPECT_EQ(extract(toFile), Status::Ok) << m_error.message;
    ::close(fd);
    EXPECT_TRUE(started);
    EXPECT_EQ(readFile(pipeFile), "ahead|" + source);

    // No sink: the content check rebuilds in memory only.
    if (GetParam().checksums || GetParam().mode == Mode::Encrypted)
        EXPECT_EQ(reader::checkContent(&m_reader, true, nullptr, nullptr, nullptr, nullptr, &m_error), Status::Ok)
            << m_error.message;
}

TEST_P(ReadLoopTest, ADamagedByteIsBlamedOnItsFile)
{
    const std::string source = patternBytes(SourceLength, 43);
    const PackedSet set = packMode("hurt.bin", source);
    ASSERT_GE(set.parts.size(), 4u);
    const ModeCase& row = GetParam();
    // Inside part 2, away from its edges.
    const std::int64_t at = 12'345;
    damage(set.parts[1], at);
    ASSERT_EQ(open(set), Status::Ok);

    const Status status = extract(options());
    if (row.checksums) {
        EXPECT_EQ(status, Status::Damaged);
        EXPECT_EQ(std::string(m_error.message), "hurt.2 is damaged: its checksum does not match hurt.sha256");
    } else if (row.mode == Mode::Encrypted) {
        EXPECT_EQ(status, Status::Damaged);
        // The chunk that holds the byte may begin in part 1.
        const reader::SetInfo& info = m_reader.info;
        const std::int64_t whole = static_cast<std::int64_t>(format::sealed::chunkSize(info.sealed)) +
                                   static_cast<std::int64_t>(format::sealed::TagLength);
        const std::int64_t offset =
            info.firstFileLength - info.stubLength - info.headerLength + info.firstFileLength + at;
        const std::int64_t chunkStart = offset / whole * whole;
        const std::int64_t partStart = offset - at;
        const std::int64_t chunkEnd = chunkStart + whole;
        const std::string expected =
            chunkStart < partStart ? "hurt.1 or hurt.2 is damaged: the encrypted data they share does not authenticate"
            : chunkEnd > partStart + info.firstFileLength
                ? "hurt.2 or hurt.3 is damaged: the encrypted data they share does not authenticate"
                : "hurt.2 is damaged: its encrypted data does not authenticate";
        EXPECT_EQ(std::string(m_error.message), expected);
    } else {
        // Nothing tells a classic set's damage without its checksum file:
        // the byte comes out changed, where it was.
        ASSERT_EQ(status, Status::Ok) << m_error.message;
        const std::string rebuilt = readFile(outFolder() + "/hurt.bin");
        ASSERT_EQ(rebuilt.size(), source.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < source.size(); ++i)
            differing += rebuilt[i] != source[i];
        EXPECT_EQ(differing, 1u);
        return;
    }
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

// A part that goes missing while the set is read is found only after the
// bytes before it went through: damage in those is named, not the part.
TEST_P(ReadLoopTest, DamageReadBeforeAMissingPartIsNamedFirst)
{
    const ModeCase& row = GetParam();
    if (!row.checksums && row.mode != Mode::Encrypted)
        GTEST_SKIP() << "nothing tells a classic set's damage without its checksum file";
    const PackedSet set = packMode("gone.bin", patternBytes(SourceLength, 53));
    damage(set.parts[0], 500'000);  // in a chunk that part 1 holds whole
    ASSERT_EQ(open(set), Status::Ok);
    // Once the reading has begun: before, the check finds it.
    struct Removal {
        std::string path;
    } removal{set.parts.back()};
    reader::ExtractOptions removing = options();
    removing.progress = [](void* context, std::int64_t, std::int64_t) {
        fs::remove(static_cast<Removal*>(context)->path);
        return true;
    };
    removing.progressContext = &removal;

    EXPECT_EQ(extract(removing), Status::Damaged);
    const std::string message = m_error.message;
    EXPECT_EQ(message.rfind(row.checksums ? "gone.1 is damaged: its checksum" : "gone.1 is damaged: its encrypted", 0), 0u)
        << message;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

// A file system that takes only part of the file: the write that fails
// is named, and the temporary file goes with it.
TEST_P(ReadLoopTest, ASinkThatFailsPartWayLeavesNothing)
{
    const std::string source = patternBytes(SourceLength, 47);
    const PackedSet set = packMode("full.bin", source);
    ASSERT_EQ(open(set), Status::Ok);

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = 3'000'000;
    void (*const previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status status = extract(options());
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(status, Status::Io);
    EXPECT_EQ(std::string(m_error.message).rfind("Cannot write " + outFolder() + "/full.bin: ", 0), 0u)
        << m_error.message;
    EXPECT_TRUE(folderEntries(outFolder()).empty());
    EXPECT_EQ(m_reader.tempActive, 0);
}

// An empty file has no bytes whose progress could be shown, whatever the
// kind of set: an encrypted set's one chunk carries only the record.
TEST_P(ReadLoopTest, AnEmptyFileReportsNoProgress)
{
    const PackedSet set = packMode("empty.bin", "");
    ASSERT_EQ(open(set), Status::Ok);
    int calls = 0;
    reader::ExtractOptions counting = options();
    counting.progress = [](void* context, std::int64_t, std::int64_t) {
        ++*static_cast<int*>(context);
        return true;
    };
    counting.progressContext = &calls;
    ASSERT_EQ(extract(counting), Status::Ok) << m_error.message;
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(readFile(outFolder() + "/empty.bin"), "");
}

// A content check opens an encrypted set's chunks with no sink behind the
// loop, so nothing ever takes a batch: the opener must not wait for that
// before it reuses a batch's memory. Three batches and more (over 12 MiB)
// reuse one. Run as the programs, each under a time limit that stands for
// the hang.
TEST_F(StubFixture, ACheckOfAnEncryptedSetOfManyBatchesEnds)
{
    m_encrypt = true;
    const PackedSet set = pack("many.bin", patternBytes(13'000'037, 59), "pass word", 5'000'000);
    const std::string checksums = fs::path(set.file0).replace_extension(".sha256").string();
    const std::string keep = m_dir.path() + "/many.sha256";
    fs::copy_file(checksums, keep);
    ProcessOptions password = withPassword("pass word");
    for (const bool withChecksums : {true, false}) {
        SCOPED_TRACE(withChecksums ? "with the checksum file" : "without it");
        if (!withChecksums)
            fs::remove(checksums);
        const ProcessResult check = runProcess({"/usr/bin/timeout", "60", set.file0, "--check"}, password);
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        std::vector<std::string> verify{"/usr/bin/timeout", "60", FD_CLI_PATH, "verify", set.file0};
        const ProcessResult verified = runProcess(verify, password);
        EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
        EXPECT_NE(verified.out.find("every encrypted chunk authenticates"), std::string::npos) << verified.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadLoopTest, ::testing::ValuesIn(Modes), rowName);

}  // namespace
}  // namespace farrowdeck::test
