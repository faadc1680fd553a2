#include "cli/ReadFace.h"

#include <cstring>
#include <iostream>
#include <system_error>

#include "platform/File.h"
#include "support/Wipe.h"

namespace farrowdeck::cli {
namespace {

using reader::ReadStep;
using reader::Status;

CliFace& cliFace(void* context)
{
    return *static_cast<CliFace*>(context);
}

void printProblem(void* context, const char* problem)
{
    CliFace& face = cliFace(context);
    if (!face.collectOnly)
        std::cerr << "farrowdeck-cli: " << problem << "\n";
    face.problems.emplace_back(problem);
}

void printNotice(void*, const char* notice)
{
    std::cerr << "farrowdeck-cli: note: " << notice << "\n";
}

PasswordOptions passwordOptions(const Arguments& args)
{
    if (args.has("--password-stdin") && args.has("--password-file"))
        throw usageError("give either --password-stdin or --password-file");
    PasswordOptions options;
    options.fromStdin = args.has("--password-stdin");
    options.file = args.value("--password-file");
    return options;
}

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
    return CliError(static_cast<int>(error.status), face.printed(error.message) ? summary : error.message);
}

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

void replaceAll(std::string& text, const std::string& mark, const std::string& value)
{
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
}

}  // namespace

OpenSet::OpenSet(const std::string& path)
{
    reader::initReader(&m_reader);
    const platform::PathInfo entry = platform::pathInfo(path);
    if (!entry.exists)
        throw CliError(ExitFailure, path + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message());
    if (entry.isDirectory)
        throw CliError(ExitFailure, path + ": is a folder; give the set's .exe");
    reader::ReadError error;
    if (reader::openSet(&m_reader, path.c_str(), &error) != Status::Ok)
        throw fromReader(error);
}

CliError fromReader(const reader::ReadError& error)
{
    return CliError(static_cast<int>(error.status), error.message);
}

CliFace::CliFace(const Arguments& arguments) : args(arguments) {}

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

bool CliFace::printed(const char* message) const
{
    for (const std::string& problem : problems)
        if (problem == message)
            return true;
    return false;
}

void CliFace::rethrowHeld()
{
    if (held)
        std::rethrow_exception(held);
}

long handOver(std::string& password, std::uint8_t* out, std::size_t capacity)
{
    const std::size_t length = password.size();
    std::memcpy(out, password.data(), length < capacity ? length : capacity);
    wipeText(password);
    return static_cast<long>(length > capacity ? capacity + 1 : length);
}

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
    default:
        return fromReader(outcome.error);
    }
}

std::string helpText(const char* text)
{
    std::string help = text;
    replaceAll(help, "{variable}", format::PasswordVariable);
    replaceAll(help, "{damaged}", std::to_string(format::ExitDamaged));
    replaceAll(help, "{io}", std::to_string(format::ExitIo));
    return help;
}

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
