// The format held to bytes written once and kept under tests/golden: the
// command line packs each golden source again and must write the very bytes
// stored after the stub; and each stored set, given today's stub, must
// still be read back by the command line, the test kit's reader and the
// Linux stub. (The Windows stub reads them under Wine in
// tests/stub/WineGoldenSetTest.cpp.)

#include <algorithm>
#include <filesystem>

#include "cli/CliFixture.h"
#include "testkit/SetReader.h"
#include "testkit/GoldenSets.h"
#include "testkit/SetReader.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Any value other than "linux" selects the Windows stub, so a misspelt system passes here and is
// caught by the check on set.system in the first test. The parts are joined with no separator
// between them, so FARROWDECK_APP_DIR has to end in one.
std::string stubPathFor(const std::string& system)
{
    return std::string(FARROWDECK_APP_DIR) + (system == "linux" ? "stubL/stub" : "stubW/stub.exe");
}

std::string testName(const ::testing::TestParamInfo<GoldenSet>& info)
{
    std::string name = info.param.folder;
    // GoogleTest accepts only letters, digits and underscores in a parameter's name, so hyphens in
    // folder names are replaced. Names must also be unique: folders "a-b" and "a_b" would clash.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Where two byte strings first differ, for a failure message.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    // Given both ends, the search stops at the shorter string. "abc" against "abcd" reports
    // lengths 3 and 4 and byte 3, and equal strings report their own length.
    const auto at = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    return "lengths " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(at.first - expected.begin());
}

// The lines of `text`, each with its line feed.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A last line without a line feed still counts: "a\nb" gives "a\n" and "b", and empty text
        // gives no lines. The next start lies past the current one, so the loop ends.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

// Used for reading a set back, whichever way the password was given when it was packed. An empty
// password stands for a set without one and leaves the options at their defaults.
ProcessOptions passwordInVariable(const GoldenSet& set)
{
    return set.password.empty() ? ProcessOptions{} : withPassword(set.password);
}

TEST(GoldenSets, EveryFolderIsListedAndHasItsFiles)
{
    const std::vector<GoldenSet> sets = goldenSets();
    // Without a lower bound, a list that came back empty would let the loop below pass without
    // checking anything.
    ASSERT_GE(sets.size(), 4u);
    std::vector<std::string> listed;
    for (const GoldenSet& set : sets) {
        SCOPED_TRACE(set.folder);
        listed.push_back(set.folder);
        EXPECT_TRUE(fs::is_regular_file(set.sourcePath()));
        EXPECT_TRUE(fs::is_regular_file(set.path("file0.tail")));
        EXPECT_EQ(set.splitPastStub == 0, set.partNames().empty()) << "parts exactly when split";
        // The stored lines leave out file 0's and hold one more line than there are parts: a set
        // with three parts stores four lines, and its full checksum file has five.
        EXPECT_EQ(set.partNames().size() + 1, linesOf(set.checksumLines()).size());
        EXPECT_TRUE(set.system == "windows" || set.system == "linux") << set.system;
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(goldenFolder()))
        if (entry.is_directory())
            folders.push_back(entry.path().filename().string());
    // Directory order is unspecified, so both lists are sorted before they are compared. The
    // comparison works both ways, and also fails on a folder listed twice.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, listed) << "a folder that sets.tsv does not list is tested by nothing";
}

class GoldenPack : public CliFixture, public ::testing::WithParamInterface<GoldenSet> {};

// Packing the source as the set was made gives the stored bytes after the
// stub: header, payload slices and checksum lines.
TEST_P(GoldenPack, WritesTheStoredBytesAfterTheStub)
{
    const GoldenSet& set = GetParam();
    const std::string stub = readFile(stubPathFor(set.system));
    fs::create_directories(m_dir.file("in"));
    fs::create_directories(m_dir.file("out"));
    const std::string source = m_dir.file("in/" + set.source);
    fs::copy_file(set.sourcePath(), source);

    std::vector<std::string> args{"pack", source, "-o", m_dir.file("out"), "--for", set.system};
    // A splitPastStub of zero marks a set made without splitting. Otherwise the split size is
    // today's stub size plus the stored distance, so the room left after the stub stays the same
    // when the stub grows: a stub of 300,000 bytes and a distance of 1,000 give 301,000.
    if (set.splitPastStub == 0)
        args.push_back("--crypt-only");
    else
        args.insert(args.end(), {"--split", std::to_string(static_cast<std::int64_t>(stub.size()) + set.splitPastStub)});
    ProcessOptions options;
    // Each set records how its password was handed over, and packing repeats that way. The line
    // feed added for a file or standard input ends the line and is not part of set.password. An
    // unknown value stops the test at the "none" check.
    if (set.passwordVia == "file") {
        writeFile(m_dir.file("password.txt"), set.password + "\n");
        args.insert(args.end(), {"--password-file", m_dir.file("password.txt")});
    } else if (set.passwordVia == "stdin") {
        args.push_back("--password-stdin");
        options.input = set.password + "\n";
    } else if (set.passwordVia == "variable") {
        options = withPassword(set.password);
    } else {
        ASSERT_EQ("none", set.passwordVia);
        args.push_back("--no-password");
    }
    const ProcessResult packed = cli(args, options);
    ASSERT_EQ(0, packed.exitCode) << packed.err;

    const std::string file0Name = set.stem() + ".exe";
    std::vector<std::string> expectedFiles{file0Name, set.stem() + ".sha256"};
    for (const std::string& part : set.partNames())
        expectedFiles.push_back(part);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // The whole folder is compared, so an extra file fails as surely as a missing one. The .exe
    // name is expected for Linux sets too.
    ASSERT_EQ(expectedFiles, folderEntries(m_dir.file("out")));

    const std::string file0 = readFile(m_dir.file("out/" + file0Name));
    // This has to stop the test, because substr below throws when its start lies past the end of
    // the string.
    ASSERT_GE(file0.size(), stub.size());
    // The comparison uses the stub as stubAsCarried gives it for this file 0, not the bytes just
    // read from disk. It succeeds only if that form is as long as the stub on disk, which is what
    // makes the cut at stub.size() the start of the tail.
    EXPECT_TRUE(file0.compare(0, stub.size(), stubAsCarried(stub, file0)) == 0) << "file 0 begins with the stub";
    const std::string tail = file0.substr(stub.size());
    const std::string goldenTail = readFile(set.path("file0.tail"));
    // Comparing inside EXPECT_TRUE keeps a failure readable: it prints lengths and an offset,
    // where EXPECT_EQ would print both binary strings.
    EXPECT_TRUE(goldenTail == tail) << "file 0 after the stub: " << firstDifference(goldenTail, tail);
    for (const std::string& part : set.partNames()) {
        const std::string golden = readFile(set.path(part));
        const std::string written = readFile(m_dir.file("out/" + part));
        EXPECT_TRUE(golden == written) << part << ": " << firstDifference(golden, written);
    }

    // File 0's line first, as sha256sum computes it; then the stored lines.
    const std::vector<std::string> lines = linesOf(readFile(m_dir.file("out/" + set.stem() + ".sha256")));
    // Both front() and begin() + 1 below need at least one line.
    ASSERT_FALSE(lines.empty());
    // File 0's line covers the stub as well, so it changes with every change of the stub. It is
    // therefore computed afresh, and only the lines after it are compared with stored ones.
    EXPECT_EQ(sha256sumLine(m_dir.file("out"), file0Name), lines.front());
    EXPECT_EQ(linesOf(set.checksumLines()), std::vector<std::string>(lines.begin() + 1, lines.end()));
}

INSTANTIATE_TEST_SUITE_P(Stored, GoldenPack, ::testing::ValuesIn(goldenSets()), testName);

// Each stored set with either of today's stubs before it: the stored tail
// does not depend on which.
struct GoldenRead {
    GoldenSet set;
    // Points at a string literal, so it stays valid for as long as the rows are used.
    const char* system;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GoldenRead. Without it a failing row would be shown as raw bytes.
void PrintTo(const GoldenRead& row, std::ostream* out)
{
    *out << row.set.folder << " with the " << row.system << " stub";
}

// Pairs each set with both systems, whatever system it was packed for: four sets give eight rows.
std::vector<GoldenRead> goldenReads()
{
    std::vector<GoldenRead> rows;
    for (const GoldenSet& set : goldenSets())
        for (const char* system : {"windows", "linux"})
            rows.push_back({set, system});
    return rows;
}

class GoldenRebuild : public CliFixture, public ::testing::WithParamInterface<GoldenRead> {
protected:
    // Puts the stored files behind the chosen stub and keeps the path of the resulting file 0. The
    // "back" folder starts empty, which expectSourceRebuilt relies on when it expects a single
    // entry there.
    void SetUp() override
    {
        const GoldenRead& row = GetParam();
        m_source = readFile(row.set.sourcePath());
        m_file0 = rebuildGoldenSet(row.set, stubPathFor(row.system), m_dir.file("set"));
        fs::create_directories(m_dir.file("back"));
    }

    void expectSourceRebuilt() const
    {
        EXPECT_EQ(std::vector<std::string>{GetParam().set.source}, folderEntries(m_dir.file("back")));
        const std::string rebuilt = readFile(m_dir.file("back/" + GetParam().set.source));
        EXPECT_TRUE(m_source == rebuilt) << firstDifference(m_source, rebuilt);
    }

    std::string m_source;
    std::string m_file0;
};

TEST_P(GoldenRebuild, TheCommandLineVerifiesAndExtractsIt)
{
    const GoldenSet& set = GetParam().set;
    const ProcessResult verified = cli({"verify", m_file0}, passwordInVariable(set));
    EXPECT_EQ(0, verified.exitCode) << verified.err;
    EXPECT_NE(std::string::npos, verified.out.find("OK: " + set.source)) << verified.out;
    EXPECT_NE(std::string::npos, verified.out.find("Content matches " + set.stem() + ".sha256")) << verified.out;

    const ProcessResult extracted = cli({"extract", m_file0, "-o", m_dir.file("back")}, passwordInVariable(set));
    ASSERT_EQ(0, extracted.exitCode) << extracted.err;
    expectSourceRebuilt();
}

// The test kit's reader knows the layout and the key on its own; it reads
// what was stored, whatever the program's code now says.
TEST_P(GoldenRebuild, TheTestKitsReaderReadsIt)
{
    const GoldenSet& set = GetParam().set;
    // The reader is told the stub's size, so it must come from the same stub file that SetUp put
    // in front.
    const ReadBackSet read =
        readBackSet(m_file0, static_cast<std::int64_t>(fs::file_size(stubPathFor(GetParam().system))));
    // An unsplit set reads back as -1, not 0; a split one gives its number of parts.
    EXPECT_EQ(set.splitPastStub == 0 ? -1 : static_cast<std::int32_t>(set.partNames().size()), read.partFileCount);
    EXPECT_EQ(set.source, read.baseName + read.extension);
    EXPECT_EQ(set.password, read.password);
    EXPECT_TRUE(m_source == read.payload) << firstDifference(m_source, read.payload);
}

std::string readName(const ::testing::TestParamInfo<GoldenRead>& info)
{
    // The system is part of the name because each folder occurs once per stub, and the folder
    // alone would give duplicates.
    std::string name = info.param.set.folder + "_" + info.param.system;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Stored, GoldenRebuild, ::testing::ValuesIn(goldenReads()), readName);

// The Linux stub at the head of file 0, run as the recipient runs it.
class GoldenLinuxStub : public GoldenRebuild {};

TEST_P(GoldenLinuxStub, RebuildsTheSource)
{
    ProcessOptions options = passwordInVariable(GetParam().set);
    // A set without a password must run without the variable. One inherited from the shell that
    // started the tests would otherwise reach the stub.
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    const ProcessResult ran = runProcess({m_file0, "--output-dir", m_dir.file("back")}, options);
    ASSERT_EQ(0, ran.exitCode) << ran.err;
    expectSourceRebuilt();
}

// File 0 is executed directly in this suite, so its rows carry the Linux stub alone, also for sets
// packed for Windows.
std::vector<GoldenRead> linuxStubReads()
{
    std::vector<GoldenRead> rows;
    for (const GoldenSet& set : goldenSets())
        rows.push_back({set, "linux"});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Stored, GoldenLinuxStub, ::testing::ValuesIn(linuxStubReads()), readName);

}  // namespace
}  // namespace farrowdeck::test
