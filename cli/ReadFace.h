#pragma once
// What extract, info and verify share: the open set, the command line's
// face over the reading sequence (read/ReadSequence.h), and the words for
// a step that failed.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/Password.h"
#include "read/ReadSequence.h"

namespace farrowdeck::cli {

class OpenSet {
public:
    // Refuses a missing path or a folder (ExitFailure), then what the reader
    // refuses of file 0.
    explicit OpenSet(const std::string& path);
    ~OpenSet() { reader::closeSet(&m_reader); }
    OpenSet(const OpenSet&) = delete;
    OpenSet& operator=(const OpenSet&) = delete;

    reader::SetReader* get() { return &m_reader; }
    const reader::SetInfo& info() const { return m_reader.info; }

private:
    reader::SetReader m_reader;
};

CliError fromReader(const reader::ReadError& error);

// The command line's face. Problems are printed as they are found (unless
// `collectOnly`), so the error that ends a command names none of them
// again. A CliError raised inside a callback cannot cross the reader: it
// is held and raised again once the sequence returned (rethrowHeld).
struct CliFace {
    explicit CliFace(const Arguments& args);

    const Arguments& args;
    std::vector<std::string> problems;
    bool collectOnly = false;
    std::exception_ptr held;
    // The length of the password typed last (a wrong one is told by it).
    std::size_t typedLength = 0;

    // The callbacks every read command takes: problems, notices (unless
    // --quiet) and the password given with the command.
    reader::ReadFace callbacks();
    bool printed(const char* message) const;
    void rethrowHeld();
    // Runs `work`, holding what it raises; false when it raised.
    template <typename Work>
    bool guard(Work work)
    {
        try {
            work();
            return true;
        } catch (...) {
            held = std::current_exception();
            return false;
        }
    }
};

// The password as the sequence holds it: at most `capacity` bytes,
// `capacity` + 1 for a longer one. `password` is wiped.
long handOver(std::string& password, std::uint8_t* out, std::size_t capacity);

// The error that ends a command whose sequence stopped before it wrote:
// the check of the files, the content, the name or the password.
CliError stepFailure(const CliFace& face, const reader::ReadOutcome& outcome, const reader::SetInfo& info);

// `text` with the program's facts put in: {variable} the password
// variable, {damaged} and {io} the exit codes, and this system's words:
// {terminal} (a console on Windows), {this-system} and {other-system},
// {by-hand} (a paragraph on checking a set with the system's own tool).
std::string helpText(std::string text);

std::string printableName(const reader::SetInfo& info);
std::string bytes(std::int64_t value);
std::string contentNotChecked(const reader::SetInfo& info);
std::string lastPartNotChecked(const reader::SetInfo& info);
std::string signedNote(const reader::SetInfo& info);  // empty unless signed after packing
std::string checksumFileName(const reader::SetInfo& info);
std::string systemName(const reader::SetInfo& info);
std::string nameNote(const reader::SetInfo& info);  // see reader::storedNameNote

}  // namespace farrowdeck::cli
