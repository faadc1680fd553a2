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
#include "read/ReadSequence.h"

namespace reader = farrowdeck::reader;
namespace stub = farrowdeck::stub;
using reader::Status;
using stub::Stream;

namespace farrowdeck::stub {
reader::SetReader* volatile g_reader = nullptr;
farrowdeck::io::MadeFolders* volatile g_madeFolders = nullptr;
}  // namespace farrowdeck::stub

using stub::g_reader;

namespace {

using farrowdeck::format::PasswordTries;
using farrowdeck::format::PasswordVariable;

// Every line fits 80 columns; the names put in (the program's, the
// checksum file's) end their lines, so a longer name still breaks nothing
// before it.
const char HelpText[] =
    "Usage: %s [options]\n"
    "Rebuilds the file packed into this self-extracting archive, reading the part\n"
    "files beside it when the archive was split:\n"
    "  %s.1, %s.2 ...\n"
    "\n"
    "  --info              show what the archive holds; write nothing\n"
    "  --check             check that every part is present and of the right\n"
    "                      length, the password when given, the name the file\n"
    "                      would be written under, and the content against the\n"
    "                      checksum file when it is there:\n"
    "                      %s.sha256; write nothing\n"
    "  -o, --output-dir DIR\n"
    "                      write the file into DIR instead of this archive's folder\n"
    "  --name NAME         write the file as NAME instead of the name it was packed\n"
    "                      under (for a name this system cannot hold)\n"
    "  -f, --force         replace a file of the same name without asking\n"
    "  --password-stdin    read the password from the first line of standard input\n"
    "                      (without its line end: LF, CRLF, or a CR that ends it)\n"
    "  -h, --help          show this text\n"
    "  --version           show the version of Farrowdeck that wrote this program\n"
    "\n"
    "The password comes from --password-stdin, else from the environment variable\n"
    "%s, else it is asked for on the %s (%s tries).\n"
    "An existing file is never replaced without --force or a yes on the %s.\n"
#ifdef _WIN32
    "Opened from Explorer, this program shows a window that asks for all of this;\n"
    "started from a console (cmd, PowerShell, a script) or with any option, it\n"
    "works in the console, as above.\n"
#endif
    "\n"
    "Exit status:\n";

struct ExitLine {
    int code;
    const char* meaning;
};

const ExitLine ExitLines[] = {
    {farrowdeck::format::ExitOk, "done"},
    {farrowdeck::format::ExitUsage, "bad usage"},
    {farrowdeck::format::ExitWrongPassword, "wrong password, or none given"},
    {farrowdeck::format::ExitDamaged, "the archive is incomplete or damaged (nothing was written)"},
    {farrowdeck::format::ExitIo, "a file could not be read or written, or its name cannot be used\n"
                                 "       here (nothing was written)"},
    {farrowdeck::format::ExitOutputExists, "the output file exists and was not replaced"},
    {farrowdeck::format::ExitInterrupted, "interrupted (nothing was written)"},
};

const char* const CountWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
static_assert(PasswordTries > 0 && PasswordTries < int(sizeof CountWords / sizeof CountWords[0]));

void printHelp(const char* program)
{
    char stem[farrowdeck::io::PathCapacity];
    snprintf(stem, sizeof stem, "%.*s",
             static_cast<int>(farrowdeck::format::stemLength(program, strlen(program))), program);
    using farrowdeck::io::System;
    const char* const terminal = farrowdeck::io::ThisSystem == System::Windows ? "console" : "terminal";
    stub::print(Stream::Out, HelpText, program, stem, stem, stem, PasswordVariable, terminal, CountWords[PasswordTries],
                terminal);
    // The meanings start in one column, whatever the code's width.
    for (const ExitLine& line : ExitLines)
        stub::print(Stream::Out, "  %d%s%s\n", line.code,
                    line.code < 10 ? "    " : line.code < 100 ? "   " : "  ", line.meaning);
}

// The two pointers refer into argv without a copy, so argv must outlive the run. Null means the
// option was not given, which is different from given but empty.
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

// The message is problem followed directly by argument, so either may carry the option's text.
// Returns the exit status so that a caller can print and leave in one statement.
int usageError(const char* program, const char* problem, const char* argument)
{
    stub::print(Stream::Err, "%s: %s%s\nTry '%s --help'.\n", program, problem, argument, program);
    return static_cast<int>(Status::Usage);
}

// Returns 0 to go on, or the exit status of a usage error already printed. Parsing does not stop
// at --help or --version, so an unknown argument after them is still an error. When an option with
// a value is repeated, the last one wins.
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
            // Tested before the index moves, so argv is not read past its last argument. The next
            // argument is taken as the value whatever it looks like: "-o --force" names a folder
            // called --force.
            if (i + 1 == argc)
                return usageError(program, argument, " needs a folder");
            options->outputDir = argv[++i];
        } else if (strncmp(argument, "--output-dir=", 13) == 0) {
            // 13 is the length of "--output-dir=", so "--output-dir=out" leaves "out"; the 7 for
            // "--name=" works the same way.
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
    // Judged after the loop, so the order of the two options does not matter.
    if (options->info && options->check)
        return usageError(program, "--info and --check cannot be combined", "");
    // Catches an empty value from both spellings, such as "--output-dir=" or an empty argument
    // after -o.
    if (options->outputDir && options->outputDir[0] == '\0')
        return usageError(program, "--output-dir needs a folder", "");
    // A name that cannot be used here is refused before the archive is even opened, as bad usage
    // and not as a file error.
    if (options->outputName &&
        !reader::nameIsSafe(options->outputName, strlen(options->outputName), reader::NameRules::Native))
        return usageError(program, "--name takes a name this system can give a file (no folder, no reserved name or character)", "");
    return 0;
}

// The stub's face over the reading sequence: the console.
struct Console {
    // The buffers are set before they are read: an initialiser would have
    // the compiler keep an image of the whole face to copy from.
    explicit Console(const Options& given) : options(given) { firstProblem[0] = '\0'; }

    const Options& options;
    // The first problem printed, so that the final error is not repeated.
    int problems = 0;
    char firstProblem[reader::MessageCapacity];
    bool asked = false;  // whether a replace was asked about
    char shownName[4 * sizeof reader::SetInfo::name + 1];
    stub::Progress progress;
};

Console& console(void* context)
{
    return *static_cast<Console*>(context);
}

void printProblem(void* context, const char* problem)
{
    Console& face = console(context);
    if (face.problems++ == 0)
        snprintf(face.firstProblem, sizeof face.firstProblem, "%s", problem);
    stub::print(Stream::Err, "%s\n", problem);
}

// Leaves the Report alone, so a notice is never taken for the first problem and cannot silence an
// error.
void printNotice(void*, const char* notice)
{
    stub::print(Stream::Err, "Note: %s\n", notice);
}

// Prints the error unless it is the problem already printed first.
void printError(const Console& face, const reader::ReadError& error)
{
    if (face.problems == 0 || strcmp(face.firstProblem, error.message) != 0)
        stub::print(Stream::Err, "%s\n", error.message);
}

// The password from standard input or the environment, when one was given.
long givenPassword(void* context, uint8_t* out, size_t capacity)
{
    if (console(context).options.passwordStdin) {
        farrowdeck::platform::holdSecrets();
        const long length = stub::readLine(out, capacity);
        return length < 0 ? 0 : length;
    }
    const long length = stub::readVariable(PasswordVariable, out, capacity);
    return length >= 0 ? length : reader::NoPassword;
}

long askPassword(void*, int attempt, const char* lastFailure, uint8_t* out, size_t capacity)
{
    if (attempt == 1 && !stub::inputIsTerminal()) {
        stub::print(Stream::Err, "This archive is protected by a password: give it with --password-stdin or in %s\n",
                    PasswordVariable);
        return reader::NoPassword;
    }
    if (lastFailure)
        stub::print(Stream::Err, "%s, try again\n", lastFailure);
    farrowdeck::platform::holdSecrets();
    const long length = stub::askPassword("Password (typing is not shown): ", out, capacity);
    if (length < 0 && stub::g_interrupted)
        return reader::PasswordCancelled;
    if (length < 0) {
        stub::print(Stream::Err, "No password given\n");
        return reader::NoPassword;
    }
    return length;
}

bool confirmReplace(void* context, const char* path)
{
    console(context).asked = true;
    char question[reader::MessageCapacity];
    snprintf(question, sizeof question, "%s exists. Replace it? [y/N] ", path);
    return stub::askYesNo(question);
}

bool showProgress(void* context, int64_t done, int64_t total)
{
    return stub::showProgress(&console(context).progress, done, total);
}

bool beforeWriting(void* context, const reader::SetInfo& info)
{
    Console& face = console(context);
    face.progress.name = reader::printableName(info, face.shownName, sizeof face.shownName);
    // Always called, so that an interrupt stops the run; it shows
    // something only on a console.
    face.progress.show = stub::errorIsTerminal();
    return true;
}

bool endsWith(const char* text, const char* tail)
{
    const size_t length = strlen(text);
    const size_t tailLength = strlen(tail);
    // The length is compared first because a tail longer than the text would put the pointer
    // before the text's start.
    return length >= tailLength && strcmp(text + length - tailLength, tail) == 0;
}

// What a failed step says; the checks of the set's files and the asking
// said it as they went.
void printFailure(const Console& face, const reader::ReadOutcome& outcome)
{
    switch (outcome.step) {
    case reader::ReadStep::Content:
    case reader::ReadStep::Extract:
        printError(face, outcome.error);
        break;
    case reader::ReadStep::Name:
    case reader::ReadStep::Password:
    case reader::ReadStep::EmptyPassword:
        stub::print(Stream::Err, "%s\n", outcome.error.message);
        break;
    default:
        break;
    }
}

void reportExtract(void* context, const reader::ReadOutcome& outcome)
{
    const Console& face = console(context);
    const reader::SetInfo& info = g_reader->info;
    if (outcome.step == reader::ReadStep::Extract || outcome.step == reader::ReadStep::Done) {
        if (face.progress.lastPercent >= 0)
            stub::print(Stream::Err, "\n");
    }
    if (outcome.status != Status::Ok) {
        printFailure(face, outcome);
        if (outcome.status == Status::OutputExists && !face.asked && endsWith(outcome.error.message, "was not replaced"))
            stub::print(Stream::Err, "Give --force to replace it.\n");
        stub::print(Stream::Err, "Nothing was written.\n");
        return;
    }
    if (stub::errorIsTerminal())
        stub::print(Stream::Err, "Wrote %s\n", outcome.written);
    if (!info.hasChecksums) {
        char notice[reader::MessageCapacity];
        stub::print(Stream::Err, "%s\n", reader::contentNotChecked(info, notice, sizeof notice));
        if (reader::lastPartUnchecked(info))
            printNotice(nullptr, reader::lastPartNotChecked(info, notice, sizeof notice));
    }
}

void reportCheck(void* context, const reader::ReadOutcome& outcome)
{
    const reader::SetInfo& info = g_reader->info;
    if (outcome.status != Status::Ok) {
        printFailure(console(context), outcome);
        return;
    }
    const char* passwordNote = !reader::needsPassword(info) ? ""
                               : outcome.passwordGiven      ? "; the password is right"
                                                            : "; the password was not checked";
    const bool passwordKnown = outcome.passwordKnown;
    char checksums[4 * farrowdeck::io::NameMax + 1];
    reader::printableFileName(info.checksumPath, checksums, sizeof checksums);
    char notice[reader::MessageCapacity];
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
}

void printInfoLine(void*, reader::InfoFact, const char* line)
{
    if (line)
        stub::print(Stream::Out, "%s\n", line);
}

Status runSequence(const Options& options)
{
    Console face(options);
    reader::ReadFace callbacks;
    callbacks.context = &face;
    callbacks.problem = printProblem;
    callbacks.notice = printNotice;
    reader::ReadOutcome outcome;
    if (options.info) {
        callbacks.infoLine = printInfoLine;
        return reader::runInfoSequence(g_reader, reader::composeBriefInfo, callbacks, &outcome);
    }
    reader::ReadRequest request;
    request.noteInterruptedPacks = true;
    request.chosenName = options.outputName;
    callbacks.givenPassword = givenPassword;
    if (options.check) {
        callbacks.report = reportCheck;
        return reader::runVerifySequence(g_reader, request, callbacks, &outcome);
    }
    request.outputDir = options.outputDir;
    request.force = options.force;
    callbacks.askPassword = askPassword;
    if (stub::inputIsTerminal() && stub::errorIsTerminal())
        callbacks.confirmReplace = confirmReplace;
    callbacks.progress = showProgress;
    callbacks.beforeWriting = beforeWriting;
    callbacks.report = reportExtract;
    // Made before anything is asked, so that a folder that cannot be made
    // fails the run before the password is typed in vain.
    farrowdeck::io::MadeFolders made;
    if (options.outputDir && !stub::makeOutputFolder(options.outputDir, &made)) {
        char reason[reader::MessageCapacity];
        stub::print(Stream::Err, "%s: cannot make the output folder: %s\nNothing was written.\n", options.outputDir,
                    farrowdeck::io::describe(farrowdeck::io::lastError(), reason, sizeof reason));
        return Status::Io;
    }
    const Status status = reader::runExtractSequence(g_reader, request, callbacks, &outcome);
    stub::endOutputFolder(&made, status);
    return status;
}

}  // namespace

namespace farrowdeck::stub {

bool makeOutputFolder(const char* folder, farrowdeck::io::MadeFolders* made)
{
    if (!farrowdeck::io::makeFolders(folder, made))
        return false;
    g_madeFolders = made;
    return true;
}

void endOutputFolder(farrowdeck::io::MadeFolders* made, Status status)
{
    g_madeFolders = nullptr;
    if (status != Status::Ok)
        farrowdeck::io::removeMadeFolders(made);
}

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
        printHelp(program);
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
    else
        status = runSequence(options);
    reader::closeSet(g_reader);
    return static_cast<int>(status);
}

}  // namespace farrowdeck::stub
