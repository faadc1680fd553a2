// What the readers tell besides success and failure: that the content went
// unchecked for want of a checksum file, a temporary file that a killed
// rebuild left, counts in the singular, and each error said once.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int IoFailure = 5;
const std::string NotChecked = "Content not checked: there is no data.sha256 beside the set";

ProcessResult cli(const std::vector<std::string>& args, ProcessOptions options = {})
{
    std::vector<std::string> argv{FD_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    if (options.environment.count("FARROWDECK_PASSWORD") == 0)
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
    return runProcess(argv, options);
}

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// ---- Content not checked --------------------------------------------------------

struct Rebuild {
    const char* label;
    bool stub;                      // the stub, else farrowdeck-cli extract
    std::vector<std::string> more;  // arguments after -o DIR
    bool tells;                     // --quiet asks for nothing on success
};

void PrintTo(const Rebuild& row, std::ostream* out) { *out << row.label; }

const Rebuild Rebuilds[] = {
    {"stub", true, {}, true},
    {"stub_forced", true, {"--force"}, true},
    {"extract", false, {}, true},
    {"extract_quiet", false, {"-q"}, false},
};

class ContentNotChecked : public StubFixture, public ::testing::WithParamInterface<Rebuild> {
protected:
    ProcessResult rebuild(const PackedSet& set)
    {
        const Rebuild& row = GetParam();
        std::vector<std::string> args{"-o", outFolder()};
        args.insert(args.end(), row.more.begin(), row.more.end());
        if (row.stub)
            return runStub(set.file0, args, withPassword("pw"));
        args.insert(args.begin(), {"extract", set.file0});
        return cli(args, withPassword("pw"));
    }
};

// The last part cut short still passes every length rule; only the checksum
// file could tell, and without it the reader says that nobody checked.
TEST_P(ContentNotChecked, IsSaidAfterARebuildWithoutAChecksumFile)
{
    const Rebuild& row = GetParam();
    const PackedSet set = pack("data.bin", patternBytes(700'000, 25), "pw", 200'000);
    const std::string last = set.parts.back();
    fs::resize_file(last, fs::file_size(last) - 1000);
    fs::remove(setFolder() + "/data.sha256");
    const ProcessResult result = rebuild(set);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(fs::file_size(outFolder() + "/data.bin"), 700'000u - 1000u);
    EXPECT_EQ(occurrences(result.err, NotChecked), row.tells ? 1u : 0u) << result.err;
    EXPECT_EQ(result.out.find("Content not checked"), std::string::npos) << result.out;

    // With its checksum file a set's content is checked: nothing to say.
    const PackedSet whole = pack("whole.bin", patternBytes(700'000, 25), "pw", 200'000);
    const ProcessResult checked = rebuild(whole);
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.err.find("Content not checked"), std::string::npos) << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Readers, ContentNotChecked, ::testing::ValuesIn(Rebuilds),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- One byte ---------------------------------------------------------------------

TEST_F(StubFixture, OneByteIsOneByteWhereverACountIsShown)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(size);
        const std::string unit = size == 1 ? " byte" : " bytes";
        const std::string count = std::to_string(size) + unit;
        fs::remove_all(setFolder());
        fs::remove_all(outFolder());
        fs::create_directories(setFolder());
        fs::create_directories(outFolder());
        const PackedSet set = pack("one.bin", std::string(size, 'x'), "", 102'400);
        const ProcessResult info = runStub(set.file0, {"--info"});
        EXPECT_NE(info.out.find("Size:      " + count + "\n"), std::string::npos) << info.out;
        const ProcessResult cliInfo = cli({"info", set.file0});
        EXPECT_NE(cliInfo.out.find("Size:      " + count + " ("), std::string::npos) << cliInfo.out;
        const ProcessResult verify = cli({"verify", set.file0});
        EXPECT_NE(verify.out.find("OK: one.bin, " + count + " in 1 file"), std::string::npos) << verify.out;
        const ProcessResult extract = cli({"extract", set.file0, "-o", outFolder()});
        EXPECT_NE(extract.out.find("(" + count + ")"), std::string::npos) << extract.out;
        // A part one byte too long is told so too.
        const PackedSet split = pack("split.bin", patternBytes(250'000, 3), "", SplitAtHeaderSize);
        const std::string part = split.parts.front();
        fs::resize_file(part, fs::file_size(part) + size);
        const ProcessResult damaged = runStub(split.file0, {"--check"});
        EXPECT_NE(damaged.err.find("split.1 is " + count + " too long"), std::string::npos) << damaged.err;
    }
}

// ---- Errors said once ---------------------------------------------------------------

// A part or a checksum file that cannot be read (a link that leads to
// itself: no permission can fix it, and root meets it too).
TEST_F(StubFixture, AnUnreadableFileIsNamedOnceByEveryReader)
{
    const PackedSet set = pack("data.bin", patternBytes(700'000, 26), "pw", 200'000);
    for (const std::string victim : {set.parts[1], setFolder() + "/data.sha256"}) {
        const std::string name = fs::path(victim).filename().string();
        SCOPED_TRACE(name);
        const std::string kept = victim + ".kept";
        fs::rename(victim, kept);
        fs::create_symlink(name, victim);
        const std::string message = "Cannot read " + name + ": ";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"verify", set.file0},
              std::vector<std::string>{"extract", set.file0, "-o", outFolder()}}) {
            SCOPED_TRACE(args.front());
            const ProcessResult result = cli(args, withPassword("pw"));
            EXPECT_EQ(result.exitCode, IoFailure) << result.err;
            EXPECT_EQ(occurrences(result.err, message), 1u) << result.err;
        }
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"},
                                                     std::vector<std::string>{"-o", outFolder()}}) {
            SCOPED_TRACE(args.front());
            const ProcessResult result = runStub(set.file0, args, withPassword("pw"));
            EXPECT_EQ(result.exitCode, IoFailure) << result.err;
            EXPECT_EQ(occurrences(result.err, message), 1u) << result.err;
        }
        EXPECT_TRUE(folderEntries(outFolder()).empty());
        fs::remove(victim);
        fs::rename(kept, victim);
    }
}

// ---- A killed rebuild's temporary file ----------------------------------------------

TEST_F(StubFixture, AKilledRebuildsTemporaryFileIsNamedByTheNextRunAndKept)
{
    // Large enough that the rebuild is still writing when it is killed.
    const PackedSet set = pack("big.bin", patternBytes(48u << 20, 27), "pw", 16 << 20);
    const std::string left = killWhenFileAppears({set.file0, "-o", outFolder()}, withPassword("pw"), outFolder(), ".part");
    ASSERT_FALSE(left.empty()) << "the rebuild ended before it could be killed";
    EXPECT_EQ(left.rfind(".big.bin.", 0), 0u) << left;
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{left});
    // Someone else's temporary file, and one of another shape: not ours.
    writeFile(outFolder() + "/.other.bin.0123abcd.part", "x");
    writeFile(outFolder() + "/.big.bin.0123abc.part", "x");

    const std::string said = outFolder() + "/" + left + " was left by an interrupted rebuild of big.bin";
    const ProcessResult stub = runStub(set.file0, {"-o", outFolder()}, withPassword("pw"));
    ASSERT_EQ(stub.exitCode, 0) << stub.err;
    EXPECT_NE(stub.err.find("Note: " + said), std::string::npos) << stub.err;
    const ProcessResult extract = cli({"extract", set.file0, "-o", outFolder(), "-f"}, withPassword("pw"));
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_NE(extract.err.find("farrowdeck-cli: note: " + said), std::string::npos) << extract.err;
    for (const std::string& text : {stub.err, extract.err}) {
        EXPECT_EQ(occurrences(text, "interrupted rebuild"), 1u) << text;
        EXPECT_EQ(text.find(".other.bin"), std::string::npos) << text;
    }
    // Named, never removed: a rebuild that still runs owns such a file too.
    EXPECT_TRUE(fs::exists(outFolder() + "/" + left));
    EXPECT_TRUE(readFile(outFolder() + "/big.bin") == patternBytes(48u << 20, 27));
}

}  // namespace
}  // namespace farrowdeck::test
