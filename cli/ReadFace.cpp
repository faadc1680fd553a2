/*
 * Puts exceptions and std::string around the reader's callbacks, status codes and character
 * buffers. A command opens its set with OpenSet, passes CliFace::callbacks() to a read sequence,
 * then calls rethrowHeld and, if the status is not Ok, throws what stepFailure builds. The
 * callbacks share one CliFace through their context pointer: problems are recorded there and
 * exceptions parked there until the sequence has returned. stepFailure reads those recorded
 * problems to choose between the reader's message and a short summary. The string helpers at the
 * end copy the reader's text out of local buffers.
 */
#include "cli/ReadFace.h"

#include <cstring>
#include <iostream>
#include <system_error>

#include "platform/File.h"
#include "platform/SetIo.h"
#include "support/Wipe.h"

namespace farrowdeck::cli {
namespace {

using reader::ReadStep;
using reader::Status;

// The cast holds only because callbacks() stores a CliFace pointer as the context; a face set up
// with another context must not use these functions.
CliFace& cliFace(void* context)
{
    return *static_cast<CliFace*>(context);
}

// The text is recorded even when collectOnly keeps it off the screen, because failure() later
// looks for the ending error among the recorded problems.
void printProblem(void* context, const char* problem)
{
    CliFace& face = cliFace(context);
    if (!face.collectOnly)
        std::cerr << "farrowdeck-cli: " << problem << "\n";
    face.problems.emplace_back(problem);
}

// Notices are not recorded, so printed() does not find them and they cannot shorten the final
// error.
void printNotice(void*, const char* notice)
{
    std::cerr << "farrowdeck-cli: note: " << notice << "\n";
}

// Runs only inside the guard of givenPassword, so giving both options is reported once the
// sequence asks for the password, by way of rethrowHeld.
PasswordOptions passwordOptions(const Arguments& args)
{
    if (args.has("--password-stdin") && args.has("--password-file"))
        throw usageError("give either --password-stdin or --password-file");
    PasswordOptions options;
    options.fromStdin = args.has("--password-stdin");
    options.file = args.value("--password-file");
    return options;
}

// Answers with the length from handOver, with NoPassword when the command names no source, or with
// PasswordStopped when reading the source raised an error. That error waits in `held`.
long givenPassword(void* context, std::uint8_t* out, std::size_t capacity)
{
    CliFace& face = cliFace(context);
    long answer = reader::NoPassword;
    if (!face.guard([&] {
            std::optional<std::string> supplied = suppliedPassword(passwordOptions(face.args));
            if (supplied)
                answer = handOver(*supplied, out, capacity);
        }))
        return reader::PasswordStopped;
    return answer;
}

// Used only in messages about a password that is empty or absent, where a set that is not
// encrypted is a scrambled one.
const char* protection(const reader::SetInfo& info)
{
    return info.encrypted ? "encrypted" : "scrambled";
}

// A password that does not match: too long to be any set's, or wrong.
CliError refusedPassword(std::size_t length)
{
    return CliError(ExitWrongPassword, length > format::MaxShortString ? format::PasswordTooLong : "wrong password");
}

// The error after problems went out: `summary` when the error is one of them.
CliError failure(const CliFace& face, const reader::ReadError& error, const char* summary)
{
    // The status number itself becomes the exit status; only the wording depends on what was
    // recorded before.
    return CliError(static_cast<int>(error.status), face.printed(error.message) ? summary : error.message);
}

// A password given with the command gets a single error. For a typed one, the last try is first
// answered on its own line, then the command ends with the general "wrong password". Any other
// status keeps the reader's message.
CliError passwordFailure(const reader::ReadOutcome& outcome)
{
    if (outcome.status != Status::WrongPassword)
        return fromReader(outcome.error);
    if (outcome.passwordGiven)
        return refusedPassword(outcome.passwordLength);
    // The last try typed is told as the ones before it were.
    std::cerr << (outcome.passwordLength > format::MaxShortString ? format::PasswordTooLong : "Wrong password")
              << ".\n";
    return CliError(ExitWrongPassword, "wrong password");
}

// The search resumes behind the inserted value, so a value that contains the mark is not expanded
// again: "x" with "xx" for "x" gives "xx" and stops. `mark` must not be empty, since an empty one
// is found at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& mark, const std::string& value)
{
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

}  // namespace

OpenSet::OpenSet(const std::string& path)
{
    reader::initReader(&m_reader);
    // Looked up before the reader opens anything, so that a missing path and a folder each get a
    // message that names the path.
    const platform::PathInfo entry = platform::pathInfo(path);
    if (!entry.exists)
        throw CliError(ExitFailure, path + ": " + platform::missingFileError().message());
    if (entry.isDirectory)
        throw CliError(ExitFailure, path + ": is a folder; give the set's .exe");
    reader::ReadError error;
    if (reader::openSet(&m_reader, path.c_str(), &error) != Status::Ok)
        throw fromReader(error);
}

// The values of reader::Status double as exit statuses, so renumbering them changes what scripts
// see.
CliError fromReader(const reader::ReadError& error)
{
    return CliError(static_cast<int>(error.status), error.message);
}

// Only a reference to the arguments is kept: they must outlive the face.
CliFace::CliFace(const Arguments& arguments) : args(arguments) {}

// The result points back at this object, which must stay alive and in place while a sequence uses
// it. With --quiet, `notice` keeps the default that ReadFace gives it.
reader::ReadFace CliFace::callbacks()
{
    reader::ReadFace face;
    face.context = this;
    face.problem = printProblem;
    if (!args.has("--quiet"))
        face.notice = printNotice;
    face.givenPassword = givenPassword;
    return face;
}

// Compares the whole text, so a problem worded even slightly differently from the error counts as
// not printed.
bool CliFace::printed(const char* message) const
{
    for (const std::string& problem : problems)
        if (problem == message)
            return true;
    return false;
}

// Call it before judging the outcome, so that the original error, with its own message and exit
// status, wins over the stop it caused in the sequence. Does nothing when no callback raised.
void CliFace::rethrowHeld()
{
    if (held)
        std::rethrow_exception(held);
}

// With a capacity of 4, "abc" is copied whole and gives 3, while "abcdef" leaves "abcd" in `out`
// and gives 5, whatever its real length. No terminating null is written.
long handOver(std::string& password, std::uint8_t* out, std::size_t capacity)
{
    // Taken before the wipe, so the result does not depend on what wiping leaves of the string.
    const std::size_t length = password.size();
    std::memcpy(out, password.data(), length < capacity ? length : capacity);
    wipeText(password);
    return static_cast<long>(length > capacity ? capacity + 1 : length);
}

// The step decides the wording. The two file steps fall back to a summary only when the reader's
// message is already recorded; otherwise that message is the error. `info` serves only to call the
// set encrypted or scrambled.
CliError stepFailure(const CliFace& face, const reader::ReadOutcome& outcome, const reader::SetInfo& info)
{
    const bool damaged = outcome.status == Status::Damaged;
    switch (outcome.step) {
    case ReadStep::CheckSet:
        return failure(face, outcome.error, damaged ? "the set is incomplete or damaged" : "the set could not be read");
    case ReadStep::Content:
        return failure(face, outcome.error, damaged ? "the set is damaged" : "the set could not be read");
    case ReadStep::EmptyPassword:
        return CliError(ExitWrongPassword,
                        std::string("the set is ") + protection(info) + " and the password given is empty");
    case ReadStep::Password:
        return passwordFailure(outcome);
    case ReadStep::Asked:
        return CliError(ExitWrongPassword, std::string("the set is ") + protection(info) +
                                               ": give its password with --password-stdin, --password-file or " +
                                               format::PasswordVariable);
    // Steps without wording of their own, such as a refused name, pass on the reader's message and
    // status.
    default:
        return fromReader(outcome.error);
    }
}

namespace {

// How a set is checked without Farrowdeck, with the tool this system has.
const char* const ByHandPosix =
    R"(To check a set with sha256sum, in its folder: before the file is rebuilt,
`sha256sum -c --ignore-missing NAME.sha256` (plain `sha256sum -c` also
reports the packed file as missing); once it is rebuilt beside the set,
`sha256sum -c NAME.sha256` checks it too.)";
const char* const ByHandWindows =
    R"(To check a set by hand, in PowerShell in its folder:
`Get-FileHash NAME.1 -Algorithm SHA256` prints a file's checksum (in
capitals, which does not matter) to compare with its line in NAME.sha256;
the last line is the packed file's, for once it is rebuilt.)";

// Both paragraphs are compiled on every system; this constant picks one. Whatever is not Windows
// is described as Linux.
constexpr bool OnWindows = io::ThisSystem == io::System::Windows;

}  // namespace

// {by-hand} goes in first, so a mark used inside its paragraph would still be filled by the calls
// that follow. A mark without a call here stays in the text as written.
std::string helpText(std::string help)
{
    // Each system's help speaks of that system.
    replaceAll(help, "{by-hand}", OnWindows ? ByHandWindows : ByHandPosix);
    replaceAll(help, "{terminal}", OnWindows ? "console" : "terminal");
    replaceAll(help, "{this-system}", OnWindows ? "Windows" : "Linux");
    replaceAll(help, "{other-system}", OnWindows ? "Linux" : "Windows");
    replaceAll(help, "{variable}", format::PasswordVariable);
    replaceAll(help, "{damaged}", std::to_string(format::ExitDamaged));
    replaceAll(help, "{io}", std::to_string(format::ExitIo));
    return help;
}

// The text becomes a std::string before the local buffer is gone, so the caller may keep it. The
// helpers below work the same way.
std::string printableName(const reader::SetInfo& info)
{
    char buffer[4 * 2 * format::MaxShortString + 1];
    return reader::printableName(info, buffer, sizeof buffer);
}

std::string bytes(std::int64_t value)
{
    char buffer[48];
    return reader::formatBytes(value, buffer, sizeof buffer);
}

std::string contentNotChecked(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return reader::contentNotChecked(info, buffer, sizeof buffer);
}

std::string lastPartNotChecked(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return reader::lastPartNotChecked(info, buffer, sizeof buffer);
}

// The empty string tells printContent that there is no line to print.
std::string signedNote(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return info.signedAfterPacking ? reader::signedAfterPackingNote(info, buffer, sizeof buffer) : "";
}

std::string checksumFileName(const reader::SetInfo& info)
{
    char buffer[4 * io::PathCapacity + 1];
    return reader::printableFileName(info.checksumPath, buffer, sizeof buffer);
}

std::string systemName(const reader::SetInfo& info)
{
    char buffer[64];
    return reader::systemName(info, buffer, sizeof buffer);
}

std::string nameNote(const reader::SetInfo& info)
{
    char buffer[reader::MessageCapacity];
    return reader::storedNameNote(info, buffer, sizeof buffer);
}

}  // namespace farrowdeck::cli
