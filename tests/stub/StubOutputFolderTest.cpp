// The stub's -o DIR when DIR is missing: made, with the folders above it,
// before the password is asked; and removed again by a run that fails.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "stub/StubFixture.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

constexpr int WrongPassword = 3;
constexpr int IoFailure = 5;

mode_t modeOf(const std::string& path)
{
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the process's umask for one test (each test runs in a process of
// its own) and puts it back.
struct Umask {
    explicit Umask(mode_t mask) : kept(::umask(mask)) {}
    ~Umask() { ::umask(kept); }
    mode_t kept;
};

TEST_F(StubFixture, OutputDirMissingIsMadeWithItsParentsUnderTheUmask)
{
    const Umask mask(027);
    const struct {
        const char* label;
        bool encrypt;
        std::int64_t split;
    } rows[] = {{"classic, split", false, 102'400}, {"encrypted", true, CryptOnly}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m_encrypt = row.encrypt;
        const std::string name = std::string(row.encrypt ? "sealed" : "plain") + ".txt";
        const PackedSet set = pack(name, "contents of " + name, "pw", row.split);
        const std::string top = outFolder() + "/" + (row.encrypt ? "e" : "c");
        const ProcessResult result = runStub(set.file0, {"-o", top + "/a/b/"}, withPassword("pw"));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(top + "/a/b/" + name), "contents of " + name);
        for (const std::string& made : {top, top + "/a", top + "/a/b"})
            EXPECT_EQ(modeOf(made), 0750u) << made;
    }
}

// Under a file no folder can be made: said at once, before the password
// is asked or even missed.
TEST_F(StubFixture, OutputDirThatCannotBeMadeFailsBeforeThePassword)
{
    m_encrypt = true;
    const PackedSet set = pack("s.txt", "s", "pw", CryptOnly);
    writeFile(outFolder() + "/file", "not a folder");
    const struct {
        const char* label;
        std::string folder;
    } rows[] = {{"under a file", outFolder() + "/file/x/y"}, {"a file itself", outFolder() + "/file"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const ProcessResult result = runStub(set.file0, {"-o", row.folder});
        EXPECT_EQ(result.exitCode, IoFailure);
        EXPECT_EQ(result.err, row.folder + ": cannot make the output folder: Not a directory\nNothing was written.\n");
        EXPECT_EQ(result.err.find("assword"), std::string::npos);
    }
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"file"});
}

// A run that fails after the folder was made takes away what it made, and
// only that: a folder that was there stays.
TEST_F(StubFixture, FailedRunRemovesOnlyTheFoldersItMade)
{
    m_encrypt = true;
    const PackedSet set = pack("s.txt", "s", "pw", CryptOnly);
    fs::create_directories(outFolder() + "/there");
    const struct {
        const char* label;
        const char* typed;  // at the terminal, one line per prompt
        int exitCode;
        std::size_t prompts;
    } rows[] = {{"three wrong passwords", "one\ntwo\nthree", WrongPassword, 3},
                {"Ctrl-C at the prompt", "\x03", 128 + SIGINT, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ProcessOptions options;
        options.environment["PTY_ANSWERS"] = row.typed;
        options.unsetEnvironment.push_back("FARROWDECK_PASSWORD");
        const std::string transcript = m_dir.path() + "/transcript";
        const ProcessResult result = runProcess(
            {FD_PYTHON3, FD_PTY_RUN, transcript, set.file0, "-o", outFolder() + "/there/new/deeper"}, options);
        const std::string shown = readFile(transcript);
        EXPECT_EQ(result.exitCode, row.exitCode) << shown;
        EXPECT_EQ(occurrences(shown, "Password (typing is not shown): "), row.prompts) << shown;
        EXPECT_EQ(folderEntries(outFolder() + "/there"), std::vector<std::string>{});
    }

    // A wrong password in the environment, and a path through "..".
    const ProcessResult given = runStub(set.file0, {"-o", outFolder() + "/made/a/../b/c"}, withPassword("wrong"));
    EXPECT_EQ(given.exitCode, WrongPassword);
    EXPECT_EQ(folderEntries(outFolder()), std::vector<std::string>{"there"});
}

}  // namespace
}  // namespace farrowdeck::test
