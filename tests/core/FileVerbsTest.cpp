// Explorer's verbs for every file in the registry (built for Windows only,
// run under Wine), under a key of the test's own instead of
// Software\Classes\*\shell. That the keys above go when left empty is seen
// with reg query in tests/windows/explorer_entry.sh.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/win32/FileVerbs.h"
#include "platform/win32/Settings.h"

namespace farrowdeck::platform {
namespace {

constexpr char TestVerbs[] = "Software\\FarrowdeckTest\\Classes\\*\\shell";

const FileVerb Ours{"Farrowdeck.Pack", "Pack with Farrowdeck", "C:\\Program Files\\F\\farrowdeck.exe",
                    "\"C:\\Program Files\\F\\farrowdeck.exe\" \"%1\""};
const FileVerb Foreign{"Other.Open", "Open with Other", "C:\\Other\\other.exe", "\"C:\\Other\\other.exe\" \"%1\""};

class FileVerbsTest : public testing::Test {
protected:
    void TearDown() override
    {
        std::error_code error;
        verbs.remove(Ours.name, error);
        verbs.remove(Foreign.name, error);
    }

    FileVerbs verbs{TestVerbs};
};

TEST_F(FileVerbsTest, AVerbIsStoredAndRemovedWithoutTouchingAnother)
{
    std::error_code error;
    ASSERT_TRUE(verbs.add(Foreign, error)) << error.message();
    ASSERT_TRUE(verbs.add(Ours, error)) << error.message();
    EXPECT_EQ(Ours, verbs.find(Ours.name));
    // Adding again changes nothing.
    ASSERT_TRUE(verbs.add(Ours, error)) << error.message();
    EXPECT_EQ(Ours, verbs.find(Ours.name));

    ASSERT_TRUE(verbs.remove(Ours.name, error)) << error.message();
    EXPECT_EQ(std::nullopt, verbs.find(Ours.name));
    EXPECT_EQ(Foreign, verbs.find(Foreign.name));
    // Removing what is not there is done already.
    EXPECT_TRUE(verbs.remove(Ours.name, error)) << error.message();
    EXPECT_EQ(Foreign, verbs.find(Foreign.name));
}

TEST_F(FileVerbsTest, AddingReplacesWhatAnOlderRegistrationLeft)
{
    std::error_code error;
    SettingsStore older(std::string(TestVerbs) + "\\" + Ours.name);
    ASSERT_TRUE(older.setText("MUIVerb", "Old text", error)) << error.message();
    ASSERT_TRUE(older.setText("Icon", "C:\\Old\\farrowdeck.exe", error)) << error.message();
    SettingsStore olderCommand(std::string(TestVerbs) + "\\" + Ours.name + "\\command");
    ASSERT_TRUE(olderCommand.setText("", "C:\\Old\\farrowdeck.exe %1", error)) << error.message();

    ASSERT_TRUE(verbs.add(Ours, error)) << error.message();
    EXPECT_EQ(Ours, verbs.find(Ours.name));
    EXPECT_EQ(std::nullopt, older.text("MUIVerb"));
}

TEST_F(FileVerbsTest, AVerbWithoutItsCommandIsNoVerb)
{
    std::error_code error;
    SettingsStore half(std::string(TestVerbs) + "\\" + Ours.name);
    ASSERT_TRUE(half.setText("", Ours.text, error)) << error.message();
    ASSERT_TRUE(half.setText("Icon", Ours.icon, error)) << error.message();
    EXPECT_EQ(std::nullopt, verbs.find(Ours.name));
}

TEST_F(FileVerbsTest, TheKeysAboveStayWhenTheyHoldSomeoneElsesValue)
{
    std::error_code error;
    // Explorer's default verb for every file, set by someone else.
    SettingsStore shell(TestVerbs);
    ASSERT_TRUE(shell.setText("", "openwith", error)) << error.message();
    ASSERT_TRUE(verbs.add(Ours, error)) << error.message();
    ASSERT_TRUE(verbs.remove(Ours.name, error)) << error.message();
    EXPECT_EQ("openwith", shell.text(""));
}

TEST_F(FileVerbsTest, AllListsEveryVerbWithACommand)
{
    std::error_code error;
    EXPECT_TRUE(verbs.all().empty()) << "no key yet";
    ASSERT_TRUE(verbs.add(Ours, error)) << error.message();
    // Another program's verb with a command and nothing else, as many are.
    SettingsStore bare(std::string(TestVerbs) + "\\" + Foreign.name + "\\command");
    ASSERT_TRUE(bare.setText("", Foreign.command, error)) << error.message();
    // A verb without a command starts nothing: not listed.
    SettingsStore dead(std::string(TestVerbs) + "\\Dead.Verb");
    ASSERT_TRUE(dead.setText("", "Dead", error)) << error.message();

    std::vector<FileVerb> listed = verbs.all();
    std::sort(listed.begin(), listed.end(), [](const FileVerb& a, const FileVerb& b) { return a.name < b.name; });
    const std::vector<FileVerb> expected{Ours, FileVerb{Foreign.name, "", "", Foreign.command}};
    EXPECT_EQ(expected, listed);
    // find() stays strict: a verb without its text or icon is not ours.
    EXPECT_EQ(std::nullopt, verbs.find(Foreign.name));

    ASSERT_TRUE(verbs.remove("Dead.Verb", error)) << error.message();
}

}  // namespace
}  // namespace farrowdeck::platform
