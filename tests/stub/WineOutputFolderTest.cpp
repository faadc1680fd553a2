// The Windows stub's --output-dir when the folder is missing, under Wine:
// made with the folders above it before the password is asked, and taken
// away again by a run that fails.

#include <gtest/gtest.h>

#include <filesystem>

#include "stub/StubFixture.h"
#include "stub/WineRunner.h"

namespace farrowdeck::test {
namespace {

namespace fs = std::filesystem;

// Exit codes the stub is expected to end with: 3 when the password is wrong, 5 when the output
// folder cannot be made.
constexpr int WrongPassword = 3;
constexpr int Io = 5;

class WineOutputFolder : public StubFixture {
protected:
    void SetUp() override
    {
        // Set ahead of the base class's SetUp, which would otherwise run without knowing that
        // Windows is wanted.
        m_system = StubSystem::Windows;
        StubFixture::SetUp();
    }
};

TEST_F(WineOutputFolder, MissingFolderIsMadeBeforeThePasswordAndRemovedAfterAFailure)
{
    // Has to be set before pack is called to have an effect on the set.
    m_encrypt = true;
    const PackedSet set = pack("s.txt", "sealed", "pw", CryptOnly);
    {
        SCOPED_TRACE("made, with its parents");
        // Three levels are missing here: new, a and b.
        const ProcessResult result =
            runUnderWine(set.file0, {"--output-dir", windowsPath(outFolder() + "/new/a/b")}, withPassword("pw"));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(outFolder() + "/new/a/b/s.txt"), "sealed");
    }
    {
        SCOPED_TRACE("a wrong password: nothing made is left");
        const ProcessResult result =
            runUnderWine(set.file0, {"--output-dir", windowsPath(outFolder() + "/gone/a")}, withPassword("no"));
        EXPECT_EQ(result.exitCode, WrongPassword) << result.err;
        // Looks for the topmost folder the run had to make: removing just "a" would leave "gone"
        // behind.
        EXPECT_FALSE(fs::exists(outFolder() + "/gone"));
    }
    {
        SCOPED_TRACE("under a file: refused before the password");
        writeFile(outFolder() + "/file", "x");
        // No password is passed in, so a stub that asked before making the folder would show it in
        // its messages.
        const ProcessResult result = runUnderWine(set.file0, {"--output-dir", windowsPath(outFolder() + "/file/x")});
        EXPECT_EQ(result.exitCode, Io);
        EXPECT_NE(result.err.find("cannot make the output folder"), std::string::npos) << result.err;
        // Without its first letter the word matches both "Password" and "password".
        EXPECT_EQ(result.err.find("assword"), std::string::npos) << result.err;
    }
    // The three runs share one output folder: "new" is from the first, "file" was written by the
    // test, and the failed runs added nothing.
    EXPECT_EQ(folderEntries(outFolder()), (std::vector<std::string>{"file", "new"}));
}

}  // namespace
}  // namespace farrowdeck::test
