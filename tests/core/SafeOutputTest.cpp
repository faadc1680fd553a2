// What the run does to the folder it writes to: nothing under a set's names
// until the set is whole, nothing replaced without consent, nothing removed
// that it did not write, no link followed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pack/PackError.h"
#include "pack/SplitRun.h"
#include "core/RunFixture.h"
#include "commit/AtomicFileSet.h"
#include "testkit/SetReader.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Drives whole runs against a real output folder and then judges them by what the folder holds.
class SafeOutput : public RunFixture {
protected:
    // Packs `bytes` as in/x.bin into out/x.exe; file 0 carries `split`
    // payload bytes, every part the header's length more.
    SplitJob job(const std::string& bytes, std::int64_t split)
    {
        // The header size is measured for the same source name and password as the job uses, so
        // that exactly `split` bytes of file 0 are left for payload.
        return prepare("in/x.bin", bytes, "pw", false, headerSizeFor("in/x.bin", "pw") + split);
    }

    RunOutcome run(SplitJob& job)
    {
        // The sink's callbacks point back at the recorder, so it has to live until the run
        // returns.
        Recorder recorder;
        return runSplitJob(job, "pw", recorder.sink());
    }

    // True only for a PackError. Any other exception passes through and fails the test, and a run
    // that ends as cancelled counts as not failing.
    bool fails(SplitJob& job)
    {
        try {
            run(job);
        } catch (const PackError&) {
            return true;
        }
        return false;
    }

    std::string out(const std::string& name) const { return m_dir.path() + "/out/" + name; }
};

TEST_F(SafeOutput, AnExistingFileOfTheSetIsNeverReplacedWithoutConsent)
{
    struct Case {
        const char* label;
        const char* name;
        bool link;
    };
    // The file 0 link leads to a path that does not exist, which a create that follows links would
    // bring into being. The part's link leads to an existing file, which would be overwritten.
    for (const Case c : {Case{"file 0", "x.exe", false}, Case{"a part", "x.1", false},
                         Case{"a dangling link at file 0", "x.exe", true},
                         Case{"a link at a part", "x.1", true}}) {
        SCOPED_TRACE(c.label);
        TempDir outside;
        writeFile(outside.file("target"), "precious");
        if (c.link)
            fs::create_symlink(c.name == std::string("x.exe") ? outside.file("nowhere") : outside.file("target"),
                               out(c.name));
        else
            writeFile(out(c.name), "notes");
        SplitJob j = job(patternBytes(3'000, 4), 1'000);
        ASSERT_TRUE(fails(j));
        // The colliding entry must be alone in the folder: no other file of the set and no private
        // leftover.
        EXPECT_EQ((std::vector<std::string>{c.name}), outputFolderEntries());
        EXPECT_EQ("precious", readFile(outside.file("target")));
        EXPECT_FALSE(fs::exists(outside.file("nowhere")));
        // The output folder is shared by all the cases, so it has to be empty again for the next
        // one. For a link this removes the link itself.
        fs::remove(out(c.name));
    }
}

TEST_F(SafeOutput, AFileWithAPartsNameBeyondTheSetSurvivesEveryOutcome)
{
    writeFile(out("x.9"), "notes");
    SplitJob done = job(patternBytes(3'000, 4), 1'000);
    ASSERT_EQ(RunOutcome::Completed, run(done));

    SplitJob failing = job(patternBytes(3'000, 4), 1'000);
    failing.outputPath = out("y.exe");
    {
        // Leaves room for the stub and 20 bytes more, so file 0 of the second set cannot be
        // finished. The block ends the cap before the rest of the test runs.
        FileSizeLimit limit(RunFixture::StubLength + 20);
        EXPECT_TRUE(fails(failing));
    }
    EXPECT_EQ((std::vector<std::string>{"x.1", "x.9", "x.exe", "x.sha256"}), outputFolderEntries());
    EXPECT_EQ("notes", readFile(out("x.9")));
}

TEST_F(SafeOutput, ReplacingASetRemovesOnlyTheOldPartsItsHeaderNames)
{
    SplitJob old = job(patternBytes(12'000, 4), 1'000);
    ASSERT_EQ(7, old.partCount);  // x.exe and x.1 ... x.6
    ASSERT_EQ(RunOutcome::Completed, run(old));
    // The next number after the old set's last part. Removing parts by counting upwards until a
    // name is missing would take this file too.
    writeFile(out("x.7"), "not the old set's");

    SplitJob replacing = job(patternBytes(2'500, 9), 1'000);
    ASSERT_EQ(2, replacing.partCount);  // x.exe and x.1
    replacing.replaceExisting = true;
    ASSERT_EQ(RunOutcome::Completed, run(replacing));
    // x.2 to x.6 belonged to the old set and are gone; x.1 was replaced and x.7 is left.
    EXPECT_EQ((std::vector<std::string>{"x.1", "x.7", "x.exe", "x.sha256"}), outputFolderEntries());
    EXPECT_EQ(patternBytes(2'500, 9), readBackSet(out("x.exe"), StubLength).payload);
}

TEST_F(SafeOutput, AReplacementThatFailsLeavesTheOldSetByteForByte)
{
    SplitJob old = job(patternBytes(3'500, 4), 1'000);
    ASSERT_EQ(RunOutcome::Completed, run(old));
    std::vector<std::string> before;
    // The names come sorted, so comparing the two lists of contents pairs the same files, and an
    // extra or missing file changes the length.
    for (const std::string& name : outputFolderEntries())
        before.push_back(readFile(out(name)));

    SplitJob replacing = job(patternBytes(9'000, 7), 1'000);
    replacing.replaceExisting = true;
    {
        // File 0 of the new set cannot be written whole.
        FileSizeLimit limit(StubLength + 900);
        ASSERT_TRUE(fails(replacing));
    }
    std::vector<std::string> after;
    for (const std::string& name : outputFolderEntries())
        after.push_back(readFile(out(name)));
    EXPECT_EQ(before, after);
}

TEST_F(SafeOutput, ReplacingALinkReplacesTheLinkNotWhatItLeadsTo)
{
    TempDir outside;
    writeFile(outside.file("target"), "precious");
    ::chmod(outside.file("target").c_str(), 0600);
    fs::create_symlink(outside.file("nowhere"), out("x.exe"));
    fs::create_symlink(outside.file("target"), out("x.1"));
    SplitJob j = job(patternBytes(3'000, 4), 1'000);
    // Consent covers the names in the output folder, not the files the links lead to.
    j.replaceExisting = true;
    ASSERT_EQ(RunOutcome::Completed, run(j));
    EXPECT_FALSE(fs::is_symlink(out("x.exe")));
    EXPECT_FALSE(fs::is_symlink(out("x.1")));
    EXPECT_FALSE(fs::exists(outside.file("nowhere")));
    EXPECT_EQ("precious", readFile(outside.file("target")));
    struct stat info {};
    ASSERT_EQ(0, ::stat(outside.file("target").c_str(), &info));
    // A mode set through the link would show here even if the contents were untouched. The mask
    // drops the file type bits from st_mode.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    EXPECT_EQ(patternBytes(3'000, 4), readBackSet(out("x.exe"), StubLength).payload);
}

TEST_F(SafeOutput, TheSelfExtractorIsNeverASetFile)
{
    // A file called stub.* packed into the program's own stub folder.
    SplitJob j = prepare("in/stub.dat", patternBytes(3'000, 4), "pw", true);
    j.outputPath = appFolder() + WindowsStubRelativePath;
    // Consent is given on purpose, so the refusal cannot come from the ordinary check for existing
    // files.
    j.replaceExisting = true;
    ASSERT_TRUE(fails(j));
    EXPECT_EQ(stubBytes(), readFile(appFolder() + WindowsStubRelativePath));
}

// A run in a child process, stopped by `signal` after its first block.
class KilledRun : public SafeOutput, public ::testing::WithParamInterface<int> {};

TEST_P(KilledRun, LeavesNoFileUnderAFinalName)
{
    const int signal = GetParam();
    // Several blocks and more than one file, so the first progress report comes well before the
    // set is whole.
    SplitJob j = job(patternBytes(5'000'000, 4), 2'000'000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ignored signal stays ignored across fork(), and the child would then survive its own
        // raise(). The reset comes before removeTemporariesOnSignals() so that it cannot undo what
        // that call sets up.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::signal(s, SIG_DFL);
        platform::removeTemporariesOnSignals();
        ProgressSink sink;
        sink.onProgress = [&](std::int32_t) { ::raise(signal); };
        // Should not return. If it does, _exit() ends the child without destructors or the test
        // runner's shutdown, and the parent sees a normal exit and fails.
        runSplitJob(j, "pw", sink);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // Removing the temporaries must not turn the signal into a normal exit: the parent still has
    // to see death by that same signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(signal, WTERMSIG(status));
    // Only our own private names: the private folder, and after SIGKILL the
    // lock file of the set's name.
    for (const std::string& name : outputFolderEntries())
        EXPECT_EQ(0u, name.find(platform::PrivateNamePrefix)) << name;
    // Only SIGKILL leaves the private folder, and a later run can tell it.
    EXPECT_EQ(signal == SIGKILL ? 1u : 0u, platform::partialLeftovers(m_dir.path() + "/out").size());
}

// SIGKILL cannot be caught, so it is the case where no cleanup can run. sigabbrev_np gives names
// such as "KILL" and "INT", which are valid in test names.
INSTANTIATE_TEST_SUITE_P(Signals, KilledRun, ::testing::Values(SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace farrowdeck::test
