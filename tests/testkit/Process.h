#pragma once
// Runs a program of ours as a user would: arguments, environment additions,
// standard input, and what it printed and returned.

#include <map>
#include <string>
#include <vector>

namespace farrowdeck::test {

struct ProcessResult {
    int exitCode = -1;  // 128 + signal when killed by one
    std::string out;
    std::string err;
};

struct ProcessOptions {
    bool clearEnvironment = false;                   // start from an empty environment
    std::map<std::string, std::string> environment;  // added to (or replacing) ours
    std::vector<std::string> unsetEnvironment;
    std::string input;                               // fed to standard input
    long long fileSizeLimit = -1;                    // RLIMIT_FSIZE for the child
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts `argv` (its output to /dev/null) and kills it with SIGKILL the
// moment a file whose name ends in `suffix` is created in `folder` (with
// `written`, once the program first wrote to it), as a crash or a power cut
// would end it. Returns that file's name; empty when none appeared within
// a minute or the program ended before it was killed.
std::string killWhenFileAppears(const std::vector<std::string>& argv, const ProcessOptions& options,
                                const std::string& folder, const std::string& suffix, bool written = false);

}  // namespace farrowdeck::test
