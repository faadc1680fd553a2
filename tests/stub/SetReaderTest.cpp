// The set reader's interface, as the stub and the command line use it.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "read/SetReader.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;
using reader::Status;

// ---- Where the stub ends ------------------------------------------------------

void put(std::string& image, std::size_t at, std::uint64_t value, int width)
{
    // A field that runs past the end grows the image, so the cases that want a table cut off by
    // the end of the file never call segment() or section() for it: filling an entry would add the
    // bytes they need absent.
    if (image.size() < at + static_cast<std::size_t>(width))
        image.resize(at + static_cast<std::size_t>(width), '\0');
    // Low byte first, as the little-endian ELF header demands: 0x1234 with width 2 is stored as 34
    // 12.
    for (int i = 0; i < width; ++i)
        image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// An ELF64 header with the given tables.
struct ElfLayout {
    // An offset or count left at zero means the image has no such table; the entry sizes default
    // to those of ELF64, 56 bytes for a program header and 64 for a section header.
    std::uint64_t phoff = 0, shoff = 0;
    std::uint16_t phnum = 0, shnum = 0, phentsize = 56, shentsize = 64;
    std::size_t length = 64;  // of the whole image, zero-padded
};

// Builds an ELF image in memory: the constructor writes the header alone, then segment() and
// section() fill table entries in place. Both return the object, so a case can chain them and take
// `image` at the end. Entries not filled stay all zero.
struct Elf {
    explicit Elf(const ElfLayout& layout) : m_layout(layout)
    {
        image.assign(layout.length, '\0');
        // The magic, then class 2 (64-bit), data 1 (little-endian) and version 1. The literal is
        // split after \x7f because E is a hex digit and would be read as part of the escape.
        memcpy(image.data(), "\x7f" "ELF\x02\x01\x01", 7);
        // From here the fields go to their fixed ELF64 places: table offsets at 32 and 40, the
        // header's own size at 52, then entry size and count for the program headers (54, 56) and
        // for the section headers (58, 60).
        put(image, 32, layout.phoff, 8);
        put(image, 40, layout.shoff, 8);
        put(image, 52, 64, 2);
        put(image, 54, layout.phentsize, 2);
        put(image, 56, layout.phnum, 2);
        put(image, 58, layout.shentsize, 2);
        put(image, 60, layout.shnum, 2);
    }
    Elf& segment(int index, std::uint64_t offset, std::uint64_t size)
    {
        // Entries are placed 56 bytes apart whatever phentsize the layout claims, so with another
        // entry size only index 0 lands where a reader looks for it.
        const std::size_t at = static_cast<std::size_t>(m_layout.phoff) + static_cast<std::size_t>(index) * 56;
        // Type 1 is a loadable segment; its file offset lies at 8 in the entry and its size in the
        // file at 32.
        put(image, at, 1, 4);
        put(image, at + 8, offset, 8);
        put(image, at + 32, size, 8);
        return *this;
    }
    Elf& section(int index, std::uint32_t type, std::uint64_t offset, std::uint64_t size)
    {
        // Index 0 is the entry ELF reserves, which is why ordinary sections in the cases start at
        // index 1. As with segments, the spacing is fixed, here at 64 bytes.
        const std::size_t at = static_cast<std::size_t>(m_layout.shoff) + static_cast<std::size_t>(index) * 64;
        put(image, at + 4, type, 4);
        put(image, at + 24, offset, 8);
        put(image, at + 32, size, 8);
        return *this;
    }

    std::string image;

private:
    ElfLayout m_layout;
};

// One image and what findStubLength must say of it. `length` is compared only for Ok; `message`
// need only occur somewhere in the error text. The label also names the file the image is written
// to, so it must be unique and fit for a file name.
struct StubLengthCase {
    const char* label;
    std::string image;
    Status status;
    std::int64_t length;   // when Ok
    const char* message;   // when not
};

// The stub ends at the furthest end among the ELF header, both header tables and the bytes of the
// segments and sections. Each Ok case lets a different one of these reach furthest.
std::vector<StubLengthCase> stubLengthCases()
{
    std::vector<StubLengthCase> cases;
    // With no tables the 64-byte header is all there is; the other 36 bytes of the file do not
    // count as stub.
    cases.push_back({"header_only", Elf({.length = 100}).image, Status::Ok, 64, ""});
    // The program headers end at 64 + 2 * 56 = 176 and segment 0 at 200, so segment 1 decides with
    // 300 + 250 = 550.
    cases.push_back({"last_segment", Elf({.phoff = 64, .phnum = 2, .length = 1000}).segment(0, 0, 200).segment(1, 300, 250).image,
                     Status::Ok, 550, ""});
    // The section headers end at 400 + 2 * 64 = 528, beyond the segment's end at 300 and the
    // section's at 170.
    cases.push_back({"section_table_at_the_end",
                     Elf({.phoff = 64, .shoff = 400, .phnum = 1, .shnum = 2, .length = 700}).segment(0, 0, 300).section(1, 1, 120, 50).image,
                     Status::Ok, 528, ""});
    // Here the table ends at 200 + 2 * 64 = 328 and the section after it at 600 + 100 = 700, so
    // stopping at the table would cut the stub short.
    cases.push_back({"section_after_its_table",
                     Elf({.shoff = 200, .shnum = 2, .length = 900}).section(1, 1, 600, 100).image, Status::Ok, 700, ""});
    // Type 8 (SHT_NOBITS) has a size in memory but no bytes in the file. Counting its 1 GiB would
    // put the end far past the 900-byte file; the table's end at 328 stands.
    cases.push_back({"bss_takes_no_room",
                     Elf({.shoff = 200, .shnum = 2, .length = 900}).section(1, 8, 300, 1u << 30).image, Status::Ok, 328, ""});
    {
        // More sections than e_shnum holds: the count is in section 0.
        Elf elf({.shoff = 200, .shnum = 0, .length = 1000});
        // Section 0's size field gives the count 3. Only a reader that takes it from there reaches
        // section 2, which ends at 900 + 50 = 950.
        elf.section(0, 0, 0, 3).section(2, 1, 900, 50);
        cases.push_back({"extended_section_count", elf.image, Status::Ok, 950, ""});
        Elf huge({.shoff = 200, .shnum = 0, .length = 1000});
        // 2^40 headers of 64 bytes would make a table of 64 TiB. The count must be refused as
        // such, not walked.
        huge.section(0, 0, 0, 1ull << 40);
        cases.push_back({"implausible_section_count", huge.image, Status::Damaged, 0, "section count is implausible"});
    }
    // Entry sizes larger than the reader's chunk once made it loop forever.
    cases.push_back({"entries_larger_than_a_chunk",
                     Elf({.phoff = 64, .phnum = 2, .phentsize = 5000, .length = 10064}).segment(0, 0, 300).image,
                     Status::Ok, 10064, ""});
    // 0xffff is the largest value the 16-bit entry size can hold. The single entry ends exactly at
    // the end of the file, which is still allowed.
    cases.push_back({"largest_entry_size",
                     Elf({.shoff = 64, .shnum = 1, .shentsize = 0xffff, .length = 64 + 0xffff}).image, Status::Ok,
                     64 + 0xffff, ""});
    // One byte too many: the segment ends at 501 in a file of 500.
    cases.push_back({"segment_past_the_end", Elf({.phoff = 64, .phnum = 1, .length = 500}).segment(0, 0, 501).image,
                     Status::Damaged, 0, "it is cut off (its segments run past the end of the file)"});
    // The offset is 2^64 - 11, so adding 20 in 64 bits wraps round to 9. A check of that sum alone
    // would find it well inside the 500 bytes and accept the segment.
    cases.push_back({"segment_offset_wraps_around",
                     Elf({.phoff = 64, .phnum = 1, .length = 500}).segment(0, ~0ull - 10, 20).image, Status::Damaged,
                     0, "it is cut off (its segments run past the end of the file)"});
    // The table would end at 400 + 3 * 64 = 592, past the 500 bytes; in the next case it would end
    // at 480 + 56 = 536. The message names which table is cut off.
    cases.push_back({"section_table_past_the_end", Elf({.shoff = 400, .shnum = 3, .length = 500}).image,
                     Status::Damaged, 0, "it is cut off (its section headers run past the end of the file)"});
    cases.push_back({"program_table_past_the_end", Elf({.phoff = 480, .phnum = 1, .length = 500}).image,
                     Status::Damaged, 0, "it is cut off (its program headers run past the end of the file)"});
    // 32 bytes is the size of a 32-bit ELF program header, too small for the 64-bit fields; the 40
    // in the next case is the 32-bit section header's size.
    cases.push_back({"small_program_entries", Elf({.phoff = 64, .phnum = 1, .phentsize = 32, .length = 500}).image,
                     Status::Damaged, 0, "program headers are malformed"});
    cases.push_back({"small_section_entries", Elf({.shoff = 64, .shnum = 1, .shentsize = 40, .length = 500}).image,
                     Status::Damaged, 0, "section headers are malformed"});
    cases.push_back({"not_elf", std::string(200, 'M'), Status::Damaged, 0, "is not a self-extracting archive"});
    // The magic is right, but six bytes cannot hold a header, so the answer is the same as for a
    // file that is no ELF at all.
    cases.push_back({"shorter_than_an_elf_header", std::string("\x7f" "ELF\x02\x01", 6), Status::Damaged, 0,
                     "is not a self-extracting archive"});
    {
        std::string elf32 = Elf({.length = 100}).image;
        // Byte 4 is the class, where 1 means 32-bit. Below, byte 5 is the byte order, where 2
        // means big-endian. Both share one message.
        elf32[4] = 1;
        cases.push_back({"elf32", elf32, Status::Damaged, 0, "not a 64-bit little-endian executable"});
        std::string bigEndian = Elf({.length = 100}).image;
        bigEndian[5] = 2;
        cases.push_back({"big_endian", bigEndian, Status::Damaged, 0, "not a 64-bit little-endian executable"});
    }
    return cases;
}

TEST(FindStubLength, ReadsTheEndFromTheElfHeaders)
{
    TempDir dir;
    for (const StubLengthCase& row : stubLengthCases()) {
        SCOPED_TRACE(row.label);
        const std::string path = dir.file(row.label);
        writeFile(path, row.image);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // No valid length is -1, so an Ok that leaves the length unset fails the comparison below.
        std::int64_t length = -1;
        reader::ReadError error;
        EXPECT_EQ(reader::findStubLength(fd, static_cast<std::int64_t>(row.image.size()), &length, &error), row.status)
            << error.message;
        if (row.status == Status::Ok)
            EXPECT_EQ(length, row.length);
        else
            EXPECT_NE(std::string(error.message).find(row.message), std::string::npos) << error.message;
        ::close(fd);
    }
}

// ---- Opening, checking, extracting ------------------------------------------------

class SetReaderTest : public StubFixture {
protected:
    // Runs after every test, also when an assertion ended it early, when the open failed or when
    // the test closed the set itself. closeSet must therefore bear being called again on a closed
    // reader.
    void TearDown() override { reader::closeSet(&m_reader); }

    // Reports the reader's message on failure and hands the status back. ASSERT cannot be used in
    // a function that returns a value, so callers wrap the call in ASSERT_EQ to stop the test.
    Status open(const std::string& path)
    {
        const Status status = reader::openSet(&m_reader, path.c_str(), &m_error);
        EXPECT_EQ(status, Status::Ok) << m_error.message;
        return status;
    }

    reader::SetReader m_reader;
    reader::ReadError m_error;
};

TEST_F(SetReaderTest, OpenFillsTheSetInfo)
{
    // 700,000 bytes split at 300,000 give pieces of 300,000, 300,000 and 100,000, hence the file
    // count of 3 below, file 0 included.
    const PackedSet set = pack("report.pdf", patternBytes(700'000, 1), "pw", 300'000);
    ASSERT_EQ(open(set.file0), Status::Ok);
    // A reference, not a copy: the expectations after checkSet see what that call filled in.
    const reader::SetInfo& info = m_reader.info;
    EXPECT_EQ(info.stubLength, static_cast<std::int64_t>(stubBytes().size()));
    // The last two terms are the lengths of the password "pw" and of the stem "report", so the sum
    // changes with either.
    EXPECT_EQ(info.headerLength, 7 + 4 + 2 + 6);
    EXPECT_EQ(info.firstFileLength, 300'000);
    EXPECT_EQ(info.fileCount, 3);
    EXPECT_FALSE(info.cryptOnly);
    EXPECT_TRUE(info.scrambled);
    EXPECT_EQ(std::string(info.name), "report.pdf");
    EXPECT_EQ(std::string(info.stem), setFolder() + "/report");
    // Opening alone does not mark the set as checked. That takes checkSet, after which the payload
    // size is looked at as well.
    EXPECT_FALSE(info.checked);

    EXPECT_EQ(reader::checkSet(&m_reader, nullptr, nullptr, &m_error), Status::Ok) << m_error.message;
    EXPECT_TRUE(info.checked);
    EXPECT_EQ(info.payloadSize, 700'000);
}

TEST_F(SetReaderTest, OpeningAMissingFileIsAnIoFailure)
{
    EXPECT_EQ(reader::openSet(&m_reader, (setFolder() + "/absent.exe").c_str(), &m_error), Status::Io);
    EXPECT_EQ(std::string(m_error.message), "Cannot open " + setFolder() + "/absent.exe: No such file or directory");
    // TearDown still closes this reader, so a failed open must not leave a descriptor number
    // behind in it.
    EXPECT_EQ(m_reader.fd0, -1);
}

TEST_F(SetReaderTest, CheckReportsEveryProblemAndKeepsTheFirst)
{
    const PackedSet set = pack("a.bin", patternBytes(1'000'000, 1), "", 120'000);
    // parts[0] is a.1, so the indexes below are one less than the number in the name. With five
    // parts or more, a.4 is not the last one and its full length is the whole split size: 120,000
    // - 100 = 119,900 bytes short.
    ASSERT_GE(set.parts.size(), 5u);
    fs::remove(set.parts[1]);
    fs::resize_file(set.parts[3], 100);
    ASSERT_EQ(open(set.file0), Status::Ok);
    std::vector<std::string> problems;
    // The lambda captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the context argument.
    auto sink = [](void* context, const char* problem) {
        static_cast<std::vector<std::string>*>(context)->push_back(problem);
    };
    EXPECT_EQ(reader::checkSet(&m_reader, sink, &problems, &m_error), Status::Damaged);
    EXPECT_EQ(problems, (std::vector<std::string>{"a.2 is missing", "a.4 is 119,900 bytes short"}));
    EXPECT_EQ(std::string(m_error.message), "a.2 is missing");
    EXPECT_FALSE(m_reader.info.checked);
}

TEST_F(SetReaderTest, PasswordsMatchOnlyTheStoredOneExactly)
{
    // The length is given because the password holds a NUL, at which a string built from the bare
    // literal would end, leaving just "pa". CryptOnly stands where other tests give a split size.
    const PackedSet set = pack("p.txt", "x", std::string("pa\0ss", 5), CryptOnly);
    ASSERT_EQ(open(set.file0), Status::Ok);
    const auto matches = [this](const std::string& password) {
        return reader::passwordMatches(&m_reader, reinterpret_cast<const std::uint8_t*>(password.data()),
                                       password.size());
    };
    EXPECT_TRUE(matches(std::string("pa\0ss", 5)));
    // This would match if the comparison stopped at the NUL. The next ones are a byte too long,
    // different in the last letter's case, and empty.
    EXPECT_FALSE(matches("pa"));
    EXPECT_FALSE(matches(std::string("pa\0ss!", 6)));
    EXPECT_FALSE(matches(std::string("pa\0sS", 5)));
    EXPECT_FALSE(matches(""));

    const PackedSet plain = pack("q.txt", "x", "", 102'400);
    ASSERT_EQ(open(plain.file0), Status::Ok);
    // A set packed without a password turns none away.
    EXPECT_TRUE(matches("anything"));
}

// Records each progress call. onCall decides the answer to the reader: true carries on, false
// cancels.
struct ProgressLog {
    std::vector<std::int64_t> done;
    std::int64_t total = 0;
    std::function<bool()> onCall = [] { return true; };
};

bool logProgress(void* context, std::int64_t done, std::int64_t total)
{
    auto* log = static_cast<ProgressLog*>(context);
    // Stored before onCall runs, so that onCall can count the present call too; the cancelling
    // test relies on this.
    log->done.push_back(done);
    log->total = total;
    return log->onCall();
}

TEST_F(SetReaderTest, ExtractReportsProgressAndWhereItWrote)
{
    const std::string source = patternBytes(2'300'000, 3);
    const PackedSet set = pack("prog.bin", source, "k", 1'100'000);
    ASSERT_EQ(open(set.file0), Status::Ok);
    ProgressLog log;
    reader::ExtractOptions options;
    // The options hold bare pointers, so the folder's string must outlive the extractSet call.
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    options.password = reinterpret_cast<const std::uint8_t*>("k");
    options.passwordLength = 1;
    options.progress = logProgress;
    options.progressContext = &log;
    char written[PATH_MAX] = {};
    ASSERT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, written, &m_error), Status::Ok) << m_error.message;
    EXPECT_EQ(std::string(written), outFolder() + "/prog.bin");
    EXPECT_EQ(readFile(written), source);
    ASSERT_FALSE(log.done.empty());
    EXPECT_EQ(log.total, 2'300'000);
    EXPECT_EQ(log.done.back(), 2'300'000);
    // Equal neighbours pass: progress may stand still but never go back.
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    EXPECT_EQ(m_reader.tempActive, 0);
}

TEST_F(SetReaderTest, ACancelledExtractionLeavesNothing)
{
    const PackedSet set = pack("stop.bin", patternBytes(2'300'000, 3), "", 1'100'000);
    ASSERT_EQ(open(set.file0), Status::Ok);
    ProgressLog log;
    // The first call sees a size of 1 and goes on, the second sees 2 and cancels. A count of
    // exactly 2 afterwards shows that the reader did not call again once it was told to stop.
    log.onCall = [&log] { return log.done.size() < 2; };
    reader::ExtractOptions options;
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    options.progress = logProgress;
    options.progressContext = &log;
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::Cancelled);
    EXPECT_EQ(log.done.size(), 2u);
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

TEST_F(SetReaderTest, APartThatShrinksDuringExtractionIsCaught)
{
    const PackedSet set = pack("race.bin", patternBytes(2'300'000, 3), "", 1'100'000);
    // 2,300,000 bytes make 1,100,000 in file 0, as much in race.1 and 100,000 in race.2, the one
    // that is cut.
    ASSERT_EQ(set.parts.size(), 2u);
    ASSERT_EQ(open(set.file0), Status::Ok);
    ProgressLog log;
    const std::string last = set.parts[1];
    // The first progress call cuts race.2 to 10 bytes, when extraction is already under way; later
    // calls only repeat that. The reader must then say that the part changed and remove what it
    // had written.
    log.onCall = [&last] {
        fs::resize_file(last, 10);
        return true;
    };
    reader::ExtractOptions options;
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    options.progress = logProgress;
    options.progressContext = &log;
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::Damaged);
    EXPECT_EQ(std::string(m_error.message), "race.2 changed while the archive was read");
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

TEST_F(SetReaderTest, CopiesAcrossFileSystemsWhereTheKernelCannot)
{
    // Between file systems of different kinds copy_file_range refuses, and
    // the copy goes through the buffer in pieces smaller than a kernel run.
    struct stat here;
    struct stat shm;
    // On a single file system the kernel could do the copy after all and the test would prove
    // nothing, so it is skipped.
    if (::stat(setFolder().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char pattern[] = "/dev/shm/farrowdeck-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string output = pattern;
    const std::string source = patternBytes(5'500'000, 21);
    // The split size exceeds the 5,500,000 bytes, so the whole payload lies in one file and is
    // copied in one long run.
    const PackedSet set = pack("wide.bin", source, "", 6'000'000);
    ASSERT_EQ(open(set.file0), Status::Ok);
    reader::ExtractOptions options;
    options.outputDir = output.c_str();
    const Status status = reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error);
    // The result is read and the folder removed before anything is asserted, since a failed ASSERT
    // returns at once and would leave the folder in /dev/shm.
    const std::string rebuilt = status == Status::Ok ? readFile(output + "/wide.bin") : "";
    fs::remove_all(output);
    ASSERT_EQ(status, Status::Ok) << m_error.message;
    EXPECT_EQ(rebuilt, source);
}

// A stub whose length puts the payload on a page boundary (S + H a multiple
// of 4096) lets the unscrambled copy run in the kernel; elsewhere the bytes
// go through the buffer. Both must rebuild the same file, on this file system
// and (where /dev/shm is another) across two.
TEST_F(SetReaderTest, PageAlignedPayloadsAreCopiedInTheKernel)
{
    const std::int64_t headerLength = 7 + 4 + 7;  // "aligned.bin", no password
    const auto stubLength = static_cast<std::size_t>(2 * 4096 - headerLength);
    // Must come before pack(), which puts this stub at the front of the set. Its one segment
    // covers the whole image, so the reader finds the stub's end at 8192 - 18 = 8174.
    writeFile(appFolder() + LinuxStubRelativePath,
              Elf({.phoff = 64, .phnum = 1, .length = stubLength}).segment(0, 0, stubLength).image);
    const std::string source = patternBytes(5'000'000, 23);
    // 300 pages are 1,228,800 bytes, so the pieces also start on page boundaries in the rebuilt
    // file: four full ones and a last one of 84,800 bytes.
    const PackedSet set = pack("aligned.bin", source, "", 300 * 4096);
    ASSERT_EQ(open(set.file0), Status::Ok);
    // Guards the premise: were the header's length to change, the payload would lose its alignment
    // and the test would still pass, but by way of the buffer.
    ASSERT_EQ(m_reader.info.stubLength + m_reader.info.headerLength, 2 * 4096);

    std::vector<std::string> outputs{outFolder()};
    struct stat here;
    struct stat shm;
    if (::stat(setFolder().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
        char pattern[] = "/dev/shm/farrowdeck-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        outputs.push_back(pattern);
    }
    for (const std::string& output : outputs) {
        SCOPED_TRACE(output);
        reader::ExtractOptions options;
        options.outputDir = output.c_str();
        const Status status = reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error);
        const std::string rebuilt = status == Status::Ok ? readFile(output + "/aligned.bin") : "";
        // Only the folder made in /dev/shm is removed here, and before the assertions, which may
        // leave the test.
        if (output != outFolder())
            fs::remove_all(output);
        ASSERT_EQ(status, Status::Ok) << m_error.message;
        EXPECT_EQ(rebuilt, source);
    }
}

// Stands in for the person asked: `answer` is what the callback returns, while `calls` and `path`
// show whether and about which file it was asked.
struct Confirmation {
    int calls = 0;
    std::string path;
    bool answer = false;
};

bool confirm(void* context, const char* path)
{
    auto* confirmation = static_cast<Confirmation*>(context);
    ++confirmation->calls;
    confirmation->path = path;
    return confirmation->answer;
}

TEST_F(SetReaderTest, AnExistingOutputIsReplacedOnlyWhenConfirmedOrForced)
{
    const PackedSet set = pack("same.txt", "new contents", "", 102'400);
    const std::string target = outFolder() + "/same.txt";
    ASSERT_EQ(open(set.file0), Status::Ok);
    Confirmation confirmation;
    reader::ExtractOptions options;
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    options.confirmReplace = confirm;
    options.confirmContext = &confirmation;

    // Three runs on one open set: refused, agreed and forced. The target is put back to "old"
    // before the forced run, or its contents would already match and show nothing.
    writeFile(target, "old");
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::OutputExists);
    EXPECT_EQ(confirmation.calls, 1);
    EXPECT_EQ(confirmation.path, target);
    EXPECT_EQ(readFile(target), "old");
    // The refusal must leave no temporary file beside the old one either.
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"same.txt"});

    confirmation.answer = true;
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::Ok);
    EXPECT_EQ(confirmation.calls, 2);
    EXPECT_EQ(readFile(target), "new contents");

    writeFile(target, "old");
    options.force = true;
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::Ok);
    EXPECT_EQ(confirmation.calls, 2) << "--force does not ask";
    EXPECT_EQ(readFile(target), "new contents");
}

TEST_F(SetReaderTest, ExtractRefusesAWrongOrMissingPassword)
{
    const PackedSet set = pack("w.txt", "abc", "right", CryptOnly);
    ASSERT_EQ(open(set.file0), Status::Ok);
    reader::ExtractOptions options;
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    // No password is set in the options yet. A missing and a wrong one give the same status, so
    // only the message tells them apart.
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::WrongPassword);
    EXPECT_EQ(std::string(m_error.message), "A password is needed");
    options.password = reinterpret_cast<const std::uint8_t*>("wrong");
    options.passwordLength = 5;
    EXPECT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::WrongPassword);
    EXPECT_EQ(std::string(m_error.message), "Wrong password");
    EXPECT_TRUE(folderEntries(outFolder()).empty());
}

// A password given before the set's files are checked has its key derived
// meanwhile; that key stands for that password only.
TEST_F(SetReaderTest, AKeyDerivedAheadIsTakenOnlyForItsOwnPassword)
{
    const std::string source = m_dir.path() + "/secret.bin";
    writeFile(source, patternBytes(300'000, 3));
    // Packed once through the command line, for its --encrypt option; each case below opens this
    // same set afresh.
    const ProcessResult packed = runProcess({FD_CLI_PATH, "pack", source, "--split", "100000", "--encrypt",
                                             "--output-dir", setFolder(), "--quiet", "--for", "linux"},
                                            withPassword("right"));
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const auto bytes = [](const char* text) { return reinterpret_cast<const std::uint8_t*>(text); };
    struct Case {
        const char* label;
        const char* ahead;
        const char* tried;  // null: the set is closed untried
        Status status;
    };
    // The key derived ahead may be right, useless or never asked for. A wrong one must not spoil
    // the right password, and a right one must not let a wrong password through.
    const Case cases[] = {
        {"the same password", "right", "right", Status::Ok},
        {"another password ahead", "wrong", "right", Status::Ok},
        {"a wrong password tried", "right", "wrong", Status::WrongPassword},
        {"closed untried", "right", nullptr, Status::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(open(setFolder() + "/secret.exe"), Status::Ok);
        ASSERT_EQ(reader::checkSet(&m_reader, nullptr, nullptr, &m_error), Status::Ok) << m_error.message;
        reader::deriveKeyAhead(&m_reader, bytes(c.ahead), strlen(c.ahead));
        // With false this passes before any password was accepted, even when the one given ahead
        // is wrong, so it cannot depend on the key. The call with true further down does need it.
        EXPECT_EQ(reader::checkContent(&m_reader, false, nullptr, nullptr, nullptr, nullptr, &m_error), Status::Ok)
            << m_error.message;
        if (c.tried) {
            EXPECT_EQ(reader::checkPassword(&m_reader, bytes(c.tried), strlen(c.tried), &m_error), c.status)
                << m_error.message;
            // Every chunk opens with the key it took.
            if (c.status == Status::Ok) {
                EXPECT_EQ(reader::checkContent(&m_reader, true, nullptr, nullptr, nullptr, nullptr, &m_error),
                          Status::Ok)
                    << m_error.message;
            }
        }
        // The next case opens the same reader again. In the last case this close has to dispose of
        // a key that nobody took.
        reader::closeSet(&m_reader);
    }
}

// The key an encrypted set's password gave is cleared once it is of no
// more use: when the password was wrong, and when the set is closed after
// its file was rebuilt.
TEST_F(SetReaderTest, TheKeyIsClearedWhenTheSetIsDoneWith)
{
    const std::string source = m_dir.path() + "/keyed.bin";
    writeFile(source, patternBytes(200'000, 5));
    const ProcessResult packed = runProcess({FD_CLI_PATH, "pack", source, "--crypt-only", "--encrypt", "--output-dir",
                                             setFolder(), "--quiet", "--for", "linux"},
                                            withPassword("right"));
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const auto zero = [this] {
        return std::all_of(std::begin(m_reader.key), std::end(m_reader.key), [](std::uint8_t b) { return b == 0; });
    };
    const auto bytes = [](const char* text) { return reinterpret_cast<const std::uint8_t*>(text); };

    ASSERT_EQ(open(setFolder() + "/keyed.exe"), Status::Ok);
    ASSERT_EQ(reader::checkSet(&m_reader, nullptr, nullptr, &m_error), Status::Ok) << m_error.message;
    // The wrong password comes first on purpose: the same open set must still accept the right one
    // afterwards.
    EXPECT_EQ(reader::checkPassword(&m_reader, bytes("wrong"), 5, &m_error), Status::WrongPassword);
    EXPECT_TRUE(zero()) << "a wrong password's key is kept";
    ASSERT_EQ(reader::checkPassword(&m_reader, bytes("right"), 5, &m_error), Status::Ok) << m_error.message;
    // Without this, the checks for a cleared key would also pass if the key were never stored at
    // all.
    EXPECT_FALSE(zero()) << "the right password gave no key";
    reader::ExtractOptions options;
    const std::string output = outFolder();
    options.outputDir = output.c_str();
    options.password = bytes("right");
    options.passwordLength = 5;
    ASSERT_EQ(reader::extractSet(&m_reader, options, nullptr, nullptr, nullptr, &m_error), Status::Ok)
        << m_error.message;
    EXPECT_EQ(readFile(outFolder() + "/keyed.bin"), patternBytes(200'000, 5));
    // Closed here rather than left to TearDown, so that the key can be looked at afterwards.
    reader::closeSet(&m_reader);
    EXPECT_TRUE(zero()) << "the key outlives its set";
    EXPECT_EQ(m_reader.keyAhead, nullptr);
}

// ---- Text ------------------------------------------------------------------

TEST(SetReaderText, CountsGetThousandsSeparators)
{
    // 999 and 1000 stand on either side of the first separator. INT64_MIN is there because its
    // magnitude does not fit in an int64_t, so simply negating the value would overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1024, "1,024"}, {1234567, "1,234,567"},
        {-1234, "-1,234"}, {INT64_MAX, "9,223,372,036,854,775,807"}, {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : cases) {
        // The longest text, that of INT64_MIN, takes 26 characters and the closing NUL.
        char out[40];
        EXPECT_STREQ(reader::formatCount(value, out, sizeof out), text);
    }
    char small[4];
    // "123,456" does not fit in four bytes: it is cut to three characters, which leaves room for
    // the NUL.
    EXPECT_STREQ(reader::formatCount(123456, small, sizeof small), "123");
}

TEST(SetReaderText, PrintableNamesEscapeControlBytes)
{
    reader::SetInfo info;
    // Twelve bytes with a NUL among them, so the length is given here and in nameLength; a reader
    // that went by the NUL would lose the end of the name.
    const std::string name = std::string("a\x1b[2J\\b\0c\x7f\xc3\xa9", 12);
    memcpy(info.name, name.data(), name.size());
    info.nameLength = name.size();
    char out[64];
    // The backslash is escaped too, as \x5c, so that a name spelling out "\x1b" cannot pass for an
    // escaped control byte. The two bytes of the UTF-8 letter at the end stay as they are.
    EXPECT_STREQ(reader::printableName(info, out, sizeof out), "a\\x1b[2J\\x5cb\\x00c\\x7f\xc3\xa9");
}

}  // namespace
}  // namespace farrowdeck::test
