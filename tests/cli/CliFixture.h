#pragma once
// Drives the real farrowdeck-cli binary in a temporary folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/Process.h"
#include "testkit/TempDir.h"

namespace farrowdeck::test {

class CliFixture : public ::testing::Test {
protected:
    // Runs farrowdeck-cli with `args`; FARROWDECK_PASSWORD is unset unless
    // the options set it.
    ProcessResult cli(const std::vector<std::string>& args, ProcessOptions options = {}) const;
    // Writes a source file under the temp folder and returns its path.
    std::string source(const std::string& name, const std::string& bytes) const;

    TempDir m_dir;
};

// True when the tests drive farrowdeck-cli.exe under Wine instead of the
// Linux program.
bool testingWindowsCli();

// What the program under test says of a missing file: the system's own
// words (Wine's FormatMessageW text for farrowdeck-cli.exe; Windows itself
// says "The system cannot find the file specified").
std::string missingFileWords();

// The same options with the password in FARROWDECK_PASSWORD.
ProcessOptions withPassword(const std::string& password);


}  // namespace farrowdeck::test
