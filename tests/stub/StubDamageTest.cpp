// Sets that are incomplete, damaged or forged: the stub names the problem,
// exits with the documented code and writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "pack/JobRules.h"
#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Exit code expected for every bad set in these tests, whether a part is missing, a length is
// wrong or the header is refused.
constexpr int Damaged = 4;
// Split size of the test set: the length of report.exe and of each part except the last. The byte
// counts in the expected messages depend on it.
constexpr std::int64_t PartSize = 150'000;

// Cuts a file or makes it longer; growth is filled with zero bytes. last_part_too_long needs the
// growth, as it takes report.3 from 40,000 bytes to 150,001.
void resize(const std::string& path, std::int64_t length)
{
    fs::resize_file(path, static_cast<std::uintmax_t>(length));
}

// Writes the whole file again, with count bytes of 'x' after the old contents.
void append(const std::string& path, std::size_t count)
{
    writeFile(path, readFile(path) + std::string(count, 'x'));
}

// report.exe and report.1 to report.3, the last one 40,000 bytes long.
class DamagedSet : public StubFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first: it reads the stub, whose length the next step needs.
        StubFixture::SetUp();
        const std::int64_t headerSize =
            static_cast<std::int64_t>(stubBytes().size()) + archiveHeaderLength(".pdf", "abc", "report");
        // Stub, header and contents come to 490,000 bytes together, because the header size is
        // taken off the contents. That fills three files of 150,000 (report.exe, report.1 and
        // report.2) and leaves 40,000 for report.3, however large the stub is within its first
        // file.
        m_set = pack("report.pdf", patternBytes(static_cast<std::size_t>(3 * PartSize - headerSize + 40'000), 9),
                     "abc", PartSize);
        // A fatal failure in SetUp makes googletest skip the test body, so no row indexes a part
        // that isn't there.
        ASSERT_EQ(m_set.parts.size(), 3u);
        ASSERT_EQ(fs::file_size(m_set.parts[2]), 40'000u);
    }

    // Runs the stub on the set and checks that nothing was written.
    ProcessResult extractNothing(int expectedExit)
    {
        // Call this after the damage is done: the listing then already lacks a removed part, and
        // only changes made by the stub count.
        const auto before = folderEntries(setFolder());
        ProcessResult result = runStub(m_set.file0, {}, withPassword("abc"));
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        EXPECT_EQ(folderEntries(setFolder()), before);
        EXPECT_NE(result.err.find("Nothing was written."), std::string::npos) << result.err;
        return result;
    }

    // n is the number in the file name, so part(2) is report.2, held at index 1.
    std::string part(int n) const { return m_set.parts[static_cast<std::size_t>(n - 1)]; }

    PackedSet m_set;
};

struct Damage {
    const char* label;
    // Damages the freshly packed set on disk. Rows use the length of stub to place a cut in
    // report.exe before, at or after the stub's end.
    std::function<void(const PackedSet&, const std::string& stub)> apply;
    std::vector<std::string> messages;  // each a line of standard error
};

// Named rows print as their label, not as bytes.
void PrintTo(const Damage& row, std::ostream* out) { *out << row.label; }

// The rows fix the length rules: report.1 and report.2 must have exactly 150,000 bytes, while
// report.3 may be shorter but neither empty nor longer. That is why its 40,000 bytes are no
// problem in themselves.
const Damage Damages[] = {
    {"missing_part", [](const PackedSet& set, const std::string&) { fs::remove(set.parts[2]); },
     {"report.3 is missing"}},
    {"short_part", [](const PackedSet& set, const std::string&) { resize(set.parts[1], PartSize - 1024); },
     {"report.2 is 1,024 bytes short"}},
    {"long_part", [](const PackedSet& set, const std::string&) { append(set.parts[0], 10); },
     {"report.1 is 10 bytes too long"}},
    {"last_part_too_long", [](const PackedSet& set, const std::string&) { resize(set.parts[2], PartSize + 1); },
     {"report.3 is 1 byte too long"}},
    {"last_part_empty", [](const PackedSet& set, const std::string&) { resize(set.parts[2], 0); },
     {"report.3 is empty"}},
    {"part_is_a_folder",
     [](const PackedSet& set, const std::string&) {
         // A folder takes over the name, so a check that only asks whether the path exists would
         // let it through.
         fs::remove(set.parts[1]);
         fs::create_directory(set.parts[1]);
     },
     {"report.2 is not a file"}},
    {"part_is_a_fifo",
     [](const PackedSet& set, const std::string&) {
         // Opening a fifo for reading would wait for a writer forever.
         fs::remove(set.parts[1]);
         ASSERT_EQ(::mkfifo(set.parts[1].c_str(), 0600), 0);
     },
     {"report.2 is not a file"}},
    {"several_problems_all_named",
     [](const PackedSet& set, const std::string&) {
         // Each part fails in its own way, so stopping at the first problem would lose the other
         // two lines. report.2 keeps 1 byte of 150,000 and is 149,999 short; report.3 grows from
         // 40,000 to 190,000, which is 40,000 over the limit.
         fs::remove(set.parts[0]);
         resize(set.parts[1], 1);
         append(set.parts[2], PartSize);
     },
     {"report.1 is missing", "report.2 is 149,999 bytes short", "report.3 is 40,000 bytes too long"}},
    // File 0 sets the split size, so a short one makes the whole parts
    // look long; it is file 0 that is named.
    {"first_file_short",
     [](const PackedSet& set, const std::string&) {
         // This leaves 149,999 bytes. Taken as the split size, that would put report.1 and
         // report.2 one byte over.
         resize(set.file0, static_cast<std::int64_t>(fs::file_size(set.file0)) - 1);
     },
     {"report.exe is 1 byte short"}},
    {"header_cut_off",
     [](const PackedSet& set, const std::string& stub) {
         // Nine bytes hold the part count (4), the extension's length byte (1) and ".pdf" (4), so
         // the file ends just before the password's length byte.
         resize(set.file0, static_cast<std::int64_t>(stub.size()) + 9);
     },
     {"report.exe is damaged: its header is cut off (the file ends inside it)"}},
    {"cut_off_inside_the_stub",
     [](const PackedSet& set, const std::string& stub) {
         // The section header table is the stub's tail; the program still runs.
         resize(set.file0, static_cast<std::int64_t>(stub.size()) - 10);
     },
     {"report.exe is damaged: it is cut off (its section headers run past the end of the file)"}},
    {"nothing_after_the_stub",
     [](const PackedSet& set, const std::string& stub) {
         // Not one header byte is left, which has a message of its own, apart from the one for a
         // header that is cut off.
         resize(set.file0, static_cast<std::int64_t>(stub.size()));
     },
     {"report.exe holds no archive: it ends where the self-extractor ends"}},
};

class StubDamage : public DamagedSet, public ::testing::WithParamInterface<Damage> {};

// SetUp packs a new set for each row, so the damage of one row can't reach the next.
TEST_P(StubDamage, NamesTheProblemAndWritesNothing)
{
    GetParam().apply(m_set, stubBytes());
    const ProcessResult result = extractNothing(Damaged);
    // The added line break makes the message end its line, so a longer number or extra text after
    // it fails the row. What stands before it is not compared.
    for (const std::string& message : GetParam().messages)
        EXPECT_NE(result.err.find(message + "\n"), std::string::npos) << "missing: " << message << "\n" << result.err;

    // --check and --info report the same and write nothing either.
    const ProcessResult check = runStub(m_set.file0, {"--check"}, withPassword("abc"));
    EXPECT_EQ(check.exitCode, Damaged);
    // Only the row's first message is looked for here; the full list was matched against the plain
    // run above.
    EXPECT_NE(check.err.find(GetParam().messages.front()), std::string::npos) << check.err;
    EXPECT_FALSE(fs::exists(setFolder() + "/report.pdf"));
}

// The labels become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Sets, StubDamage, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DamagedSet, InfoOfAnIncompleteSetGivesNoSize)
{
    // The run below gets no password, as runStub takes the variable out of the environment; --info
    // has to answer without one.
    fs::remove(part(2));
    const ProcessResult result = runStub(m_set.file0, {"--info"});
    EXPECT_EQ(result.exitCode, Damaged);
    // Files counts report.exe and the three parts the set should have, so it says 4 although only
    // 3 files are left.
    EXPECT_EQ(result.out,
              "Name:      report.pdf\n"
              "Size:      unknown (the set is incomplete)\n"
              "Files:     4\n"
              "Scrambled: yes\n");
    EXPECT_EQ(result.err, "report.2 is missing\n");
}

// ---- Headers made by hand --------------------------------------------------

struct ForgedHeader {
    const char* label;
    std::string afterStub;
    // Expected straight after "forged.exe is damaged: "; more text may follow it.
    std::string message;
};

// Named rows print as their label, not as bytes.
void PrintTo(const ForgedHeader& row, std::ostream* out) { *out << row.label; }

// Takes numbers so that a row can hold zero bytes, which would end a plain string literal, and
// values above 127 such as 200.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

// The header is a part count of four bytes, low byte first, then extension, password and base
// name, each behind one length byte. The first five rows run out of bytes: extension_past_the_end
// promises 10 characters and has 3, no_name_length stops after two zero lengths. The last row is
// complete, but fe ff ff ff reads as 0xfffffffe, which is -2 as a signed number.
const ForgedHeader ForgedHeaders[] = {
    {"inside_the_part_count", bytes({0, 0}), "its header is cut off"},
    {"extension_past_the_end", bytes({0, 0, 0, 0, 10, '.', 't', 'x'}), "its header is cut off"},
    {"password_past_the_end", bytes({0, 0, 0, 0, 0, 200, 1, 2, 3}), "its header is cut off"},
    {"name_past_the_end", bytes({0, 0, 0, 0, 0, 0, 255, 'a', 'b'}), "its header is cut off"},
    {"no_name_length", bytes({0, 0, 0, 0, 0, 0}), "its header is cut off"},
    {"part_count_below_minus_one", bytes({0xfe, 0xff, 0xff, 0xff, 0, 0, 1, 'a'}),
     "its header gives -2 as the number of parts"},
};

class StubForgedHeader : public StubFixture, public ::testing::WithParamInterface<ForgedHeader> {};

TEST_P(StubForgedHeader, IsRefused)
{
    const std::string file0 = craftRaw("forged.exe", GetParam().afterStub);
    const auto before = folderEntries(setFolder());
    const ProcessResult result = runStub(file0, {}, withPassword("x"));
    EXPECT_EQ(result.exitCode, Damaged);
    EXPECT_NE(result.err.find("forged.exe is damaged: " + GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(folderEntries(setFolder()), before);
}

INSTANTIATE_TEST_SUITE_P(Headers, StubForgedHeader, ::testing::ValuesIn(ForgedHeaders),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(StubFixture, AHugePartCountStopsAfterTwentyProblems)
{
    // The header claims 2,147,483,647 parts and none exists, so without a limit the stub would go
    // on naming missing files.
    const std::string file0 = craft("huge.exe", makeHeader(0x7fffffff, "huge", ".bin"), "payload");
    const ProcessResult result = runStub(file0);
    EXPECT_EQ(result.exitCode, Damaged);
    EXPECT_NE(result.err.find("huge.1 is missing\n"), std::string::npos);
    // Both lines are matched as one string, so the notice has to follow the twentieth problem
    // directly.
    EXPECT_NE(result.err.find("huge.20 is missing\n(checking stopped after 20 problems)\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("huge.21"), std::string::npos);
}

// ---- Names that must not be written ----------------------------------------

struct StoredName {
    const char* label;
    std::string baseName;
    std::string extension;
    bool safe;
};

// Named rows print as their label, not as bytes.
void PrintTo(const StoredName& row, std::ostream* out) { *out << row.label; }

// The name to judge is base name and extension joined: "." and "." look harmless apart but give
// "..", while ".." and "." give "...", an ordinary name. nul_byte passes its length of 3, since
// the string would otherwise end at "x".
const StoredName StoredNames[] = {
    {"empty", "", "", false},
    {"dot", ".", "", false},
    {"dot_as_extension", "", ".", false},
    {"dot_dot", "..", "", false},
    {"dot_dot_split", ".", ".", false},
    {"parent_path", "../escaped", ".txt", false},
    {"absolute_path", "/tmp/farrowdeck-escaped", ".txt", false},
    {"slash_in_extension", "a", "./../../escaped", false},
    {"nul_byte", std::string("x\0y", 3), ".txt", false},
    // Control bytes hide or forge what a listing or a terminal shows.
    {"escape_sequence", "\x1b[2Jcleared", ".txt", false},
    {"line_break", "two\nlines", ".txt", false},
    {"carriage_return", "over\rwritten", "", false},
    {"delete_byte", "x\x7f", ".txt", false},
    {"control_in_extension", "a", ".t\x01xt", false},
    // Unusual but plain names stay allowed.
    {"hidden_file", "", ".hidden", true},
    {"three_dots", "..", ".", true},
    {"spaces_and_unicode", "r\xc3\xa9sum\xc3\xa9 final", ".doc", true},
};

class StubStoredName : public StubFixture, public ::testing::WithParamInterface<StoredName> {};

TEST_P(StubStoredName, IsWrittenOnlyWhenItIsAPlainName)
{
    const StoredName& row = GetParam();
    // With a part count of 0 named.exe is the whole set, so no missing part can be the cause of a
    // refusal.
    const std::string file0 = craft("named.exe", makeHeader(0, row.baseName, row.extension), "contents");
    const auto before = folderEntries(setFolder());
    // Watched as well because rows such as ../escaped.txt aim outside the set folder.
    const auto parentBefore = folderEntries(m_dir.path());
    const ProcessResult result = runStub(file0);
    // Allowed names end here; everything after this block is about refused ones.
    if (row.safe) {
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(setFolder() + "/" + row.baseName + row.extension), "contents");
        return;
    }
    EXPECT_EQ(result.exitCode, Damaged);
    EXPECT_NE(result.err.find("is not a plain file name"), std::string::npos) << result.err;
    EXPECT_EQ(folderEntries(setFolder()), before);
    EXPECT_EQ(folderEntries(m_dir.path()), parentBefore);
    // The target of absolute_path. A file left there by something else fails every refused row.
    EXPECT_FALSE(fs::exists("/tmp/farrowdeck-escaped.txt"));
    // --info shows the name with its control bytes escaped.
    const ProcessResult info = runStub(file0, {"--info"});
    EXPECT_EQ(info.exitCode, Damaged);
    EXPECT_EQ(info.out.find('\0'), std::string::npos);
    // These four control bytes come from the rows above. The line break is not among them, since
    // ordinary output contains it.
    for (const std::string& text : {info.out, info.err, result.err})
        EXPECT_TRUE(std::none_of(text.begin(), text.end(),
                                 [](char c) { return c == '\x1b' || c == '\r' || c == '\x7f' || c == '\x01'; }))
            << text;
}

INSTANTIATE_TEST_SUITE_P(Names, StubStoredName, ::testing::ValuesIn(StoredNames),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace farrowdeck::test
