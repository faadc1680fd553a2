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

}  // namespace farrowdeck::test
