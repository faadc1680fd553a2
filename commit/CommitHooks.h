#pragma once
// The commit's test hooks, after the fault injection of well-tried storage
// engines: make the n-th rename fail, watch every step, or stop the process
// after a step. They exist only in builds with FARROWDECK_TEST_SEAMS (the
// tests' own variants of the libraries and farrowdeck-cli-seams); the
// programs that ship have none of them.

#include <functional>
#include <string>
#include <system_error>

namespace farrowdeck::platform {

// The environment variable of the test hook: with a number N the commit
// stops the process (SIGSTOP; on Windows it waits for a line on standard
// input) after its N-th step, so a test can kill it there or let it go on.
// Read at every commit of a seams build; the name alone is here for the
// tests that set it for such a program.
inline constexpr char StopCommitVariable[] = "FARROWDECK_TEST_STOP_COMMIT_AFTER";

#ifdef FARROWDECK_TEST_SEAMS

struct CommitHooks {
    // When above 0, the n-th rename from now on (counted across commits,
    // undos and recoveries) fails with `failWith`; counts down to 0.
    int failRenameIn = 0;
    std::error_code failWith = std::make_error_code(std::errc::io_error);
    // Called after each step of a commit, undo or recovery has changed the
    // folder, with the step's number (1, 2, ...) and what it did.
    std::function<void(int step, const std::string& what)> afterStep;
};
CommitHooks& commitHooks();
#endif

}  // namespace farrowdeck::platform
