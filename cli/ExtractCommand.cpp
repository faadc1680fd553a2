// extract: rebuilds a set's file without running the set's program.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/OutputFolder.h"
#include "cli/InterruptedPacks.h"
#include "cli/Progress.h"
#include "cli/ReadFace.h"
#include "platform/File.h"
#include "platform/Terminal.h"

namespace farrowdeck::cli {
namespace {

using reader::ReadStep;
using reader::Status;

// The names in braces are placeholders, so this text is to be printed through helpText() and not
// directly.
const char* const ExtractHelp = R"(Usage: farrowdeck-cli extract SET.exe [options]

Rebuilds the file that a set holds, without running the set's program. The
set is checked first; nothing is written when a part is missing or damaged,
or the password is wrong. When the set's checksum file (<name>.sha256) lies
beside it, every file is checked against it while it is read, and so is the
rebuilt file before it takes its name.

  -o, --output-dir DIR
                      where to write the file (default: the set's folder);
                      made when it is missing (exit status {io} when it cannot
                      be), and removed again when the extraction fails
  -c, --stdout        write the file to standard output instead, for a pipe;
                      no file is written or replaced. With the checksum file
                      the set's files are checked before the first byte goes
                      out; should the rebuilt bytes then not match their own
                      line, extract ends with status {damaged}. An encrypted set's
                      chunks go out as each authenticates: one that fails
                      ends extract with status {damaged}, the chunks before it
                      already written. Binary output is not written to a
                      {terminal} unless -f is given as well
  --name NAME         write the file as NAME instead of the name it was
                      packed under (for a name this system cannot hold)
  -f, --force         replace an existing file of the same name
  -q, --quiet         no progress
  --password-stdin    read the password from the first line of standard input
  --password-file F   read the password from the first line of file F
  -h, --help          show this text
Without these, the password comes from {variable} or is asked on the
{terminal}. From standard input or a file the password is the first line
without its line end: LF, CRLF, or a CR that ends the input.

Without a checksum file the content cannot be checked, and extract says so
when it is done.
{by-hand}

A .<name>.XXXXXXXX.part in the output folder is what an interrupted rebuild of
the file left; extract removes it when it is provably one (no program has
it open, and it holds the file's first bytes), otherwise names it and leaves
it. -q keeps both notes back.

A set for {other-system} is rebuilt here too: its <name>.exe does not run on
{this-system}, where this command takes its place.
)";

// The extract command's face: the password typed on the terminal, the
// output folder made for it, progress and the question before a replace.
struct ExtractFace : CliFace {
    using CliFace::CliFace;

    // Empty when --output-dir is not given; prepareOutput() then makes no folder and the request
    // carries a null directory.
    std::string outputDir;
    bool toStdout = false;
    // Filled by prepareOutput(), with keep() called only once the extraction has succeeded; the
    // help text promises that a folder made for a failed extraction goes away.
    std::optional<OutputFolder> madeFolder;
    // Stays empty when the sequence ends before prepareOutput() runs; reportProgress() reads it
    // without a test, so it must not be called earlier.
    std::optional<TerminalProgress> progress;
};

// The cast checks nothing: the context handed to the callbacks has to be runExtract()'s
// ExtractFace.
ExtractFace& extractFace(void* context)
{
    return *static_cast<ExtractFace*>(context);
}

// Called again after a refused password, with lastFailure set. The reason shown comes from
// typedLength, which still holds the length of the previous entry; it is stored in full even when
// longer than MaxShortString, so that the next call can tell a too long password from a wrong one.
long askTyped(void* context, int, const char* lastFailure, std::uint8_t* out, std::size_t capacity)
{
    ExtractFace& face = extractFace(context);
    if (lastFailure)
        std::cerr << (face.typedLength > format::MaxShortString ? format::PasswordTooLong : "Wrong password")
                  << ".\n";
    std::optional<std::string> typed;
    if (!face.guard([&] { typed = typedPassword("Password (typing is not shown): "); }))
        return reader::PasswordStopped;
    // No entry and a failed prompt are told apart: NoPassword here, PasswordStopped above.
    if (!typed)
        return reader::NoPassword;
    face.typedLength = typed->size();
    return handOver(*typed, out, capacity);
}

// Runs as the sequence's beforeWriting callback, so the folder is not made for a set that fails
// earlier. Everything sits inside guard(), whose false result goes back to the sequence.
bool prepareOutput(void* context, const reader::SetInfo& info)
{
    ExtractFace& face = extractFace(context);
    return face.guard([&] {
        if (!face.outputDir.empty())
            face.madeFolder.emplace(face.outputDir);
        installInterruptHandler();
        face.progress.emplace(face.args.has("--quiet"), TerminalProgress::Form::Rebuilding);
        face.progress->operation(std::string(reader::RebuildingWord) + " " + printableName(info));
    });
}

bool reportProgress(void* context, std::int64_t done, std::int64_t total)
{
    TerminalProgress& progress = *extractFace(context).progress;
    // An empty total counts as finished, which avoids a division by zero. Otherwise the percentage
    // rounds down: 2 of 3 bytes gives 200 / 3 = 66. Returning false after Ctrl-C asks the sequence
    // to stop.
    progress.percent(total <= 0 ? 100 : static_cast<std::int32_t>(done * 100 / total));
    return !interruptRequested();
}

bool confirmReplace(void*, const char* path)
{
    const auto answer = platform::readLine(std::string(path) + " already exists. Replace it? [y/N] ");
    // Anything but these three answers is a refusal, and so is a missing answer; even "YES" does
    // not replace the file.
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

// A failure of extract --stdout: what went out before it is no good
// copy of the packed file, and a reader at the pipe's end must hear so.
// An encrypted set's chunks go out as each authenticates, so a later one
// that fails finds the earlier ones in the pipe already.
CliError stdoutFailure(const CliFace& face, const reader::ReadOutcome& outcome, bool encrypted)
{
    const reader::ReadError& error = outcome.error;
    // A message the face has already printed is not repeated; a general phrase takes its place.
    const std::string said = face.printed(error.message) ? std::string("the set is damaged") : error.message;
    if (!outcome.outputStarted)
        return CliError(static_cast<int>(error.status),
                        error.status == Status::Cancelled ? "interrupted; nothing was written to standard output"
                                                          : said + "; nothing was written to standard output");
    // Only damage gets this wording: after another failure, such as a write error or Ctrl-C, the
    // general message below is used.
    if (encrypted && error.status == Status::Damaged)
        return CliError(static_cast<int>(error.status),
                        said + "; the chunks before it authenticated and were already written to standard output, "
                               "which holds only the start of the packed file");
    return CliError(static_cast<int>(error.status),
                    (error.status == Status::Cancelled ? std::string("interrupted") : said) +
                        "; what was written to standard output is not the packed file");
}

CliError writeFailure(const ExtractFace& face, const reader::ReadOutcome& outcome, const reader::SetInfo& info)
{
    if (face.toStdout)
        return stdoutFailure(face, outcome, info.encrypted);
    if (outcome.status == Status::Cancelled)
        return CliError(ExitInterrupted, "interrupted; nothing was written");
    // The status is cast straight to the exit code, so changing a Status number changes what
    // scripts see as the exit status.
    return CliError(static_cast<int>(outcome.status),
                    face.printed(outcome.error.message) ? "nothing was written" : outcome.error.message);
}

// Without the checksum file a cut last part goes unseen: the size
// written is then no figure of the packed file's.
void reportWritten(const ExtractFace& face, const reader::ReadOutcome& outcome, const reader::SetInfo& info)
{
    if (face.args.has("--quiet"))
        return;
    const bool lastUnchecked = reader::lastPartUnchecked(info);
    // With --stdout, standard output carries the file's own bytes, so not a word goes there and
    // the notes use standard error.
    if (!face.toStdout) {
        if (lastUnchecked)
            std::cout << "Wrote " << outcome.written << "; " << lastPartNotChecked(info) << "\n";
        else
            std::cout << "Wrote " << outcome.written << " (" << bytes(reader::rebuiltSize(info)) << ")\n";
    }
    if (!info.hasChecksums)
        std::cerr << "farrowdeck-cli: note: " << contentNotChecked(info) << "\n";
    if (face.toStdout && lastUnchecked)
        std::cerr << "farrowdeck-cli: note: " << lastPartNotChecked(info) << "\n";
}

}  // namespace

int runExtract(const std::vector<std::string>& argv)
{
    const Arguments args(argv, {"--force", "--quiet", "--password-stdin", "--stdout", "--help"},
                         {"--output-dir", "--password-file", "--name"});
    // Help comes before single(), so it works without a set.
    if (args.has("--help")) {
        std::cout << helpText(ExtractHelp);
        return ExitOk;
    }
    const std::string& setPath = args.single("SET.exe (see farrowdeck-cli extract --help)");
    const bool toStdout = args.has("--stdout");
    if (toStdout && args.has("--output-dir"))
        throw usageError("give either --stdout or --output-dir");
    // As gzip does: binary bytes would only garble the terminal.
    if (toStdout && !args.has("--force") && platform::isTerminal(platform::StandardStream::Output))
        throw CliError(ExitFailure, "binary output is not written to a terminal; redirect it, or use -f to force it");
    if (!args.has("--quiet"))
        noteInterruptedPacks(setPath);
    OpenSet set(setPath);
    const std::optional<std::string> name = args.value("--name");
    if (name && toStdout)
        throw usageError("give either --stdout or --name");
    // A bad --name is refused before the sequence starts, so no password is asked for it.
    if (name && !reader::nameIsSafe(name->data(), name->size(), reader::NameRules::Native))
        throw usageError("--name takes a name this system can give a file (no folder, no reserved name or "
                         "character), not " + *name);

    ExtractFace face(args);
    face.outputDir = args.value("--output-dir").value_or("");
    face.toStdout = toStdout;
    reader::ReadFace callbacks = face.callbacks();
    callbacks.askPassword = askTyped;
    callbacks.beforeWriting = prepareOutput;
    callbacks.progress = reportProgress;
    // The question is installed only where somebody can see it and answer: standard input and
    // standard error must both be terminals.
    if (platform::isTerminal(platform::StandardStream::Input) && platform::isTerminal(platform::StandardStream::Error))
        callbacks.confirmReplace = confirmReplace;
    reader::ReadRequest request;
    request.refuseEmptyPassword = true;
    // The request borrows these strings, so name and face.outputDir must stay unchanged until the
    // sequence returns.
    request.chosenName = name ? name->c_str() : nullptr;
    request.outputDir = face.outputDir.empty() ? nullptr : face.outputDir.c_str();
    // With --stdout, --force only permits binary output on a terminal; it never becomes leave to
    // replace a file.
    request.force = args.has("--force") && !toStdout;
    if (toStdout) {
        request.output = platform::standardOutputHandle();
        platform::endQuietlyWhenOutputGoes();
    }
    reader::ReadOutcome outcome;
    reader::runExtractSequence(set.get(), request, callbacks, &outcome);
    if (face.progress)
        face.progress->done();
    // Raises what the face held back before the outcome is judged, so the original error is
    // reported and not the stopped step it led to.
    face.rethrowHeld();
    // Whoever read the pipe wanted no more (head, say): no word about it.
    if (toStdout && outcome.step == ReadStep::Extract && outcome.status == Status::Io &&
        platform::standardOutputGone())
        platform::endForGoneOutput();
    // The status is not tested here: an outcome still at Extract counts as a failure, so a success
    // has to carry another step. Failures of other steps are left to stepFailure().
    if (outcome.step == ReadStep::Extract)
        throw writeFailure(face, outcome, set.info());
    if (outcome.status != Status::Ok)
        throw stepFailure(face, outcome, set.info());
    // Reached only when nothing above threw, so a failed extraction never calls keep().
    if (face.madeFolder)
        face.madeFolder->keep();
    reportWritten(face, outcome, set.info());
    return ExitOk;
}

}  // namespace farrowdeck::cli
