#pragma once
// Runs a Windows program of ours under Wine, in the test run's own prefix
// (made once by the wine.prefix fixture), without a display.

#include <map>
#include <string>
#include <vector>

#include "testkit/Process.h"

namespace farrowdeck::test {

// Runs `program` (a Linux path) with `args` under wine64. FARROWDECK_PASSWORD
// is unset unless `options` sets it.
ProcessResult runUnderWine(const std::string& program, const std::vector<std::string>& args,
                           ProcessOptions options = {});

// The command and the environment that run `program` under Wine, for
// tests that start and hold the process themselves.
std::vector<std::string> wineCommand(const std::string& program);
std::map<std::string, std::string> wineEnvironment();

// What runUnderWine runs, for a test that starts the program itself: the
// command line, and `options` with Wine's environment.
std::vector<std::string> wineCommand(const std::string& program, const std::vector<std::string>& args);
ProcessOptions wineOptions(ProcessOptions options);

// Waits until no Windows program has `path` open (hold_file.exe --free
// says so); Wine closes a killed program's handles a moment after its
// process ended. Polled with a deadline of ten seconds; false when it
// passed.
bool waitUntilFree(const std::string& path);

// `path` as Wine's Windows side names it: Z: maps the Linux root.
std::string windowsPath(const std::string& path);

}  // namespace farrowdeck::test
