#include <cstdio>
#include <iostream>

#include "pack/PackError.h"
#include "pack/JobPreparation.h"
#include "pack/JobRules.h"
#include "pack/SetLock.h"
#include "pack/SplitRun.h"
#include "cli/Arguments.h"
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/OutputFolder.h"
#include "cli/InterruptedPacks.h"
#include "cli/Password.h"
#include "cli/Progress.h"
#include "cli/ReadFace.h"
#include "cli/SizeArgument.h"
#include "commit/AtomicFileSet.h"
#include "platform/File.h"
#include "platform/Terminal.h"
#include "pack/FileRoutines.h"
#include "support/PathPieces.h"
#include "support/SizeText.h"
#include "support/Wipe.h"
#include "support/Utf8.h"
#include "pack/Signing.h"

namespace farrowdeck::cli {
namespace {

// The size the command line was given, already in bytes.
class FixedSplitSize : public SplitSizeInput {
public:
    explicit FixedSplitSize(std::int64_t bytes) : m_bytes(bytes) {}
    // The size was parsed before the job rules run, so there is nothing to ask and the InputPrompt
    // stays untouched. With --crypt-only this hands back whatever splitSize the job started with.
    std::int64_t read(InputPrompt&) const override { return m_bytes; }

private:
    std::int64_t m_bytes;
};

// The help names the exit statuses and the password's variable as every
// program of ours defines them.
std::string packHelp()
{
    const std::string ioExit = std::to_string(format::ExitIo);
    const std::string existsExit = std::to_string(format::ExitOutputExists);
    return R"(Usage: farrowdeck-cli pack SOURCE (--split SIZE | --crypt-only) [options]

Writes SOURCE as a self-extracting <base name>.exe and, with --split, the
part files <base name>.1, <base name>.2 ... beside it.

  --split SIZE        every file of the set but the last is SIZE long: a byte
                      count, or a number with K, M or G (also KB, MB, GB or
                      KiB, MiB, GiB: all 1024-based; decimals allowed: 1.4M
                      is 1,468,006 bytes)
  --crypt-only        no splitting: the whole file goes into the .exe; needs
                      a password
  -o, --output-dir DIR
                      where to write the set (default: the source's folder);
                      made when it is missing (exit status )" +
           ioExit + R"( when it cannot
                      be), and removed again when the pack fails
  -f, --force         replace the files of an existing set of the same name
                      (only once the new set is complete)
  --recover HOW       when a pack of the same name in that folder was killed
                      while it put its set in place: restore (the old set
                      goes back) or finish (the new set is completed);
                      without it the question is asked on a {terminal}, and
                      elsewhere the pack stops and says so
  -q, --quiet         no progress and no summary
  --password-stdin    read the password from the first line of standard input
  --password-file F   read the password from the first line of file F
  --no-password       split mode only: store the data unscrambled
  --encrypt           encrypt for real (ChaCha20-Poly1305, the key from the
                      password by scrypt) instead of the classic scrambling,
                      whose set holds the password where anyone can read it;
                      needs a password. The set then shows neither the file's
                      name nor its size without the password, and any change
                      to it is found. Only this version's readers and later
                      ones read it
  --no-manifest       write no checksum file <base name>.sha256 beside the set
                      (one that is there already is still part of the set's
                      names: it is replaced only with --force)
  --for SYSTEM        the system the set rebuilds itself on: windows (the
                      default; <base name>.exe runs there) or linux
  --sign CERT KEY     sign <base name>.exe with the code-signing certificate
                      CERT and its private key KEY (files, PEM or DER), so
                      that Windows can tell who published it; needs
                      osslsigncode. The checksum file covers the signed file
  --sign-password-file F
                      the first line of file F unlocks KEY
  -h, --help          show this text
Without these, the password comes from {variable} or is asked on the
{terminal}. From standard input or a file the password is the first line
without its line end: LF, CRLF, or a CR that ends the input (every reader of
the set, its program included, takes a password line the same way). An empty
password is refused: a set without one is written only with --no-password.

SOURCE must be a regular file: the set's header holds its size before the
first byte is written, so standard input ("-", /dev/stdin), a pipe or a
device is refused. SOURCE is looked at before a password is asked for.

A SOURCE whose name the set's readers would refuse is refused before anything
is written: a name with control characters or text direction controls
(U+0080 to U+009F, U+2028, U+2029, U+202A to U+202E, U+2066 to U+2069), one
that Windows cannot hold when the set is for Windows, or one that makes a
file of the set (<base name>.sha256 or the last part) longer than a file name
may be.

A set for Windows can also be signed after packing (osslsigncode sign, or
signtool): its readers take the signature apart from its data and check
<base name>.exe against the checksum file written before as it was before
the signing; --sign writes both in order.
On {this-system}, a set for {other-system} is rebuilt with `farrowdeck-cli extract`.

The checksum file holds the SHA-256 of every file of the set and of SOURCE;
the set's program and `farrowdeck-cli verify` and `extract` check the set
against it.
{by-hand}

Nothing appears under the set's names until the whole set is written; an
interrupted or failed pack leaves the folder as it was. A replaced set's
files are set aside first and put back if anything fails; a pack killed
just then leaves them in a .farrowdeck-partial-* folder, and the next pack
of that name settles it (--recover). One pack at a time writes a set: a
second one of the same name exits with status )" +
           existsExit + R"(.

Without --encrypt the password only scrambles the data with a keyed XOR, and
the set holds the password itself, hidden under a key that every copy of
Farrowdeck has: anyone with the set can read the password back. It keeps
casual readers out, it is not encryption. Never give such a set a password
that guards anything else; for a secret, use --encrypt. With --encrypt the
checksum file holds lines for the set's files only (a line for the packed
file would show its name).
)";
}

std::string askPassword()
{
    for (int attempt = 0; attempt < format::PasswordTries; ++attempt) {
        auto first = typedPassword("Password (typing is not shown): ");
        if (!first || first->empty())
            return {};
        auto second = typedPassword("Password again: ");
        const bool same = second && *second == *first;
        if (second)
            wipeText(*second);
        if (same)
            return std::move(*first);
        wipeText(*first);
        std::cerr << "The two passwords differ.\n";
    }
    throw CliError(ExitUsage, "the passwords did not match");
}

// The password for the set; empty only when --no-password asked for an
// unscrambled set.
std::string packPassword(const Arguments& args, bool cryptOnly)
{
    PasswordOptions options;
    options.fromStdin = args.has("--password-stdin");
    options.file = args.value("--password-file");
    options.tooLongExit = ExitFailure;
    if (args.has("--no-password")) {
        if (cryptOnly)
            throw usageError("--crypt-only needs a password; --no-password is for split sets");
        if (options.fromStdin || options.file)
            throw usageError("give either a password source or --no-password");
        return {};
    }
    std::optional<std::string> password = suppliedPassword(options);
    if (!password)
        password = askPassword();
    if (password->empty())
        throw usageError(cryptOnly ? std::string("Please fill password: crypt-only packing needs one (--password-stdin, "
                                                 "--password-file or ") +
                                         format::PasswordVariable + ")"
                                   : std::string("no password given (--password-stdin, --password-file or ") +
                                         format::PasswordVariable +
                                         "); use --no-password to store the data unscrambled");
    return std::move(*password);
}

// The self-extractor the set begins with.
StubSystem stubSystemFor(const Arguments& args)
{
    const std::string system = args.value("--for").value_or("windows");
    if (system == "windows")
        return StubSystem::Windows;
    if (system == "linux")
        return StubSystem::Linux;
    throw usageError("--for takes windows or linux, not " + system);
}

// The key that signs file 0, checked before anything is packed: the files
// are there and osslsigncode is installed.
SigningKey signingKey(const Arguments& args, StubSystem system)
{
    const auto files = args.pair("--sign");
    const auto passwordFile = args.value("--sign-password-file");
    if (!files) {
        if (passwordFile)
            throw usageError("--sign-password-file goes with --sign CERT KEY");
        return {};
    }
    if (system != StubSystem::Windows)
        throw usageError("--sign signs a set for Windows; a set for Linux has no signature");
    SigningKey key{files->first, files->second, passwordFile.value_or("")};
    for (const std::string* file : {&key.certificate, &key.key, passwordFile ? &key.passwordFile : nullptr}) {
        if (file && !platform::pathInfo(*file).isRegular)
            throw CliError(ExitFailure, "File not found : " + *file);
    }
    try {
        signingProgram();
    } catch (const PackError& error) {
        throw CliError(ExitFailure, error.what());
    }
    return key;
}

std::string outputFolder(const Arguments& args, const std::string& source)
{
    std::string folder = args.value("--output-dir").value_or(folderPart(source));
    if (folder.empty())
        folder = ".";
    // Keeps at least one character, so "/tmp/out//" becomes "/tmp/out" and "/" stays the root.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// What the set's header needs of the source: its size before the first
// byte is written, so only a regular file will do.
const char* const NeedsSize =
    "the set's header holds the file's size, which must be known before the first byte is written; "
    "save the data to a file and pack that";

// Looks at the source before anything is asked for: a password typed for
// a file that cannot be packed is wasted.
void checkSource(const std::string& source)
{
    if (source == "-" || source == "/dev/stdin")
        throw usageError(source + ": standard input cannot be packed: " + NeedsSize);
    const platform::PathInfo info = platform::pathInfo(source);
    if (!info.exists)
        throw CliError(ExitFailure,
                       source + ": " + platform::missingFileError().message());
    if (info.isDirectory)
        throw CliError(ExitFailure, source + ": is a folder; give the file to pack");
    if (!info.isRegular)
        throw CliError(ExitFailure, source + ": not a regular file: " + NeedsSize);
    std::error_code error;
    platform::File file = platform::File::openRegularRead(source, error);
    if (!file.isOpen())
        throw CliError(ExitIo, source + ": " + error.message());
}

}  // namespace

namespace {

void refuseConflicts(const Arguments& args)
{
    if (args.has("--crypt-only") == args.has("--split"))
        throw usageError("give either --split SIZE or --crypt-only");
    if (args.has("--password-stdin") && args.has("--password-file"))
        throw usageError("give either --password-stdin or --password-file");
    if (args.has("--encrypt") && args.has("--no-password"))
        throw usageError("--encrypt needs a password; --no-password cannot go with it");
}

// The job the arguments ask for, before it is measured.
SplitJob jobFromArguments(const Arguments& args)
{
    const bool cryptOnly = args.has("--crypt-only");
    SplitJob job;
    job.appFolder = applicationFolder();
    job.stubSystem = stubSystemFor(args);
    job.cryptOnly = cryptOnly;
    job.encrypt = args.has("--encrypt");
    job.writeChecksums = !args.has("--no-manifest");
    if (!cryptOnly)
        job.splitSize = parseSizeArgument(*args.value("--split"));
    return job;
}

// Checks the job as the window's GO does and measures the set it makes.
void measureJob(SplitJob& job, const std::string& source, const std::string& password)
{
    try {
        JobInputs inputs;
        inputs.sourcePath = source;
        inputs.cryptOnly = job.cryptOnly;
        inputs.passwordEmpty = password.empty();
        const FixedSplitSize size(job.splitSize);
        inputs.splitSize = &size;
        const InputPrompt problem = checkJobInputs(job, inputs);
        if (problem != InputPrompt::None)
            throw usageError(promptText(problem));
        fillJobFigures(job, source, password);
    } catch (const PackError& error) {
        throw CliError(ExitFailure, error.what());
    }
}

// Takes the set's name for this run: its lock, held from before the look
// at what exists until the commit has ended; what killed packs of it left
// settled; a set already there refused unless --force replaces it.
void claimSetName(SplitJob& job, platform::SetNameLock& lock, const Arguments& args, const std::string& folder,
                  RecoverChoice recover, bool quiet)
{
    try {
        lockSetName(lock, job.outputPath);
    } catch (const PackError& error) {
        throw CliError(error.cause() == PackError::Cause::OutputExists ? ExitOutputExists : ExitIo, error.what());
    }
    job.nameLocked = true;
    settleInterruptedPacks(job.outputPath, recover, quiet);
    const OutputCheck check = checkOutput(job);
    if (!check.guarded.path.empty())
        throw CliError(ExitFailure, "Cannot create " + check.guarded.path + ": it " + check.guarded.reason);
    if (!check.existing.empty() && !args.has("--force"))
        throw CliError(ExitOutputExists,
                       fileNameList(check.existing, 8) + (check.existing.size() == 1 ? " already exists" : " already exist") +
                           " in " + folder + " (use --force to replace the set)");
    job.replaceExisting = args.has("--force");
}

// Runs the job with its progress on the terminal; an interrupt cancels it.
void runWithProgress(SplitJob& job, const std::string& password, bool quiet)
{
    installInterruptHandler();
    TerminalProgress progress(quiet, TerminalProgress::Form::Packing);
    ProgressSink sink;
    sink.onOperation = [&](const std::string& text) { progress.operation(text); };
    sink.onProgress = [&](std::int32_t percent) { progress.percent(percent); };
    const MessagePump pump = [&] {
        if (interruptRequested())
            job.cancelRequested = true;
    };
    job.cancelRequested = false;
    RunOutcome outcome;
    try {
        outcome = runSplitJob(job, password, sink, pump);
    } catch (const PackError& error) {
        progress.done();
        throw CliError(error.cause() == PackError::Cause::OutputExists ? ExitOutputExists : ExitIo,
                       std::string(error.what()) + (error.toldFolderState() ? "" : "; nothing was written"));
    }
    progress.done();
    if (outcome == RunOutcome::Cancelled)
        throw CliError(ExitInterrupted, "interrupted; nothing was written");
}

void reportWritten(const SplitJob& job, std::int32_t files, bool scrambled)
{
    std::cout << "Wrote " << job.outputPath;
    if (!job.cryptOnly && files > 1)
        std::cout << " and " << files - 1 << (files == 2 ? " part file" : " part files");
    std::cout << " (" << FormatFileSize(job.fileSize)
              << (job.encrypt ? ", encrypted" : scrambled ? ", scrambled" : ", not scrambled")
              << (job.signing.certificate.empty() ? "" : ", signed")
              << (job.stubSystem == StubSystem::Linux ? ", runs on Linux" : ", runs on Windows") << ")\n";
    if (job.writeChecksums)
        std::cout << "Wrote " << checksumPathFor(job.outputPath) << " (the checksums of the set)\n";
}

}  // namespace

int runPack(const std::vector<std::string>& argv)
{
    const Arguments args(argv,
                         {"--crypt-only", "--force", "--quiet", "--password-stdin", "--no-password", "--no-manifest",
                          "--encrypt", "--help"},
                         {"--split", "--output-dir", "--password-file", "--for", "--recover", "--sign-password-file"},
                         {"--sign"});
    if (args.has("--help")) {
        std::cout << helpText(packHelp());
        return ExitOk;
    }
    const std::string& source = args.single("SOURCE (see farrowdeck-cli pack --help)");
    refuseConflicts(args);
    const bool quiet = args.has("--quiet");
    const RecoverChoice recover = recoverChoice(args.value("--recover"));
    SplitJob job = jobFromArguments(args);
    checkSource(source);
    job.signing = signingKey(args, job.stubSystem);
    std::string password = packPassword(args, job.cryptOnly);
    const WipeOnExit wiped(password);
    if (!quiet && !text::isUtf8(password.data(), password.size()))
        std::cerr << "farrowdeck-cli: warning: the password is no UTF-8 text, so it cannot be typed on Windows; "
                     "there it can be given only from a file (--password-stdin)\n";
    measureJob(job, source, password);

    const std::string folder = outputFolder(args, source);
    OutputFolder madeFolder(folder);
    job.outputPath = outputPathFor(folder, job.baseName, extensionPart(job.sourcePath));
    platform::SetNameLock lock;
    claimSetName(job, lock, args, folder, recover, quiet);
    const std::int32_t files = job.partCount;
    runWithProgress(job, password, quiet);
    madeFolder.keep();
    if (!quiet)
        reportWritten(job, files, !password.empty());
    return ExitOk;
}

}  // namespace farrowdeck::cli
