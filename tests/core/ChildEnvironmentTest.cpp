// What a program we start sees of our environment: a variable withheld
// from it (the password's) is not there, whatever its case on Windows, and
// everything else is; one removed from the process reaches no child at all.
// Runs on Linux with env(1) and, in the Windows build under Wine, with a
// small program of the tests' that prints its environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Process.h"
#include "support/PathPieces.h"

namespace farrowdeck {
namespace {

void setVariable(const char* name, const char* value)
{
#ifdef _WIN32
    ASSERT_EQ(0, _putenv_s(name, value));
#else
    ASSERT_EQ(0, ::setenv(name, value, 1));
#endif
}

// The child's environment, one NAME=value a line.
std::string childEnvironment(const std::vector<std::string>& withheld)
{
#ifdef _WIN32
    // Built beside the tests: cmd's set would do, but cmd reads quoted
    // arguments its own way.
    const std::string program = folderPart(platform::executablePath()) + "print_environment.exe";
    const std::vector<std::string> arguments;
#else
    const std::string program = "/usr/bin/env";
    const std::vector<std::string> arguments;
#endif
    EXPECT_FALSE(program.empty());
    std::string output;
    std::error_code error;
    EXPECT_EQ(0, platform::runProgram(program, arguments, output, error, withheld)) << error.message();
    return output;
}

TEST(ChildEnvironment, AWithheldVariableIsNotHandedOnAndTheRestIs)
{
    setVariable("FD_TEST_WITHHELD", "the secret");
    setVariable("FD_TEST_KEPT", "kept");
    const std::string all = childEnvironment({});
    EXPECT_NE(std::string::npos, all.find("FD_TEST_WITHHELD=the secret")) << all;

    const std::string some = childEnvironment({"FD_TEST_WITHHELD"});
    EXPECT_EQ(std::string::npos, some.find("the secret")) << some;
    EXPECT_NE(std::string::npos, some.find("FD_TEST_KEPT=kept")) << some;
    // A name that merely begins like it is another variable.
    setVariable("FD_TEST_WITHHELD_NOT", "other");
    EXPECT_NE(std::string::npos, childEnvironment({"FD_TEST_WITHHELD"}).find("FD_TEST_WITHHELD_NOT=other"));
#ifdef _WIN32
    // Windows' names ignore case: so does the withholding.
    EXPECT_EQ(std::string::npos, childEnvironment({"fd_test_withheld"}).find("the secret"));
#endif
}

TEST(ChildEnvironment, ARemovedVariableReachesNoChild)
{
    setVariable("FD_TEST_REMOVED", "gone soon");
    ASSERT_NE(std::string::npos, childEnvironment({}).find("FD_TEST_REMOVED=gone soon"));
    platform::removeEnvironmentVariable("FD_TEST_REMOVED");
    EXPECT_FALSE(platform::environmentVariable("FD_TEST_REMOVED").has_value());
    EXPECT_EQ(std::string::npos, childEnvironment({}).find("FD_TEST_REMOVED")) << "a child still gets it";
}

}  // namespace
}  // namespace farrowdeck
