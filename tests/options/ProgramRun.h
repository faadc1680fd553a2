#pragma once
// Runs a program of ours as a child with exactly the environment given and
// collects its exit status and output.

#include <string>
#include <vector>

namespace farrowdeck::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `environment` holds "NAME=value" entries; nothing else is passed on.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment);

}  // namespace farrowdeck::test
