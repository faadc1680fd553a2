#include <cstdio>
#include <iostream>

#include "archive/ArchiveError.h"
#include "archive/JobRules.h"
#include "archive/SplitRun.h"
#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Password.h"
#include "cli/Progress.h"
#include "cli/SizeArgument.h"
#include "platform/File.h"
#include "platform/Terminal.h"
#include "support/FileRoutines.h"
#include "support/PathPieces.h"
#include "support/SizeText.h"

namespace farrowdeck::cli {
namespace {

const char* const PackHelp = R"(Usage: farrowdeck-cli pack SOURCE (--split SIZE | --crypt-only) [options]

Writes SOURCE as a self-extracting <base name>.exe and, with --split, the
part files <base name>.1, <base name>.2 ... beside it.

  --split SIZE        every file of the set but the last is SIZE long: a byte
                      count, or a number with K, M or G (also KB, MB, GB or
                      KiB, MiB, GiB: all 1024-based; decimals allowed: 1.4M
                      is 1,468,006 bytes)
  --crypt-only        no splitting: the whole file goes into the .exe; needs
                      a password
  -o, --output-dir DIR
                      where to write the set (default: the source's folder)
  -f, --force         replace an existing <base name>.exe
  -q, --quiet         no progress and no summary
  --password-stdin    read the password from the first line of standard input
  --password-file F   read the password from the first line of file F
  -h, --help          show this text
Without these, the password comes from FARROWDECK_PASSWORD or is asked on the
terminal; in split mode it may be empty (the data is then stored as it is).

The password scrambles the data with a keyed XOR: it keeps casual readers
out, it is not encryption.
)";

std::string askPassword(bool required)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto first = platform::readHiddenLine(required ? "Password: " : "Password (empty for none): ");
        if (!first)
            return {};
        if (first->empty())
            return {};
        const auto second = platform::readHiddenLine("Password again: ");
        if (second && *second == *first)
            return *first;
        std::cerr << "The two passwords differ.\n";
    }
    throw CliError(ExitUsage, "the passwords did not match");
}

std::string outputFolder(const Arguments& args, const std::string& source)
{
    std::string folder = args.value("--output-dir").value_or(folderPart(source));
    if (folder.empty())
        folder = ".";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!platform::pathInfo(folder).isDirectory)
        throw CliError(ExitFailure, "Output folder not found : " + folder);
    return folder;
}

// A set that did not complete is of no use to anyone; take away the files
// this run may have written.
void removeIncompleteSet(const SplitJob& job)
{
    std::error_code ignored;
    platform::removeFile(job.outputPath, ignored);
    const std::string stem = stemPart(job.outputPath);
    for (std::int32_t n = 1; n < job.partCount; ++n)
        platform::removeFile(stem + "." + std::to_string(n), ignored);
}

}  // namespace

int runPack(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--crypt-only", "--force", "--quiet", "--password-stdin", "--help"},
                         {"--split", "--output-dir", "--password-file"});
    if (args.has("--help")) {
        std::cout << PackHelp;
        return ExitOk;
    }
    const std::string& source = args.single("SOURCE (see farrowdeck-cli pack --help)");
    const bool cryptOnly = args.has("--crypt-only");
    if (cryptOnly == args.has("--split"))
        throw usageError("give either --split SIZE or --crypt-only");
    if (args.has("--password-stdin") && args.has("--password-file"))
        throw usageError("give either --password-stdin or --password-file");
    const bool quiet = args.has("--quiet");

    SplitJob job;
    job.appFolder = applicationFolder();
    job.cryptOnly = cryptOnly;
    if (!cryptOnly)
        job.splitSize = parseSizeArgument(*args.value("--split"));
    if (!FileExistsNotDir(source))
        throw CliError(ExitFailure, "File not found : " + source);

    PasswordOptions passwordOptions;
    passwordOptions.fromStdin = args.has("--password-stdin");
    passwordOptions.file = args.value("--password-file");
    std::optional<std::string> password = suppliedPassword(passwordOptions);
    if (!password)
        password = askPassword(cryptOnly);
    if (cryptOnly && password->empty())
        throw usageError("Please fill password: crypt-only packing needs one (--password-stdin, "
                         "--password-file or FARROWDECK_PASSWORD)");

    try {
        fillJobFigures(job, source, *password);
    } catch (const ArchiveError& error) {
        throw CliError(ExitFailure, error.what());
    }
    job.outputPath = outputPathFor(outputFolder(args, source), job.baseName);
    const std::string clash = setFileThatIsSource(job);
    if (!clash.empty())
        throw CliError(ExitFailure, "Cannot create " + clash + ": it is the source file itself");
    if (platform::pathInfo(job.outputPath).exists && !args.has("--force"))
        throw CliError(ExitOutputExists, job.outputPath + " already exists (use --force to replace it)");

    installInterruptHandler();
    TerminalProgress progress(quiet);
    ProgressSink sink;
    sink.onOperation = [&](const std::string& text) { progress.operation(text); };
    sink.onProgress = [&](std::int32_t percent) { progress.percent(percent); };
    const MessagePump pump = [&] {
        if (interruptRequested())
            job.cancelRequested = true;
    };
    job.cancelRequested = false;
    const std::int32_t files = job.partCount;
    RunOutcome outcome;
    try {
        outcome = runSplitJob(job, *password, sink, pump);
    } catch (const ArchiveError& error) {
        progress.done();
        removeIncompleteSet(job);
        throw CliError(ExitIo, error.what());
    }
    progress.done();
    if (outcome == RunOutcome::Cancelled) {
        removeIncompleteSet(job);
        throw CliError(ExitInterrupted, "interrupted; the incomplete set was removed");
    }
    if (!quiet) {
        std::cout << "Wrote " << job.outputPath;
        if (!cryptOnly && files > 1)
            std::cout << " and " << files - 1 << (files == 2 ? " part file" : " part files");
        std::cout << " (" << FormatFileSize(job.fileSize) << (password->empty() ? ", not scrambled" : ", scrambled")
                  << ")\n";
    }
    return ExitOk;
}

}  // namespace farrowdeck::cli
