// The self-extractor's logic, the same on Linux and Windows. Copied
// unchanged to the head of every archive; when run it reads its own file,
// finds the archive behind its own bytes and the part files beside it, and
// rebuilds the packed file. The entry points (EntryPosix.cpp,
// EntryWin32.cpp) find the program's own file and set up interrupts.
//
// Built without libstdc++ (static musl on Linux, mingw-w64 without a C
// runtime on Windows): C headers only, no exceptions, no `new`.

#include "stub/Stub.h"

#include <stdio.h>
#include <string.h>

#include "farrowdeck/Version.h"
#include "stub/Terminal.h"
#include "format/SetNames.h"
#include "platform/Secrets.h"
#include "support/Wipe.h"

using farrowdeck::format::MaxShortString;
namespace reader = farrowdeck::reader;
namespace stub = farrowdeck::stub;
using reader::Status;
using stub::Stream;

namespace farrowdeck::stub {
reader::SetReader* volatile g_reader = nullptr;
}  // namespace farrowdeck::stub

using stub::g_reader;

namespace {

using farrowdeck::format::PasswordTries;
using farrowdeck::format::PasswordVariable;

const char HelpText[] =
    "Usage: %s [options]\n"
    "Rebuilds the file packed into this self-extracting archive, reading the\n"
    "part files %s.1, %s.2 ... beside it when the archive was split.\n"
    "\n"
    "  --info              show what the archive holds; write nothing\n"
    "  --check             check that every part is present and of the right\n"
    "                      length, its content against %s.sha256 when that file\n"
    "                      is there, the password when given, and the name the\n"
    "                      file would be written under; write nothing\n"
    "  -o, --output-dir DIR  write the file into DIR instead of this archive's folder\n"
    "  --name NAME         write the file as NAME instead of the name it was packed\n"
    "                      under (for a name this system cannot hold)\n"
    "  -f, --force         replace a file of the same name without asking\n"
    "  --password-stdin    read the password from the first line of standard input\n"
    "                      (without its line end: LF, CRLF, or a CR that ends it)\n"
    "  -h, --help          show this text\n"
    "  --version           show the version of Farrowdeck that wrote this program\n"
    "\n"
    "The password comes from --password-stdin, else from the environment variable\n"
    "FARROWDECK_PASSWORD, else it is asked for on the terminal (three tries).\n"
    "An existing file is never replaced without --force or a yes on the terminal.\n"
    "\n"
    "Exit status:\n"
    "  0    done\n"
    "  2    bad usage\n"
    "  3    wrong password, or none given\n"
    "  4    the archive is incomplete or damaged (nothing was written)\n"
    "  5    a file could not be read or written, or its name cannot be used\n"
    "       here (nothing was written)\n"
    "  6    the output file exists and was not replaced\n"
    "  130  interrupted (nothing was written)\n";

struct Options {
    bool info = false;
    bool check = false;
    bool force = false;
    bool passwordStdin = false;
    bool help = false;
    bool version = false;
    const char* outputDir = nullptr;
    const char* outputName = nullptr;
};

struct Password {
    uint8_t bytes[MaxShortString + 1] = {};
    size_t length = 0;  // MaxShortString + 1 marks a line too long to match
    bool given = false;

    ~Password() { farrowdeck::wipeSecret(bytes, sizeof bytes); }
};

// Remembers the first problem printed so the final error is not repeated.
struct Report {
    int count = 0;
    char first[reader::MessageCapacity] = {};
};

int usageError(const char* program, const char* problem, const char* argument)
{
    stub::print(Stream::Err, "%s: %s%s\nTry '%s --help'.\n", program, problem, argument, program);
    return static_cast<int>(Status::Usage);
}

int parseArguments(int argc, char** argv, const char* program, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (strcmp(argument, "--info") == 0)
            options->info = true;
        else if (strcmp(argument, "--check") == 0)
            options->check = true;
        else if (strcmp(argument, "--force") == 0 || strcmp(argument, "-f") == 0)
            options->force = true;
        else if (strcmp(argument, "--password-stdin") == 0)
            options->passwordStdin = true;
        else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0)
            options->help = true;
        else if (strcmp(argument, "--version") == 0)
            options->version = true;
        else if (strcmp(argument, "--output-dir") == 0 || strcmp(argument, "-o") == 0) {
            if (i + 1 == argc)
                return usageError(program, argument, " needs a folder");
            options->outputDir = argv[++i];
        } else if (strncmp(argument, "--output-dir=", 13) == 0) {
            options->outputDir = argument + 13;
        } else if (strcmp(argument, "--name") == 0) {
            if (i + 1 == argc)
                return usageError(program, argument, " needs a file name");
            options->outputName = argv[++i];
        } else if (strncmp(argument, "--name=", 7) == 0) {
            options->outputName = argument + 7;
        } else
            return usageError(program, "unknown argument: ", argument);
    }
    if (options->info && options->check)
        return usageError(program, "--info and --check cannot be combined", "");
    if (options->outputDir && options->outputDir[0] == '\0')
        return usageError(program, "--output-dir needs a folder", "");
    if (options->outputName &&
        !reader::nameIsSafe(options->outputName, strlen(options->outputName), reader::NameRules::Native))
        return usageError(program, "--name takes a name this system can give a file (no folder, no reserved name or character)", "");
    return 0;
}

void printProblem(void* context, const char* problem)
{
    auto* report = static_cast<Report*>(context);
    if (report->count++ == 0)
        snprintf(report->first, sizeof report->first, "%s", problem);
    stub::print(Stream::Err, "%s\n", problem);
}

void printNotice(void*, const char* notice)
{
    stub::print(Stream::Err, "Note: %s\n", notice);
}

// Prints the error unless it is the problem already printed first.
void printError(const Report& report, const reader::ReadError& error)
{
    if (report.count == 0 || strcmp(report.first, error.message) != 0)
        stub::print(Stream::Err, "%s\n", error.message);
}

// The password from standard input or the environment, when one was given.
void takeGivenPassword(const Options& options, Password* password)
{
    if (options.passwordStdin) {
        farrowdeck::platform::holdSecrets();
        const long length = stub::readLine(password->bytes, MaxShortString);
        password->length = length < 0 ? 0 : static_cast<size_t>(length);
        password->given = true;
        return;
    }
    const long length = stub::readVariable(PasswordVariable, password->bytes, MaxShortString);
    if (length >= 0) {
        password->length = static_cast<size_t>(length);
        password->given = true;
    }
}

// Ok for the set's password; otherwise the reader's verdict, printed: a
// wrong password, or file 0 damaged where the checksum file shows it.
Status tryPassword(const Password& password)
{
    reader::ReadError error;
    const Status status = reader::checkPassword(g_reader, password.bytes, password.length, &error);
    if (status != Status::Ok)
        stub::print(Stream::Err, "%s\n", error.message);
    return status;
}

// A password given with the run (not asked for) of an encrypted set with a
// checksum file: taken before the set's files are checked, so that its key
// is derived while they are read.
void takePasswordAhead(const Options& options, Password* password)
{
    const reader::SetInfo& info = g_reader->info;
    if (!info.encrypted || !info.hasChecksums)
        return;
    takeGivenPassword(options, password);
    if (password->given)
        reader::deriveKeyAhead(g_reader, password->bytes, password->length);
}

// Settles the password of a scrambled set before anything is written; one
// given already (takePasswordAhead) is not taken again.
Status settlePassword(const Options& options, Password* password)
{
    if (!password->given)
        takeGivenPassword(options, password);
    if (password->given)
        return tryPassword(*password);
    if (!stub::inputIsTerminal()) {
        stub::print(Stream::Err, "This archive is protected by a password: give it with --password-stdin or in %s\n",
                PasswordVariable);
        return Status::WrongPassword;
    }
    farrowdeck::platform::holdSecrets();
    for (int attempt = 1; attempt <= PasswordTries; ++attempt) {
        const long length =
            stub::askPassword("Password (typing is not shown): ", password->bytes, MaxShortString);
        if (length < 0 && stub::g_interrupted)
            return Status::Cancelled;
        if (length < 0) {
            stub::print(Stream::Err, "No password given\n");
            return Status::WrongPassword;
        }
        password->length = static_cast<size_t>(length);
        password->given = true;
        reader::ReadError error;
        const Status status = reader::checkPassword(g_reader, password->bytes, password->length, &error);
        if (status == Status::Ok)
            return Status::Ok;
        if (status != Status::WrongPassword) {
            stub::print(Stream::Err, "%s\n", error.message);
            return status;
        }
        stub::print(Stream::Err, attempt < PasswordTries ? "%s, try again\n" : "%s\n", error.message);
    }
    return Status::WrongPassword;
}

bool endsWith(const char* text, const char* tail)
{
    const size_t length = strlen(text);
    const size_t tailLength = strlen(tail);
    return length >= tailLength && strcmp(text + length - tailLength, tail) == 0;
}

bool confirmReplace(void* asked, const char* path)
{
    *static_cast<bool*>(asked) = true;
    char question[reader::MessageCapacity];
    snprintf(question, sizeof question, "%s exists. Replace it? [y/N] ", path);
    return stub::askYesNo(question);
}

// Ok for a stored name this system can write. A forged one is refused; a
// name only this system cannot hold is told, and refused where the file
// is to be written under it (`writing` without --name).
Status judgeName(bool writing)
{
    reader::ReadError error;
    const Status status = reader::checkName(g_reader->info, &error);
    if (status == Status::Ok)
        return status;
    stub::print(Stream::Err, "%s\n", error.message);
    return status == Status::Io && !writing ? Status::Ok : status;
}

Status runInfo()
{
    const reader::SetInfo& info = g_reader->info;
    Report report;
    reader::ReadError error;
    const Status status = reader::checkSet(g_reader, printProblem, &report, &error);
    char shown[4 * sizeof info.name + 1];
    char size[32];
    // An encrypted set's name and size are for its password only.
    if (!info.encrypted)
        stub::print(Stream::Out, "Name:      %s\n", reader::printableName(info, shown, sizeof shown));
    if (info.encrypted)
        ;
    else if (reader::lastPartUnchecked(info))
        stub::print(Stream::Out, "Size:      unknown: %s\n", reader::lastPartNotChecked(info, shown, sizeof shown));
    else if (info.checked)
        stub::print(Stream::Out, "Size:      %s\n", reader::formatBytes(info.payloadSize, size, sizeof size));
    else
        stub::print(Stream::Out, "Size:      unknown (the set is incomplete)\n");
    stub::print(Stream::Out, "Files:     %s\n", reader::formatCount(info.fileCount, size, sizeof size));
    if (info.encrypted)
        stub::print(Stream::Out, "Encrypted: yes (the name and size need the password)\n");
    else
        stub::print(Stream::Out, "Scrambled: %s\n", info.scrambled ? "yes" : "no");
    if (info.hasChecksums)
        stub::print(Stream::Out, "Checksums: %s\n", reader::printableFileName(info.checksumPath, shown, sizeof shown));
    else if (info.checked)
        stub::print(Stream::Out, "Checksums: none\n");
    bool matches = false;
    char note[reader::MessageCapacity];
    if (status == Status::Ok && info.signatureLength > 0 && info.hasChecksums &&
        reader::checkFirstFile(g_reader, &matches, &error) == Status::Ok && info.signedAfterPacking)
        stub::print(Stream::Out, "Note:      %s\n", reader::signedAfterPackingNote(info, note, sizeof note));
    if (status != Status::Ok || info.encrypted)
        return status;
    return judgeName(false);
}

Status runCheck(const Options& options)
{
    const reader::SetInfo& info = g_reader->info;
    Report report;
    reader::ReadError error;
    reader::noteInterruptedPacks(info, printNotice, nullptr);
    const Status status = reader::checkSet(g_reader, printProblem, &report, &error);
    if (status != Status::Ok)
        return status;
    Password password;
    takePasswordAhead(options, &password);
    // An encrypted set's checksum file names a damaged file before the
    // password is tried.
    if (info.encrypted && info.hasChecksums) {
        const Status content = reader::checkContent(g_reader, false, nullptr, nullptr, printProblem, &report, &error);
        if (content != Status::Ok) {
            printError(report, error);
            return content;
        }
    }
    // Refused as extraction refuses it: a forged name, or one this system
    // cannot give a file unless --name replaces it. An encrypted set's
    // name is known once its password opened it.
    const bool judgeStoredName = !options.outputName;
    const Status name = info.encrypted || !judgeStoredName ? Status::Ok : judgeName(true);
    if (name != Status::Ok)
        return name;
    const char* passwordNote = "";
    bool passwordKnown = !reader::needsPassword(info);
    if (reader::needsPassword(info)) {
        if (!password.given)
            takeGivenPassword(options, &password);
        if (password.given) {
            const Status right = tryPassword(password);
            if (right != Status::Ok)
                return right;
            const Status sealedName = info.encrypted && judgeStoredName ? judgeName(true) : Status::Ok;
            if (sealedName != Status::Ok)
                return sealedName;
        }
        passwordKnown = password.given;
        passwordNote = password.given ? "; the password is right" : "; the password was not checked";
    }
    char checksums[4 * farrowdeck::io::NameMax + 1];
    reader::printableFileName(info.checksumPath, checksums, sizeof checksums);
    char notice[reader::MessageCapacity];
    if (info.hasChecksums || (info.encrypted && passwordKnown)) {
        // The packed file's own line needs its bytes, so the password; an
        // encrypted set's chunks are opened instead.
        const Status content =
            reader::checkContent(g_reader, passwordKnown, nullptr, nullptr, printProblem, &report, &error);
        if (content != Status::Ok) {
            printError(report, error);
            return content;
        }
    }
    char count[32];
    reader::formatCount(info.fileCount, count, sizeof count);
    // Without the checksum file a cut last part cannot be told from a
    // whole one: the set is then not called complete.
    if (reader::lastPartUnchecked(info))
        stub::print(Stream::Out, "The set's %s files are present; %s%s\n", count,
                    reader::lastPartNotChecked(info, notice, sizeof notice), passwordNote);
    else
        stub::print(Stream::Out, "The set is complete: %s file%s%s\n", count, info.fileCount == 1 ? "" : "s",
                    passwordNote);
    if (info.encrypted)
        stub::print(Stream::Out, passwordKnown ? "Every encrypted chunk authenticates\n"
                                               : "The encrypted chunks need the password and were not checked\n");
    if (!info.hasChecksums)
        stub::print(Stream::Out, "%s\n", reader::contentNotChecked(info, notice, sizeof notice));
    else if (passwordKnown && !info.encrypted)
        stub::print(Stream::Out, "Every file matches %s, and so does the file it rebuilds\n", checksums);
    else if (info.encrypted)
        stub::print(Stream::Out, "Every file matches %s\n", checksums);
    else
        stub::print(Stream::Out, "Every file matches %s (the rebuilt file's line needs the password)\n", checksums);
    if (info.signedAfterPacking)
        stub::print(Stream::Out, "%s\n", reader::signedAfterPackingNote(info, notice, sizeof notice));
    return Status::Ok;
}

Status runExtract(const Options& options)
{
    const reader::SetInfo& info = g_reader->info;
    Report report;
    reader::ReadError error;
    reader::noteInterruptedPacks(info, printNotice, nullptr);
    Status status = reader::checkSet(g_reader, printProblem, &report, &error);
    Password password;
    if (status == Status::Ok)
        takePasswordAhead(options, &password);
    // An encrypted set: a damaged file is named before the password is
    // asked for, the name judged once the password told it.
    if (status == Status::Ok && info.encrypted && info.hasChecksums) {
        status = reader::checkContent(g_reader, false, nullptr, nullptr, printProblem, &report, &error);
        if (status != Status::Ok)
            printError(report, error);
    }
    if (status == Status::Ok && !options.outputName && !info.encrypted)
        status = judgeName(true);
    if (status == Status::Ok && reader::needsPassword(info))
        status = settlePassword(options, &password);
    if (status == Status::Ok && !options.outputName && info.encrypted)
        status = judgeName(true);
    if (status != Status::Ok) {
        stub::print(Stream::Err, "Nothing was written.\n");
        return status;
    }

    const bool interactive = stub::inputIsTerminal() && stub::errorIsTerminal();
    char shown[4 * sizeof info.name + 1];
    stub::Progress progress;
    progress.name = reader::printableName(info, shown, sizeof shown);
    reader::ExtractOptions extract;
    extract.outputDir = options.outputDir;
    extract.chosenName = options.outputName;
    extract.password = password.bytes;
    extract.passwordLength = password.length;
    extract.force = options.force;
    // Always called, so that an interrupt stops the run; it shows
    // something only on a console.
    progress.show = stub::errorIsTerminal();
    extract.progress = stub::showProgress;
    extract.progressContext = &progress;
    bool asked = false;
    if (interactive) {
        extract.confirmReplace = confirmReplace;
        extract.confirmContext = &asked;
    }
    extract.notice = printNotice;
    char written[farrowdeck::io::PathCapacity];
    status = reader::extractSet(g_reader, extract, printProblem, &report, written, &error);
    if (progress.lastPercent >= 0)
        stub::print(Stream::Err, "\n");
    if (status != Status::Ok) {
        printError(report, error);
        if (status == Status::OutputExists && !asked && endsWith(error.message, "was not replaced"))
            stub::print(Stream::Err, "Give --force to replace it.\n");
        stub::print(Stream::Err, "Nothing was written.\n");
        return status;
    }
    if (stub::errorIsTerminal())
        stub::print(Stream::Err, "Wrote %s\n", written);
    if (!info.hasChecksums) {
        char notice[reader::MessageCapacity];
        stub::print(Stream::Err, "%s\n", reader::contentNotChecked(info, notice, sizeof notice));
        if (reader::lastPartUnchecked(info))
            printNotice(nullptr, reader::lastPartNotChecked(info, notice, sizeof notice));
    }
    return Status::Ok;
}

}  // namespace

namespace farrowdeck::stub {

int runStub(int argc, char** argv, const char* selfPath, farrowdeck::io::File self)
{
    const char* program = reader::fileNameOf(selfPath);
    Options options;
    if (const int usage = parseArguments(argc, argv, program, &options))
        return usage;
    if (options.version) {
        print(Stream::Out, "Farrowdeck self-extractor %s\n", farrowdeck::Version);
        return 0;
    }
    if (options.help) {
        char stem[farrowdeck::io::PathCapacity];
        snprintf(stem, sizeof stem, "%.*s", static_cast<int>(format::stemLength(program, strlen(program))), program);
        print(Stream::Out, HelpText, program, stem, stem, stem);
        return 0;
    }

    // A password in the environment has been in memory since the start.
    uint8_t probe;
    if (readVariable(PasswordVariable, &probe, 0) >= 0)
        farrowdeck::platform::holdSecrets();

    reader::ReadError error;
    Status status = self == farrowdeck::io::NoFile ? Status::Io : reader::openSetFd(g_reader, self, selfPath, &error);
    if (self == farrowdeck::io::NoFile)
        print(Stream::Err, "Cannot read %s\n", selfPath);
    else if (status != Status::Ok)
        print(Stream::Err, "%s\n%s", error.message, options.info || options.check ? "" : "Nothing was written.\n");
    else if (options.info)
        status = runInfo();
    else if (options.check)
        status = runCheck(options);
    else
        status = runExtract(options);
    reader::closeSet(g_reader);
    return static_cast<int>(status);
}

}  // namespace farrowdeck::stub
